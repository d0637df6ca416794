#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/win32/filemanip.h"
#include "scopeddrives.h"

namespace {

namespace fs = std::filesystem;

bool OnlyFile(const fs::path& folder, const std::string& name)
{
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) count += entry.path().filename() == name ? 1 : 100;
    return count == 1;
}

TEST(FileServices, CopiesKeepModeAndTimeAndReplaceTheTargetWhole)
{
    ScopedDrives drives;
    ScopedDrives::WriteFile(drives.D() / "src.bin", std::string(3 << 20, 's'));
    fs::permissions(drives.D() / "src.bin", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read);
    fs::last_write_time(drives.D() / "src.bin", fs::last_write_time(drives.D() / "src.bin") - std::chrono::hours(30));
    ScopedDrives::WriteFile(drives.C() / "dst.bin", "old");

    BOOL cancel = TRUE;
    EXPECT_FALSE(CopyFileExA("D:\\src.bin", "C:\\dst.bin", nullptr, nullptr, &cancel, 0));
    EXPECT_EQ(GetLastError(), ERROR_REQUEST_ABORTED);
    EXPECT_EQ(ScopedDrives::ReadFile(drives.C() / "dst.bin"), "old");
    EXPECT_TRUE(OnlyFile(drives.C(), "dst.bin"));

    // A new file alike: nothing under any name until it is whole.
    EXPECT_FALSE(CopyFileExA("D:\\src.bin", "C:\\new.bin", nullptr, nullptr, &cancel, 0));
    EXPECT_EQ(GetLastError(), ERROR_REQUEST_ABORTED);
    EXPECT_TRUE(OnlyFile(drives.C(), "dst.bin"));
    ASSERT_TRUE(CopyFileA("D:\\src.bin", "C:\\new.bin", TRUE));
    EXPECT_EQ(ScopedDrives::ReadFile(drives.C() / "new.bin"), ScopedDrives::ReadFile(drives.D() / "src.bin"));
    EXPECT_EQ(fs::status(drives.C() / "new.bin").permissions(), fs::status(drives.D() / "src.bin").permissions());
    EXPECT_EQ(fs::last_write_time(drives.C() / "new.bin"), fs::last_write_time(drives.D() / "src.bin"));
    fs::remove(drives.C() / "new.bin");

    EXPECT_FALSE(CopyFileA("D:\\src.bin", "C:\\dst.bin", TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    ASSERT_TRUE(CopyFileA("D:\\src.bin", "c:\\DST.BIN", FALSE));
    EXPECT_EQ(fs::file_size(drives.C() / "dst.bin"), 3u << 20);
    EXPECT_EQ(fs::status(drives.C() / "dst.bin").permissions(), fs::status(drives.D() / "src.bin").permissions());
    EXPECT_EQ(fs::last_write_time(drives.C() / "dst.bin"), fs::last_write_time(drives.D() / "src.bin"));
    EXPECT_EQ(GetFileAttributesA("C:\\dst.bin"), FILE_ATTRIBUTE_READONLY);
    // A read-only target is refused, as the system does.
    EXPECT_FALSE(CopyFileA("D:\\src.bin", "C:\\dst.bin", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(CopyFileA("D:\\none.bin", "C:\\x.bin", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(CopyFileA("D:\\src.bin", "C:\\NoFolder\\x.bin", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(OnlyFile(drives.C(), "dst.bin"));
}

TEST(FileServices, MovesDeletesAndFolders)
{
    ScopedDrives drives;
    ScopedDrives::WriteFile(drives.C() / "a.txt", "a");
    ScopedDrives::WriteFile(drives.C() / "b.txt", "b");
    EXPECT_FALSE(MoveFileA("C:\\a.txt", "C:\\b.txt"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MoveFileExA("C:\\a.txt", "C:\\b.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ScopedDrives::ReadFile(drives.C() / "b.txt"), "a");
    {
        platform::win32::PathLock lock = platform::win32::LockPath("C:\\b.txt", ERROR_LOCK_VIOLATION, false);
        EXPECT_FALSE(MoveFileA("C:\\b.txt", "C:\\c.txt"));
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        EXPECT_FALSE(DeleteFileA("C:\\b.txt"));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    EXPECT_TRUE(DeleteFileA("C:\\b.txt"));
    EXPECT_FALSE(DeleteFileA("C:\\b.txt"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(DeleteFileA("C:\\none\\b.txt"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(CreateDirectoryA("C:\\dir", nullptr));
    EXPECT_FALSE(CreateDirectoryA("C:\\dir", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    ScopedDrives::WriteFile(drives.C() / "dir" / "f");
    EXPECT_FALSE(RemoveDirectoryA("C:\\dir"));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    char shortName[MAX_PATH];
    EXPECT_EQ(GetShortPathNameA("C:\\dir\\f", shortName, sizeof shortName), 8u);
    EXPECT_STREQ(shortName, "C:\\dir\\f");
}

}  // namespace
