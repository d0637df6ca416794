#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "pathobject.h"
#include "scopeddrives.h"

namespace {

TEST(PathObject, SetSplitsIntoDirectoryAndFileName)
{
    struct Case {
        const char* text;
        const char* directory;
        const char* fileName;
        const char* path;
    };
    const Case cases[] = {
        {"C:\\a\\b\\file.txt", "C:\\a\\b", "file.txt", "C:\\a\\b\\file.txt"},
        {"C:\\a\\b\\", "C:\\a\\b", "", "C:\\a\\b"},
        {"file.txt", "", "file.txt", "\\file.txt"},
        {"C:/x/y.ini", "C:\\x", "y.ini", "C:\\x\\y.ini"},
        {"\\\\server\\share\\x.txt", "\\\\server\\share", "x.txt", "\\\\server\\share\\x.txt"},
        {"  C:\\Setup.ini \t", "C:", "Setup.ini", "C:\\Setup.ini"},
        {"C:\\", "C:", "", "C:"},
        {"noext.", "", "noext.", "\\noext."},
    };
    for (const Case& c : cases) {
        PathObject p(c.text);
        EXPECT_EQ(p.GetDirectory(), c.directory) << c.text;
        EXPECT_EQ(p.GetFileName(), c.fileName) << c.text;
        EXPECT_EQ(p.GetPath(), c.path) << c.text;
    }
    PathObject kept("C:\\keep\\me.txt");
    EXPECT_FALSE(kept.Set(" \t "));
    EXPECT_EQ(kept.GetPath(), "C:\\keep\\me.txt");
    EXPECT_EQ(PathObject("").GetPath(), "");
}

TEST(PathObject, DirectoryEditsKeepOneSeparator)
{
    PathObject p;
    p.SetDirectory("C:\\a\\\\");
    EXPECT_EQ(p.GetDirectory(), "C:\\a\\");
    p.SetDirectory("C:/a/b/");
    EXPECT_EQ(p.GetDirectory(), "C:\\a\\b");

    struct Case {
        const char* directory;
        const char* appended;
        const char* expected;
    };
    const Case cases[] = {
        {"D:\\media", "install\\x86", "D:\\media\\install\\x86"},
        {"", "install\\x86", "\\install\\x86"},
        {"D:\\media", "/sub/", "D:\\media\\sub"},
        {"D:\\media", "", "D:\\media"},
    };
    for (const Case& c : cases) {
        PathObject q;
        q.SetDirectory(c.directory);
        q.AppendDirectory(c.appended);
        EXPECT_EQ(q.GetDirectory(), c.expected) << c.appended;
    }
    p.SetFileName("*.nls");
    EXPECT_EQ(p.GetPath(), "C:\\a\\b\\*.nls");
    EXPECT_TRUE(p.HasFileName());
}

TEST(PathObject, ParentsStopAtTheDrive)
{
    struct Case {
        const char* directory;
        const char* parent;
    };
    for (Case c : {Case{"C:\\a\\b", "C:\\a"}, Case{"C:\\a", "C:"}, Case{"C:", "C:"}, Case{"", ""}, Case{"\\\\srv\\share\\x", "\\\\srv\\share"}}) {
        PathObject p;
        p.SetDirectory(c.directory);
        PathObject parent = p.GetParent();
        EXPECT_EQ(parent.GetDirectory(), c.parent) << c.directory;
        EXPECT_FALSE(parent.HasFileName()) << c.directory;
    }
}

TEST(PathObject, ComparisonIgnoresCase)
{
    PathObject a("C:\\Temp\\A.TXT");
    PathObject b("c:\\temp\\a.txt");
    EXPECT_EQ(a.Compare(b), 0);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(PathObject("C:\\a\\x").Compare(PathObject("C:\\b\\a")), -1);
    EXPECT_EQ(PathObject("C:\\a\\y").Compare(PathObject("C:\\a\\x")), 1);
    EXPECT_TRUE(PathObject("C:\\a\\x") < PathObject("C:\\a\\y"));
    PathObject self("C:\\x\\y");
    self = self;
    EXPECT_EQ(self.GetPath(), "C:\\x\\y");
}

TEST(PathObject, SplitPathRootFindsDrivesAndShares)
{
    struct Case {
        const char* path;
        const char* root;
        const char* rest;
    };
    const Case cases[] = {
        {"C:\\x\\y", "C:", "\\x\\y"},
        {"C:", "C:", ""},
        {"\\\\server\\share\\x", "\\\\server\\share", "\\x"},
        {"\\\\server\\share", "", "\\\\server\\share"},
        {"\\\\\\x\\y", "", "\\\\\\x\\y"},
        {"dir\\x", "", "dir\\x"},
        {":x", "", ":x"},
    };
    for (const Case& c : cases) {
        CStdStr root("old"), rest("old");
        SplitPathRoot(c.path, root, rest);
        EXPECT_EQ(root, c.root) << c.path;
        EXPECT_EQ(rest, c.rest) << c.path;
    }
}

TEST(PathObject, OverlongComponentsAreRefusedBySplitting)
{
    CStdStr drive, directory, name, extension;
    CStdStr longName(300, 'n');
    EXPECT_FALSE(SplitPath("C:\\" + longName, drive, directory, name, extension));
    EXPECT_TRUE(name.empty());
    PathObject p("C:\\" + longName);
    EXPECT_EQ(p.GetPath(), "");
}

TEST(DirIterator, ListsMatchesWithDotsThroughTheDriveTable)
{
    ScopedDrives drives;
    ScopedDrives::WriteFile(drives.D() / "Lang" / "fr.nls");
    ScopedDrives::WriteFile(drives.D() / "Lang" / "EN.NLS");
    ScopedDrives::WriteFile(drives.D() / "Lang" / "readme.txt");
    std::filesystem::create_directories(drives.D() / "Lang" / "sub");

    PathObject pattern("d:\\lang\\*.nls");
    std::set<std::string> names;
    for (DirIterator it(pattern); it.IsValid(); it.Next()) {
        names.insert(it.GetFileName());
        EXPECT_EQ(it.GetEntry().GetDirectory(), "d:\\lang");
    }
    EXPECT_EQ(names, (std::set<std::string>{"EN.NLS", "fr.nls"}));

    PathObject all("D:\\Lang\\*");
    std::set<std::string> dots, folders;
    for (DirIterator it(all); it.IsValid(); it.Next()) {
        if (it.IsDots()) dots.insert(it.GetFileName());
        else if (it.GetFindData().dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) folders.insert(it.GetFileName());
    }
    EXPECT_EQ(dots, (std::set<std::string>{".", ".."}));
    EXPECT_EQ(folders, (std::set<std::string>{"sub"}));

    DirIterator none(PathObject("D:\\missing\\*"));
    EXPECT_FALSE(none.IsValid());
    EXPECT_FALSE(none.Next());
    EXPECT_EQ(none.GetFileName(), "");
}

}  // namespace
