#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/ansifiles.h"
#include "platform/win32/filemanip.h"
#include "scopeddrives.h"
#include "scopedprofile.h"

namespace {

std::string Native(const std::string& windows)
{
    std::string native;
    EXPECT_TRUE(platform::win32::MapToNative(windows, native)) << windows;
    return native;
}

TEST(DriveTable, ComponentsAreFoundIgnoringCaseAndNeverAboveTheRoot)
{
    ScopedDrives drives;
    ScopedDrives::WriteFile(drives.C() / "Program Files" / "Setup.INI");
    std::filesystem::create_directories(drives.D() / "Install" / "x86");
    ASSERT_TRUE(SetCurrentDirectoryA("c:\\program files"));
    EXPECT_EQ(platform::win32::CurrentFolder(), "C:\\program files");

    struct Case {
        const char* windows;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"c:\\PROGRAM FILES\\setup.ini", drives.C() / "Program Files" / "Setup.INI"},
        {"C:/program files/SETUP.ini", drives.C() / "Program Files" / "Setup.INI"},
        {"setup.ini", drives.C() / "Program Files" / "Setup.INI"},
        {"..\\..\\..\\x", drives.C() / "x"},
        {"C:\\a\\..\\..\\..", drives.C()},
        {"\\x", drives.C() / "x"},
        {"d:\\install\\X86\\new\\file.txt", drives.D() / "Install" / "x86" / "new" / "file.txt"},
        {"D:.\\Install\\.\\x86", drives.D() / "Install" / "x86"},
        {"C:", drives.C() / "Program Files"},
    };
    for (const Case& c : cases) EXPECT_EQ(Native(c.windows), c.expected.string()) << c.windows;

    // On drive D: a leading "\" is D:'s root, never this system's root.
    ASSERT_TRUE(SetCurrentDirectoryA("D:\\Install"));
    EXPECT_EQ(Native("\\x"), (drives.D() / "x").string());
    EXPECT_EQ(Native("\\etc\\passwd"), (drives.D() / "etc" / "passwd").string());
}

TEST(DriveTable, UnknownDrivesNetworkPathsAndMissingFoldersFailCleanly)
{
    ScopedDrives drives;
    std::string native;
    EXPECT_FALSE(platform::win32::MapToNative("Q:\\x", native));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(platform::win32::MapToNative("\\\\server\\share\\x", native));
    EXPECT_EQ(GetLastError(), ERROR_BAD_NETPATH);
    EXPECT_FALSE(platform::win32::MapToNative("", native));
    EXPECT_FALSE(SetCurrentDirectoryA("C:\\missing"));
    EXPECT_EQ(platform::win32::CurrentFolder(), "C:\\");
    EXPECT_EQ(GetFileAttributesA("Q:\\x"), INVALID_FILE_ATTRIBUTES);
}

TEST(DriveTable, ReverseMappingTakesTheLongestRoot)
{
    ScopedDrives drives;
    std::filesystem::create_directories(drives.C() / "media");
    std::string table = "C=" + drives.C().string() + ";E=" + (drives.C() / "media").string() + "|cdrom";
    setenv(platform::win32::kDrivesVariable, table.c_str(), 1);
    platform::win32::ReloadDrives();

    std::string windows;
    EXPECT_TRUE(platform::win32::MapToWindows((drives.C() / "a" / "b.txt").string(), windows));
    EXPECT_EQ(windows, "C:\\a\\b.txt");
    EXPECT_TRUE(platform::win32::MapToWindows((drives.C() / "media" / "Setup.ini").string(), windows));
    EXPECT_EQ(windows, "E:\\Setup.ini");
    EXPECT_TRUE(platform::win32::MapToWindows(drives.C().string(), windows));
    EXPECT_EQ(windows, "C:\\");
    // A folder beside a root whose name starts like it is not under it.
    EXPECT_FALSE(platform::win32::MapToWindows(drives.C().string() + "x/file", windows));
    EXPECT_FALSE(platform::win32::MapToWindows("/etc/passwd", windows));
    EXPECT_EQ(GetDriveTypeA("E:\\"), DRIVE_CDROM);
    EXPECT_EQ(GetDriveTypeA("C:"), DRIVE_FIXED);
    EXPECT_EQ(GetDriveTypeA("D:\\"), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 4));
}

TEST(DriveTable, AnsiNamesAreUtf8OnDiskAndAttributesFollowTheModeBits)
{
    ScopedProfile profile("codepage=1252\n");
    ScopedDrives drives;
    ScopedDrives::WriteFile(drives.C() / "R\xC3\xA9sum\xC3\xA9.txt");
    EXPECT_EQ(Native("C:\\r\xE9SUM\xE9.TXT"), (drives.C() / "R\xC3\xA9sum\xC3\xA9.txt").string());
    EXPECT_EQ(GetFileAttributesA("C:\\R\xE9sum\xE9.txt"), FILE_ATTRIBUTE_NORMAL);
    std::filesystem::permissions(drives.C() / "R\xC3\xA9sum\xC3\xA9.txt", std::filesystem::perms::owner_read);
    EXPECT_EQ(GetFileAttributesA("C:\\R\xE9sum\xE9.txt"), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(GetFileAttributesA("C:\\"), FILE_ATTRIBUTE_DIRECTORY);

    WIN32_FIND_DATAA data{};
    HANDLE find = FindFirstFileA("c:\\*.TXT", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "R\xE9sum\xE9.txt");
    EXPECT_FALSE(FindNextFileA(find, &data));
    FindClose(find);
}

// The names a listing reports never stand for another file: a character without an exact form in
// the code page, and a "\\" in a name of this system, are reported as "?", which no file call takes,
// also where a file holding "?" itself lies beside. Each neighbour shape is listed and opened.
TEST(DriveTable, ANameWithoutAWindowsFormNeverOpensItsNeighbour)
{
    struct Case {
        const char* what;
        const char* profile;
        std::vector<std::string> files;  // names of this system (UTF-8)
        std::set<std::string> listed;    // as the listing reports them (ANSI)
    };
    const Case cases[] = {
        {"Japanese beside ??.txt", "codepage=1252\n", {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "??.txt"}, {"??.txt"}},
        {"a backslash beside a folder of that name", "codepage=1252\n", {"x\\y.txt", "x/y.txt"}, {"x?y.txt", "x"}},
        {"a wildcard of its own", "codepage=1252\n", {"*.txt", "a.txt"}, {"*.txt", "a.txt"}},
        {"bytes that are no UTF-8", "codepage=1252\n", {"d\xE9.txt", "d?.txt"}, {"d?.txt"}},
        {"a character 932 lacks beside ?", "codepage=932\n", {"\xC3\xA9t\xC3\xA9.txt", "?t?.txt"}, {"?t?.txt"}},
        {"Japanese in 932 is exact", "codepage=932\n", {"\xE6\x97\xA5\xE6\x9C\xAC.txt"}, {"\x93\xFA\x96\x7B.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedProfile profile(c.profile);
        ScopedDrives drives;
        for (const std::string& name : c.files) ScopedDrives::WriteFile(drives.D() / "Files" / name, name);
        std::set<std::string> listed;
        WIN32_FIND_DATAA data{};
        HANDLE find = FindFirstFileA("D:\\Files\\*", &data);
        ASSERT_NE(find, INVALID_HANDLE_VALUE);
        do {
            const std::string name = data.cFileName;
            if (name == "." || name == "..") continue;
            listed.insert(name);
            // Only a name without "?" or "*" opens anything, and then the file it names.
            const std::string path = "D:\\Files\\" + name;
            std::string native;
            const bool mapped = platform::win32::MapToNative(path, native);
            EXPECT_EQ(mapped, name.find_first_of("?*") == std::string::npos) << name;
            if (!mapped) {
                EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME) << name;
                EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << name;
                EXPECT_FALSE(CopyFileA(path.c_str(), "C:\\copy", FALSE)) << name;
            }
        } while (FindNextFileA(find, &data));
        FindClose(find);
        EXPECT_EQ(listed, c.listed);
        EXPECT_FALSE(std::filesystem::exists(drives.C() / "copy"));
    }
    // The way back from a path of this system takes the same forms.
    ScopedProfile profile("codepage=1252\n");
    ScopedDrives drives;
    std::string windows;
    ASSERT_TRUE(platform::win32::MapToWindows((drives.C() / "x\\y" / "\xE6\x97\xA5.txt").string(), windows));
    EXPECT_EQ(windows, "C:\\x?y\\?.txt");
    std::string native;
    EXPECT_FALSE(platform::win32::MapToNative(windows, native));
}

TEST(DriveTable, WhatWasLearntOfAFolderFollowsItsChanges)
{
    namespace fs = std::filesystem;
    ScopedDrives drives;
    const fs::path media = drives.C() / "Media";
    fs::create_directories(media / "Sub");
    ScopedDrives::WriteFile(drives.D() / "x.txt");
    // Another program's change: a clock tick later, so that even coarse folder times move.
    auto elsewhere = [](const std::function<void()>& change) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        change();
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* windows;
        fs::path expected;
    };
    const Step steps[] = {
        {"a missing name stays as written", [] {}, "C:\\Media\\Sub\\New.txt", media / "Sub" / "New.txt"},
        {"a name made in another case is found", [&] { elsewhere([&] { ScopedDrives::WriteFile(media / "Sub" / "NEW.TXT"); }); },
         "C:\\Media\\Sub\\New.txt", media / "Sub" / "NEW.TXT"},
        {"the exact name made later wins", [&] { elsewhere([&] { ScopedDrives::WriteFile(media / "Sub" / "New.txt"); }); },
         "C:\\Media\\Sub\\New.txt", media / "Sub" / "New.txt"},
        {"a file copied in by the file services is found in any case",
         [] { ASSERT_TRUE(CopyFileA("D:\\x.txt", "C:\\Media\\Sub\\Copied.txt", FALSE)); }, "C:\\Media\\Sub\\COPIED.TXT",
         media / "Sub" / "Copied.txt"},
        {"a name made by another program after a copy is found",
         [&] { elsewhere([&] { ScopedDrives::WriteFile(media / "Sub" / "LATE.TXT"); }); }, "C:\\Media\\Sub\\late.txt",
         media / "Sub" / "LATE.TXT"},
        {"a folder renamed in case is followed", [&] { elsewhere([&] { fs::rename(media / "Sub", media / "SUB"); }); },
         "C:\\Media\\Sub\\New.txt", media / "SUB" / "New.txt"},
        {"a folder moved away leaves the names below it as written",
         [&] { elsewhere([&] { fs::rename(media / "SUB", media / "Other"); }); }, "C:\\Media\\Sub\\New.txt", media / "Sub" / "New.txt"},
        {"a folder become a file leaves the names below it as written", [&] { elsewhere([&] { ScopedDrives::WriteFile(media / "Sub"); }); },
         "C:\\Media\\Sub\\New.txt", media / "Sub" / "New.txt"},
        {"a folder made again in another case is found",
         [&] { elsewhere([&] { fs::remove(media / "Sub"); fs::create_directories(media / "sUB"); }); }, "C:\\Media\\Sub\\..\\Sub\\x",
         media / "sUB" / "x"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(Native(step.windows), step.expected.string());
        // Asked again, with nothing changed, the table answers the same.
        EXPECT_EQ(Native(step.windows), step.expected.string());
    }
}

TEST(DriveTable, ACopyGoesWhereTheFolderIsNowAfterAnotherProgramMovedIt)
{
    namespace fs = std::filesystem;
    // The table keeps the folders it has read open; a folder moved, removed or replaced by another
    // program between two copies (in the same clock tick, so that only its identity tells) must
    // not receive the second copy under its old name's place.
    struct Row {
        const char* what;
        std::function<void(const fs::path& media)> change;
        const char* landsIn;  // below Media; empty when the copy must fail
    };
    const Row rows[] = {
        {"moved away and made again under its name",
         [](const fs::path& media) {
             fs::rename(media / "Sub", media / "Moved");
             fs::create_directories(media / "Sub");
         },
         "Sub"},
        {"moved away", [](const fs::path& media) { fs::rename(media / "Sub", media / "Moved"); }, ""},
        {"removed and made again in another case",
         [](const fs::path& media) {
             fs::rename(media / "Sub", media / "Moved");
             fs::create_directories(media / "SUB");
         },
         "SUB"},
        {"its parent moved away and made again",
         [](const fs::path& media) {
             fs::rename(media, media.parent_path() / "MediaMoved");
             fs::create_directories(media / "Sub");
         },
         "Sub"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScopedDrives drives;
        const fs::path media = drives.C() / "Media";
        fs::create_directories(media / "Sub");
        ScopedDrives::WriteFile(drives.D() / "x.txt", "payload");
        ASSERT_TRUE(CopyFileA("D:\\x.txt", "C:\\Media\\Sub\\First.txt", FALSE));
        row.change(media);
        BOOL copied = CopyFileA("D:\\x.txt", "C:\\Media\\Sub\\Second.txt", FALSE);
        EXPECT_FALSE(fs::exists(media / "Moved" / "Second.txt"));
        EXPECT_FALSE(fs::exists(media.parent_path() / "MediaMoved" / "Sub" / "Second.txt"));
        if (*row.landsIn == 0) {
            EXPECT_FALSE(copied);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
        } else {
            EXPECT_TRUE(copied);
            EXPECT_EQ(ScopedDrives::ReadFile(media / row.landsIn / "Second.txt"), "payload");
        }
    }
}

// Folders the table has read stay open only on fixed drives: a folder held open on the media would
// keep the disc from being ejected while the launcher waits for an installer that asks for the next.
TEST(DriveTable, FoldersOnTheMediaAreNotHeldOpen)
{
    namespace fs = std::filesystem;
    auto openUnder = [](const fs::path& root) {
        int count = 0;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            fs::path target = fs::read_symlink(entry.path(), error);
            if (!error && target.string().rfind(root.string(), 0) == 0) ++count;
        }
        return count;
    };
    ScopedDrives drives;
    fs::create_directories(drives.C() / "Target");
    fs::create_directories(drives.D() / "Files");
    ScopedDrives::WriteFile(drives.D() / "Files" / "x.txt", "payload");
    // Names in another case and names that are missing make the table read the folders.
    ASSERT_TRUE(CopyFileA("D:\\FILES\\X.TXT", "C:\\TARGET\\New.txt", FALSE)) << GetLastError();
    EXPECT_EQ(GetFileAttributesA("D:\\Files\\Missing.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ScopedDrives::ReadFile(drives.C() / "Target" / "New.txt"), "payload");
    EXPECT_EQ(openUnder(fs::canonical(drives.D())), 0);
    EXPECT_GT(openUnder(fs::canonical(drives.C())), 0);  // the fixed drive's folders are, to spare path walks
}

}  // namespace
