/*
 * Checks PathObject's splitting of text into a directory and a file name, its separator handling,
 * its parents and its comparison without case, along with the free functions SplitPathRoot and
 * SplitPath. A profile's codepage makes these routines read paths by character in double-byte
 * pages, so that a trail byte equal to the backslash is not taken for a separator. The last tests
 * create folders with FileOp::MakePath and list entries with DirIterator, both on ScopedDrives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "fileop.h"
#include "pathobject.h"
#include "scopeddrives.h"
#include "scopedprofile.h"

namespace {

TEST(PathObject, SetSplitsIntoDirectoryAndFileName)
{
    struct Case {
        const char* text;
        const char* directory;
        const char* fileName;
        const char* path;
    };
    // Forward slashes become backslashes, surrounding blanks are trimmed and a trailing separator
    // is dropped. GetPath joins with one backslash, so an empty directory gives "\file.txt", and
    // "C:\" keeps "C:" alone.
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
    // Blank text is refused: Set returns false and the previous path stays.
    EXPECT_FALSE(kept.Set(" \t "));
    EXPECT_EQ(kept.GetPath(), "C:\\keep\\me.txt");
    // Empty text gives an empty path, without the lone backslash the "file.txt" case shows.
    EXPECT_EQ(PathObject("").GetPath(), "");
}

TEST(PathObject, DirectoryEditsKeepOneSeparator)
{
    PathObject p;
    // Only one trailing separator is dropped per call: "C:\a\\" keeps one backslash.
    p.SetDirectory("C:\\a\\\\");
    EXPECT_EQ(p.GetDirectory(), "C:\\a\\");
    p.SetDirectory("C:/a/b/");
    EXPECT_EQ(p.GetDirectory(), "C:\\a\\b");

    struct Case {
        const char* directory;
        const char* appended;
        const char* expected;
    };
    // Appending joins with one backslash, even onto an empty directory. The appended text has its
    // slashes turned into backslashes and its trailing separator dropped, and an empty text leaves
    // the directory unchanged.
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
    // A drive or a share root is its own parent, and an empty directory stays empty.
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
    // Compare answers -1, 0 or 1, not a raw difference.
    EXPECT_EQ(PathObject("C:\\a\\x").Compare(PathObject("C:\\b\\a")), -1);
    EXPECT_EQ(PathObject("C:\\a\\y").Compare(PathObject("C:\\a\\x")), 1);
    EXPECT_TRUE(PathObject("C:\\a\\x") < PathObject("C:\\a\\y"));
    PathObject self("C:\\x\\y");
    const PathObject& same = self;  // named apart, so that no compiler takes the test for a slip
    // Assigning a path to itself must leave it intact.
    self = same;
    EXPECT_EQ(self.GetPath(), "C:\\x\\y");
}

TEST(PathObject, SplitPathRootFindsDrivesAndShares)
{
    struct Case {
        const char* path;
        const char* root;
        const char* rest;
    };
    // A root is found only for a drive letter or for a server and share with more path after them.
    // A bare share, an empty server name or a colon with no letter give an empty root with all of
    // the text in rest.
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
        // Both outputs start as "old", so each case shows they are overwritten even when empty.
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
    // A 300-character component makes SplitPath fail and leaves the name empty, and PathObject
    // then holds an empty path.
    EXPECT_FALSE(SplitPath("C:\\" + longName, drive, directory, name, extension));
    EXPECT_TRUE(name.empty());
    PathObject p("C:\\" + longName);
    EXPECT_EQ(p.GetPath(), "");
}

// In a double-byte ANSI code page a path is split and joined by character: the second byte of 表
// (0x95 0x5C), 予, 能 or ソ is no separator, in whatever place of the path it stands.
TEST(PathObject, DoubleByteNamesEndingInTheSeparatorsByteStayWhole)
{
    ScopedProfile profile("codepage=932\n");
    const std::string hyo = "\x95\x5C";                        // 表
    const std::string ichiranHyo = "\x88\xEA\x97\x97" + hyo;   // 一覧表
    const std::string sofuto = "\x83\x5C\x83\x74\x83\x67";      // ソフト
    struct Case {
        std::string text;
        std::string directory;
        std::string fileName;
    };
    // The first case ends in the double-byte name, so the name becomes the file name and no
    // trailing separator is stripped from it.
    const Case cases[] = {
        {"D:\\Files\\" + hyo, "D:\\Files", hyo},
        {"D:\\Files\\" + hyo + "\\x.txt", "D:\\Files\\" + hyo, "x.txt"},
        {"D:\\Files\\" + hyo + "\\", "D:\\Files\\" + hyo, ""},
        {"C:\\" + ichiranHyo + "\\*", "C:\\" + ichiranHyo, "*"},
        {"D:\\" + sofuto + "\\" + hyo + ".txt", "D:\\" + sofuto, hyo + ".txt"},
        {"D:\\\x97\x5C.\x94\x5C", "D:", "\x97\x5C.\x94\x5C"},  // 予.能: the extension is split at the dot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PathObject p(c.text);
        EXPECT_EQ(p.GetDirectory(), c.directory);
        EXPECT_EQ(p.GetFileName(), c.fileName);
    }
    CStdStr drive, directory, base, extension;
    // The base and the extension each end in a 0x5C trail byte and are split only at the dot.
    ASSERT_TRUE(SplitPath("D:\\\x97\x5C.\x94\x5C", drive, directory, base, extension));
    EXPECT_EQ(base, "\x97\x5C");
    EXPECT_EQ(extension, ".\x94\x5C");

    // SetDirectory, SetFileName, GetParent and AppendDirectory must all treat the trail byte as
    // part of its character.
    PathObject folder;
    folder.SetDirectory("C:\\" + ichiranHyo);
    EXPECT_EQ(folder.GetDirectory(), "C:\\" + ichiranHyo);
    folder.SetFileName("Files");
    EXPECT_EQ(folder.GetPath(), "C:\\" + ichiranHyo + "\\Files");
    folder.SetDirectory("C:\\" + ichiranHyo + "\\" + hyo);
    EXPECT_EQ(folder.GetParent().GetDirectory(), "C:\\" + ichiranHyo);
    folder.AppendDirectory(sofuto);
    EXPECT_EQ(folder.GetDirectory(), "C:\\" + ichiranHyo + "\\" + hyo + "\\" + sofuto);

    CStdStr root, rest;
    // A server name ending in the double-byte character still gives the full server-and-share
    // root.
    SplitPathRoot("\\\\srv" + hyo + "\\share\\x", root, rest);
    EXPECT_EQ(root, "\\\\srv" + hyo + "\\share");
    EXPECT_EQ(rest, "\\x");
}

// Case is ignored by character: ェ (0x83 0x46) and デ (0x83 0x66) are two names, in the folder and
// in the file name alike, while the letters around them still compare in any case.
TEST(PathObject, ComparisonKeepsDoubleByteNamesApart)
{
    ScopedProfile profile("codepage=932\n");
    // Only single-byte letters are folded: trail bytes 0x46 and 0x66 differ only as letter case
    // would, yet they keep the names apart.
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"C:\\\x83\x46\\a.txt", "c:\\\x83\x66\\a.txt", false},
        {"C:\\x\\\x83\x46.txt", "C:\\x\\\x83\x66.txt", false},
        {"C:\\\x83\x46\\A.TXT", "c:\\\x83\x46\\a.txt", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(PathObject(c.a) == PathObject(c.b), c.equal);
    }
}

// The other double-byte pages alike: 乗 (0x81 0x5C) in 936 and 許 (0xB3 0x5C) in 950; the same
// bytes in a single-byte page are a character and a separator.
TEST(PathObject, EachDoubleBytePageKeepsItsCharactersWhole)
{
    // In 1252 the 0x5C byte is a separator, so SetDirectory drops it and "C:\" plus 0xB3 is left.
    // The 949 case has no 0x5C byte and must come back unchanged.
    const struct {
        const char* codePage;
        std::string name;
        std::string directory;  // of "C:\" + name + "\x.txt" after a round through SetDirectory
    } cases[] = {
        {"936", "\x81\x5C", "C:\\\x81\x5C"},
        {"950", "\xB3\x5C", "C:\\\xB3\x5C"},
        {"949", "\xB0\xA1", "C:\\\xB0\xA1"},
        {"1252", "\xB3\x5C", "C:\\\xB3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        ScopedProfile profile(std::string("codepage=") + c.codePage + "\n");
        PathObject p("C:\\" + c.name + "\\x.txt");
        EXPECT_EQ(p.GetFileName(), "x.txt");
        PathObject folder;
        folder.SetDirectory("C:\\" + c.name);
        EXPECT_EQ(folder.GetDirectory(), c.directory);
    }
}

// The levels of a new folder chain are found by character too, so a chain through 表 makes 表
// and not a folder named after its first byte.
TEST(PathObject, FolderChainsThroughDoubleByteNamesAreMadeWhole)
{
    ScopedProfile profile("codepage=932\n");
    ScopedDrives drives;
    const std::string hyo = "\x95\x5C";
    // MakePath creates every level of the chain, with the file name left out.
    ASSERT_TRUE(FileOp::MakePath(PathObject("C:\\\x88\xEA\x97\x97" + hyo + "\\" + hyo + "\\x\\file.txt")));
    EXPECT_TRUE(std::filesystem::is_directory(drives.C() / "\xE4\xB8\x80\xE8\xA6\xA7\xE8\xA1\xA8" / "\xE8\xA1\xA8" / "x"));
    std::set<std::string> top;
    for (const auto& entry : std::filesystem::directory_iterator(drives.C())) top.insert(entry.path().filename().string());
    // Exactly one entry at the top of C shows that no stray folder was made from a lone lead byte.
    EXPECT_EQ(top, std::set<std::string>{"\xE4\xB8\x80\xE8\xA6\xA7\xE8\xA1\xA8"});
}

TEST(DirIterator, ListsMatchesWithDotsThroughTheDriveTable)
{
    ScopedDrives drives;
    ScopedDrives::WriteFile(drives.D() / "Lang" / "fr.nls");
    ScopedDrives::WriteFile(drives.D() / "Lang" / "EN.NLS");
    ScopedDrives::WriteFile(drives.D() / "Lang" / "readme.txt");
    std::filesystem::create_directories(drives.D() / "Lang" / "sub");

    // The lowercase pattern matches names in any case and leaves out readme.txt and sub, and each
    // entry keeps the pattern's spelling of the directory.
    PathObject pattern("d:\\lang\\*.nls");
    std::set<std::string> names;
    for (DirIterator it(pattern); it.IsValid(); it.Next()) {
        names.insert(it.GetFileName());
        EXPECT_EQ(it.GetEntry().GetDirectory(), "d:\\lang");
    }
    EXPECT_EQ(names, (std::set<std::string>{"EN.NLS", "fr.nls"}));

    PathObject all("D:\\Lang\\*");
    std::set<std::string> dots, folders;
    // With "*" the dot entries come back and are told apart by IsDots, while folders are found
    // through the directory attribute in the find data.
    for (DirIterator it(all); it.IsValid(); it.Next()) {
        if (it.IsDots()) dots.insert(it.GetFileName());
        else if (it.GetFindData().dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) folders.insert(it.GetFileName());
    }
    EXPECT_EQ(dots, (std::set<std::string>{".", ".."}));
    EXPECT_EQ(folders, (std::set<std::string>{"sub"}));

    // A missing folder gives an iterator that is invalid from the start, whose Next returns false
    // and whose name is empty.
    DirIterator none(PathObject("D:\\missing\\*"));
    EXPECT_FALSE(none.IsValid());
    EXPECT_FALSE(none.Next());
    EXPECT_EQ(none.GetFileName(), "");
}

}  // namespace
