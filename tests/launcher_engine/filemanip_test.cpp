#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "fileop.h"
#include "platform/win32/copychunkhook.h"
#include "platform/win32/filemanip.h"
#include "scopeddrives.h"
#include "tests/support/boundedchild.h"

namespace {

namespace fs = std::filesystem;

bool OnlyFile(const fs::path& folder, const std::string& name)
{
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) count += entry.path().filename() == name ? 1 : 100;
    return count == 1;
}

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// The child's open file in `folder` that is not `target`: the copy it is writing, named or not.
std::optional<fs::path> FileBeingWritten(pid_t child, const fs::path& folder, const fs::path& target)
{
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd", error)) {
        const fs::path open = fs::read_symlink(fd.path(), error);
        if (!error && open.parent_path() == folder && open != target) return fd.path();
    }
    return std::nullopt;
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

// A target whose name is as long as names go is replaced too: the hidden name that the new content
// takes on its way in is cut to fit, at a character.
TEST(FileServices, ATargetWithTheLongestNameIsReplaced)
{
    ScopedDrives drives;
    ScopedDrives::WriteFile(drives.D() / "src.bin", "new content");
    // Narrow launcher text is in the ANSI code page (1252): E9 is U+00E9, two bytes on the disk.
    const struct {
        std::string ansi, native;
    } names[] = {
        {std::string(255, 'n'), std::string(255, 'n')},
        {std::string(127, '\xE9'), [] {
             std::string utf8;
             for (int i = 0; i < 127; ++i) utf8 += "\xC3\xA9";
             return utf8;
         }()},
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name.native.size());
        ScopedDrives::WriteFile(drives.C() / name.native, "old");
        ASSERT_TRUE(CopyFileA("D:\\src.bin", ("C:\\" + name.ansi).c_str(), FALSE)) << GetLastError();
        EXPECT_EQ(ScopedDrives::ReadFile(drives.C() / name.native), "new content");
        EXPECT_TRUE(OnlyFile(drives.C(), name.native));
        fs::remove(drives.C() / name.native);
    }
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

// The write end of the pipe on which a copy in a child process tells that it wrote a chunk.
int gChunkWrittenPipe = -1;

// Tells the test that a chunk of the copy is written, then holds the copy there until the test
// kills the process.
void TellAndHoldTheCopy()
{
    const char written = 'w';
    if (write(gChunkWrittenPipe, &written, 1) != 1) _exit(3);
    for (;;) pause();
}

// Killed in the middle of a copy over an existing file, the process leaves the old file and
// nothing else: the new content had no name yet. The copy is held once it has written its bytes,
// then killed.
TEST(FileServices, ACopyKilledHalfWayLeavesOnlyTheOldFile)
{
    ScopedDrives drives;
    fs::create_directories(drives.C() / "App");
    const fs::path folder = fs::canonical(drives.C() / "App");
    const fs::path target = folder / "big.bin";
    const std::string content(1 << 20, 'n');
    ScopedDrives::WriteFile(drives.D() / "big.bin", content);
    ScopedDrives::WriteFile(target, "old bytes");
    int written[2];
    ASSERT_EQ(pipe(written), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(written[0]);
        gChunkWrittenPipe = written[1];
        platform::win32::SetCopyChunkWrittenHook(&TellAndHoldTheCopy);
        _exit(FileOp::Copy(PathObject("D:\\big.bin"), PathObject("C:\\App\\big.bin"), 12) ? 0 : 1);
    }
    close(written[1]);
    // Bounded only so that a copy that never writes fails the test instead of holding it.
    pollfd wait{written[0], POLLIN, 0};
    char byte = 0;
    const bool held = poll(&wait, 1, 60000) == 1 && read(written[0], &byte, 1) == 1;
    close(written[0]);
    // The copy is there, whole, without the target's name.
    std::error_code error;
    const std::optional<fs::path> copy = held ? FileBeingWritten(child, folder, target) : std::nullopt;
    const std::uintmax_t copied = copy ? fs::file_size(*copy, error) : 0;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(held) << "the copy wrote nothing";
    ASSERT_TRUE(copy) << "no copy was being written";
    EXPECT_EQ(copied, content.size());
    EXPECT_EQ(Names(folder), std::set<std::string>{"big.bin"});
    EXPECT_EQ(ScopedDrives::ReadFile(target), "old bytes");
}

// Past the file size limit a copy fails as on a full disk, leaves nothing behind, and the process
// lives on; without the file services' care it would end by SIGXFSZ.
TEST(FileServices, ACopyPastTheFileSizeLimitFailsAsOnAFullDisk)
{
    ScopedDrives drives;
    ScopedDrives::WriteFile(drives.D() / "big.bin", std::string(4 << 20, 'b'));
    ScopedDrives::WriteFile(drives.C() / "old.bin", "old bytes");
    const testsupport::ChildEnd end = testsupport::RunInBoundedChild([] {
        // The signal's default action, whatever the test program did before.
        signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{1 << 20, 1 << 20};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        if (CopyFileA("D:\\big.bin", "C:\\old.bin", FALSE)) return 11;
        if (GetLastError() != ERROR_DISK_FULL) return 12;
        if (CopyFileA("D:\\big.bin", "C:\\new.bin", FALSE)) return 13;
        if (GetLastError() != ERROR_DISK_FULL) return 14;
        return 0;
    });
    EXPECT_TRUE(end.exited && end.code == 0) << end.Describe();
    EXPECT_EQ(Names(drives.C()), std::set<std::string>{"old.bin"});
    EXPECT_EQ(ScopedDrives::ReadFile(drives.C() / "old.bin"), "old bytes");
}

}  // namespace
