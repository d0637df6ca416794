// A copy whose reads of the source fail (a damaged disc, a source that would wait) must fail and
// leave the target as it was: a read that fails is never the end of the file. The copy's read is
// replaced for these tests, which also makes every copy read and write the bytes itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "enginelog.h"
#include "fileop.h"
#include "platform/win32/copyattributeseam.h"
#include "platform/win32/copychunkhook.h"
#include "platform/win32/copyreadseam.h"
#include "platform/win32/filemanip.h"
#include "scopeddrives.h"

namespace {

namespace fs = std::filesystem;

// What the replaced read does: `readsBefore` real reads, then `faults` failures with `error`
// (-1: every read from then on), then real reads again. `during` runs before every read.
struct CopyReadFault {
    int readsBefore = 0;
    int faults = 0;
    int error = 0;
    std::function<void()> during;
};
CopyReadFault gCopyReadFault;

ssize_t FaultyCopyRead(int fd, void* buffer, std::size_t size)
{
    if (gCopyReadFault.during) gCopyReadFault.during();
    if (gCopyReadFault.readsBefore > 0) {
        --gCopyReadFault.readsBefore;
    } else if (gCopyReadFault.faults != 0) {
        if (gCopyReadFault.faults > 0) --gCopyReadFault.faults;
        errno = gCopyReadFault.error;
        return -1;
    }
    return ::read(fd, buffer, size);
}

// What the replaced kernel copy does: copies `copiesBefore` calls' worth of at most `piece` bytes
// each with the system's copy, then fails every call with `error` (0: answers that it copied
// nothing, without an error).
struct KernelCopyFault {
    int copiesBefore = 0;
    std::size_t piece = 1000;
    int error = EIO;
};
KernelCopyFault gKernelCopyFault;

ssize_t FaultyKernelCopy(int from, int to, std::size_t size)
{
    if (gKernelCopyFault.copiesBefore > 0) {
        --gKernelCopyFault.copiesBefore;
        return copy_file_range(from, nullptr, to, nullptr, std::min(size, gKernelCopyFault.piece), 0);
    }
    if (gKernelCopyFault.error == 0) return 0;
    errno = gKernelCopyFault.error;
    return -1;
}

// What the replaced mode and time changes answer: 0 (the system's call) or a failure with errno.
struct AttributeFault {
    int modeError = 0;
    int timesError = 0;
};
AttributeFault gAttributeFault;

int FaultyMode(int fd, mode_t mode)
{
    if (gAttributeFault.modeError == 0) return fchmod(fd, mode);
    errno = gAttributeFault.modeError;
    return -1;
}

int FaultyTimes(int fd, const struct timespec times[2])
{
    if (gAttributeFault.timesError == 0) return futimens(fd, times);
    errno = gAttributeFault.timesError;
    return -1;
}

class CopyReadFaultTest : public ::testing::Test {
protected:
    CopyReadFaultTest() : log_(drives_) { platform::win32::ReplaceCopyReadForTests(&FaultyCopyRead); }
    ~CopyReadFaultTest() override
    {
        platform::win32::ReplaceCopyReadForTests(nullptr);
        platform::win32::ReplaceKernelCopyForTests(nullptr);
        platform::win32::ReplaceCopyAttributeCallsForTests(nullptr, nullptr);
        gCopyReadFault = {};
        gKernelCopyFault = {};
        gAttributeFault = {};
    }

    // What the file holds, told briefly: "old", "the source whole" or its size.
    static std::string Holds(const fs::path& file, const std::string& source)
    {
        const std::string content = ScopedDrives::ReadFile(file);
        if (content == "old") return content;
        return content == source ? "the source whole" : std::to_string(content.size()) + " bytes";
    }
    static std::set<std::string> Entries(const fs::path& folder)
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }

    // C:\Out as each copy into it finds it: only dst.bin, which holds "old".
    fs::path FreshOut() const
    {
        const fs::path out = drives_.C() / "Out";
        fs::remove_all(out);
        ScopedDrives::WriteFile(out / "dst.bin", "old");
        return out;
    }

    struct CopyAnswer {
        BOOL copied;
        DWORD error;  // the last error right after it
    };
    // Copies `source` (a Windows path) to C:\Out\<target>.
    static CopyAnswer CopyToOut(const char* source, const char* target)
    {
        const std::string windowsTarget = std::string("C:\\Out\\") + target;
        const BOOL copied = CopyFileA(source, windowsTarget.c_str(), FALSE);
        return {copied, GetLastError()};
    }

    ScopedDrives drives_;
    EngineLog log_;
};

TEST_F(CopyReadFaultTest, AFailedReadFailsTheCopyAndKeepsTheTarget)
{
    // Three reads' worth, so that a fault can come in the middle.
    const std::string content(200 << 10, 's');
    ScopedDrives::WriteFile(drives_.D() / "src.bin", content);
    const struct {
        const char* name;
        CopyReadFault fault;
        const char* reason;  // empty: the copy succeeds whole
    } cases[] = {
        {"EIO at the first read", {0, -1, EIO, {}}, "Input/output error"},
        {"EIO half-way", {1, -1, EIO, {}}, "Input/output error"},
        {"a read that would wait, also once the source waits", {1, -1, EAGAIN, {}}, "Resource temporarily unavailable"},
        {"a read that would wait once", {1, 1, EAGAIN, {}}, ""},
        {"an interrupted read", {1, 3, EINTR, {}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* target : {"dst.bin", "new.bin"}) {
            SCOPED_TRACE(target);
            const fs::path out = FreshOut();
            gCopyReadFault = c.fault;
            const auto [copied, error] = CopyToOut("D:\\src.bin", target);
            const bool whole = *c.reason == 0;
            EXPECT_EQ(Holds(out / "dst.bin", content), whole && target == std::string("dst.bin") ? "the source whole" : "old");
            if (whole) {
                EXPECT_TRUE(copied);
                EXPECT_EQ(Holds(out / target, content), "the source whole");
                continue;
            }
            EXPECT_FALSE(copied);
            EXPECT_EQ(error, ERROR_READ_FAULT);
            EXPECT_EQ(platform::win32::CopyReadFailure(), c.reason);
            // Nothing of the failed copy is left, under any name.
            EXPECT_EQ(Entries(out), std::set<std::string>{"dst.bin"});
        }
    }
}

// The engine's copy logs that the source could not be read, and why.
TEST_F(CopyReadFaultTest, TheEngineCopyLogsTheFailedRead)
{
    ScopedDrives::WriteFile(drives_.D() / "src.bin", std::string(100 << 10, 's'));
    ScopedDrives::WriteFile(drives_.C() / "dst.bin", "old");
    gCopyReadFault = {1, -1, EIO, {}};
    EXPECT_FALSE(FileOp::Copy(PathObject("D:\\src.bin"), PathObject("C:\\dst.bin"), kCopySharingIsLock | kCopyRecheckWhenLocked));
    EXPECT_EQ(ScopedDrives::ReadFile(drives_.C() / "dst.bin"), "old");
    EXPECT_TRUE(log_.HasMessage("CopyFile failed with code 30")) << log_.Text();
    EXPECT_TRUE(log_.HasMessage("FileOp::Copy(): reading D:\\src.bin failed: Input/output error")) << log_.Text();
}

// A target folder that goes away in the middle of a copy fails that copy as a missing path; it
// says nothing about the file system, whose later copies are still written without a name.
TEST_F(CopyReadFaultTest, AVanishedTargetFolderKeepsUnnamedCopies)
{
    ScopedDrives::WriteFile(drives_.D() / "src.bin", "source");
    // Whether a copy shows a temporary name beside its target while it reads.
    bool named = false;
    auto watch = [&](const fs::path& folder) {
        return [&named, folder] {
            for (const std::string& name : Entries(folder)) named = named || name.front() == '.';
        };
    };
    const fs::path out = drives_.C() / "Out";
    fs::create_directories(out);
    gCopyReadFault.during = watch(out);
    ASSERT_TRUE(CopyFileA("D:\\src.bin", "C:\\Out\\first.bin", FALSE));
    if (named) GTEST_SKIP() << "this file system has no unnamed files";

    fs::create_directories(drives_.C() / "gone");
    const fs::path gone = drives_.C() / "gone";
    gCopyReadFault.during = [gone] { fs::remove(gone); };
    EXPECT_FALSE(CopyFileA("D:\\src.bin", "C:\\gone\\x.bin", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    gCopyReadFault.during = watch(out);
    ASSERT_TRUE(CopyFileA("D:\\src.bin", "C:\\Out\\second.bin", FALSE));
    EXPECT_FALSE(named) << "the copy after the vanished folder was written under a temporary name";
    EXPECT_EQ(ScopedDrives::ReadFile(out / "second.bin"), "source");
}

// A source that changes while it is copied is not copied: a read that ends before the size the
// file had when it was opened, or a size or modification time after the copy that differ from
// before, fails the copy, and the target stays as it was. The source changes after the copy's
// first read, through the reads and writes and through the kernel's copy alike.
TEST_F(CopyReadFaultTest, ASourceThatChangesWhileItIsCopiedFailsTheCopy)
{
    const std::string content(200 << 10, 's');
    const fs::path source = drives_.D() / "src.bin";
    const auto truncate = [source] { fs::resize_file(source, 10 << 10); };
    const auto rewrite = [source] {
        // In place, as an editor that writes over the file: the same size, other bytes.
        const int fd = ::open(source.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "\0\0\0\0", 4, 150 << 10), 4);
        ::close(fd);
    };
    const auto grow = [source] { std::ofstream(source, std::ios::app) << "more"; };
    const struct {
        const char* name;
        std::function<void()> change;
        bool throughTheKernel;
        const char* reason;
    } cases[] = {
        {"truncated", truncate, false, "the file ended after 65536 of its 204800 bytes while it was copied"},
        {"truncated under the kernel's copy", truncate, true, "the file ended after 10240 of its 204800 bytes while it was copied"},
        {"rewritten in place", rewrite, false, "the file changed while it was copied"},
        {"grown", grow, false, "the file changed while it was copied"},
        {"grown under the kernel's copy", grow, true, "the file changed while it was copied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* target : {"dst.bin", "new.bin"}) {
            SCOPED_TRACE(target);
            ScopedDrives::WriteFile(source, content);
            // Written long ago, so that a change now moves its time whatever the clock's grain.
            fs::last_write_time(source, fs::last_write_time(source) - std::chrono::hours(24));
            const fs::path out = FreshOut();
            int reads = 0;
            gCopyReadFault = {};
            if (c.throughTheKernel) {
                // The kernel copies a piece, the source changes, and the kernel copies the rest.
                platform::win32::ReplaceKernelCopyForTests([](int from, int to, std::size_t size) -> ssize_t {
                    return copy_file_range(from, nullptr, to, nullptr, std::min<std::size_t>(size, 1000), 0);
                });
                static std::function<void()> changeOnce;
                static int kernelCalls;
                kernelCalls = 0;
                changeOnce = c.change;
                platform::win32::SetCopyChunkWrittenHook([] {
                    if (kernelCalls++ == 0) changeOnce();
                });
            } else {
                gCopyReadFault.during = [&reads, &c] {
                    if (reads++ == 1) c.change();
                };
            }
            const auto [copied, error] = CopyToOut("D:\\src.bin", target);
            const std::string reason = platform::win32::CopyReadFailure();
            platform::win32::ReplaceKernelCopyForTests(nullptr);
            platform::win32::SetCopyChunkWrittenHook(nullptr);
            EXPECT_FALSE(copied);
            EXPECT_EQ(error, ERROR_READ_FAULT);
            EXPECT_EQ(reason, c.reason);
            EXPECT_EQ(Entries(out), std::set<std::string>{"dst.bin"});
            EXPECT_EQ(ScopedDrives::ReadFile(out / "dst.bin"), "old");
        }
    }
}

// A source whose name no longer leads to it once it is copied is no longer the media's file of that
// name: moved away, removed, another file renamed into its place, or its folder moved. Its copy
// fails and the target stays as it was. A name that leads to it again by the end (moved away and
// back, another name given to it as well) leaves the copy whole.
TEST_F(CopyReadFaultTest, ASourceWhoseNameNoLongerLeadsToItFailsTheCopy)
{
    const std::string content(200 << 10, 's');
    const fs::path folder = drives_.D() / "Media";
    const fs::path source = folder / "src.bin";
    const struct {
        const char* name;
        std::function<void()> change;
        bool whole;
    } cases[] = {
        {"moved away", [&] { fs::rename(source, folder / "away.bin"); }, false},
        {"removed", [&] { fs::remove(source); }, false},
        {"replaced by a file renamed into its place",
         [&] {
             ScopedDrives::WriteFile(folder / "new.bin", content);
             fs::rename(folder / "new.bin", source);
         },
         false},
        {"its folder moved", [&] { fs::rename(folder, drives_.D() / "Moved"); }, false},
        {"moved away and back",
         [&] {
             fs::rename(source, folder / "away.bin");
             fs::rename(folder / "away.bin", source);
         },
         true},
        {"given another name as well", [&] { fs::create_hard_link(source, folder / "link.bin"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* target : {"dst.bin", "new.bin"}) {
            SCOPED_TRACE(target);
            fs::remove_all(folder);
            fs::remove_all(drives_.D() / "Moved");
            ScopedDrives::WriteFile(source, content);
            const fs::path out = FreshOut();
            int reads = 0;
            gCopyReadFault = {};
            gCopyReadFault.during = [&reads, &c] {
                if (reads++ == 1) c.change();
            };
            const auto [copied, error] = CopyToOut("D:\\Media\\src.bin", target);
            EXPECT_EQ(copied != FALSE, c.whole);
            if (c.whole) {
                EXPECT_EQ(Holds(out / target, content), "the source whole");
                continue;
            }
            EXPECT_EQ(error, ERROR_READ_FAULT);
            EXPECT_EQ(platform::win32::CopyReadFailure(), "the file was moved, removed or replaced while it was copied");
            EXPECT_EQ(Entries(out), std::set<std::string>{"dst.bin"});
            EXPECT_EQ(ScopedDrives::ReadFile(out / "dst.bin"), "old");
        }
    }
}

// A target folder that another process moves away while the copy is read is no longer where the
// target's name leads: the copy is put where the name leads when it ends (a folder made in the
// moved one's place) or fails as a missing path, never through a symlink put in the folder's
// place, and the moved folder keeps what it held. A
// target that another process writes meanwhile is replaced, as a target that was there before is.
TEST_F(CopyReadFaultTest, ATargetFolderMovedWhileTheCopyIsReadGetsNoCopy)
{
    const std::string content(200 << 10, 's');
    ScopedDrives::WriteFile(drives_.D() / "src.bin", content);
    const fs::path out = drives_.C() / "Out";
    const fs::path moved = drives_.C() / "Moved";
    // Another folder, which a symlink put in the target folder's place leads to: it never gets
    // the copy, which belongs where the target folder was.
    const fs::path elsewhere = drives_.C() / "Elsewhere";
    const struct {
        const char* name;
        std::function<void()> change;
        bool copied;
    } cases[] = {
        {"moved away, a symlink to another folder in its place",
         [&] {
             fs::rename(out, moved);
             fs::create_directory_symlink(elsewhere, out);
         },
         false},
        {"moved away, a symlink to the moved folder in its place",
         [&] {
             fs::rename(out, moved);
             fs::create_directory_symlink(moved, out);
         },
         true},
        {"moved away and back", [&] {
             fs::rename(out, moved);
             fs::rename(moved, out);
         },
         true},
        {"moved away", [&] { fs::rename(out, moved); }, false},
        {"moved away, another made in its place",
         [&] {
             fs::rename(out, moved);
             fs::create_directory(out);
         },
         true},
        {"moved away, a file in its place",
         [&] {
             fs::rename(out, moved);
             ScopedDrives::WriteFile(out, "file");
         },
         false},
        {"the target written by another process", [&] { ScopedDrives::WriteFile(out / "new.bin", "other"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* target : {"dst.bin", "new.bin"}) {
            SCOPED_TRACE(target);
            fs::remove_all(moved);
            fs::remove_all(elsewhere);
            fs::create_directory(elsewhere);
            if (fs::is_symlink(out)) fs::remove(out);
            FreshOut();
            int reads = 0;
            gCopyReadFault = {};
            gCopyReadFault.during = [&reads, &c] {
                if (reads++ == 1) c.change();
            };
            const auto [copied, error] = CopyToOut("D:\\src.bin", target);
            EXPECT_EQ(copied != FALSE, c.copied);
            if (copied) EXPECT_EQ(Holds(out / target, content), "the source whole");
            else EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
            EXPECT_TRUE(Entries(elsewhere).empty());
            if (fs::exists(moved) && !fs::is_symlink(out)) {
                EXPECT_EQ(Entries(moved), std::set<std::string>{"dst.bin"});
                EXPECT_EQ(ScopedDrives::ReadFile(moved / "dst.bin"), "old");
            }
        }
    }
}

// The kernel's copy does not tell which file failed it. The rest of the file then goes through
// reads and writes, which do: a damaged source is a failed read, logged as one, and a kernel copy
// that failed once for another reason still gives a whole copy.
TEST_F(CopyReadFaultTest, AFailedKernelCopyIsToldApartByReadsAndWrites)
{
    const std::string content(200 << 10, 'k');
    ScopedDrives::WriteFile(drives_.D() / "src.bin", content);
    platform::win32::ReplaceKernelCopyForTests(&FaultyKernelCopy);
    const struct {
        const char* name;
        KernelCopyFault kernel;
        CopyReadFault read;
        const char* reason;  // empty: the copy succeeds whole
    } cases[] = {
        {"EIO from the kernel, the reads succeed", {0, 1000, EIO}, {}, ""},
        {"a piece copied, then EIO, the reads succeed", {2, 1000, EIO}, {}, ""},
        {"EIO from the kernel and from the reads", {0, 1000, EIO}, {0, -1, EIO, {}}, "Input/output error"},
        {"a piece copied, then EIO from both", {1, 5000, EIO}, {0, -1, EIO, {}}, "Input/output error"},
        // Nothing copied and no error, as some file systems answer: the reads copy the file.
        {"nothing from the kernel, the reads succeed", {0, 1000, 0}, {}, ""},
        {"a piece copied, then nothing", {3, 1000, 0}, {}, ""},
        {"nothing from the kernel, EIO from the reads", {0, 1000, 0}, {1, -1, EIO, {}}, "Input/output error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedDrives::WriteFile(drives_.C() / "dst.bin", "old");
        gKernelCopyFault = c.kernel;
        gCopyReadFault = c.read;
        const bool copied = FileOp::Copy(PathObject("D:\\src.bin"), PathObject("C:\\dst.bin"), kCopySharingIsLock | kCopyRecheckWhenLocked);
        const bool whole = *c.reason == 0;
        EXPECT_EQ(copied, whole);
        EXPECT_EQ(Holds(drives_.C() / "dst.bin", content), whole ? "the source whole" : "old");
        if (whole) continue;
        EXPECT_TRUE(log_.HasMessage("CopyFile failed with code 30")) << log_.Text();
        EXPECT_TRUE(log_.HasMessage(std::string("FileOp::Copy(): reading D:\\src.bin failed: ") + c.reason)) << log_.Text();
    }
}

// A target file system without Unix permissions (FAT through FUSE, or mounted for another user)
// refuses the copy's mode and times with EPERM, or has no such call: the bytes are whole and the
// copy stands. A real failure of the change still fails the copy.
TEST_F(CopyReadFaultTest, ModesAndTimesTheTargetCannotHoldDoNotFailTheCopy)
{
    platform::win32::ReplaceCopyReadForTests(nullptr);
    platform::win32::ReplaceCopyAttributeCallsForTests(&FaultyMode, &FaultyTimes);
    const std::string content(100 << 10, 'f');
    ScopedDrives::WriteFile(drives_.D() / "src.bin", content);
    const struct {
        const char* name;
        AttributeFault fault;
        DWORD error;  // 0: the copy succeeds
    } cases[] = {
        {"no permissions (EPERM)", {EPERM, 0}, 0},
        {"times only for the owner (EPERM)", {0, EPERM}, 0},
        {"neither (EPERM, EPERM)", {EPERM, EPERM}, 0},
        {"no such call (EOPNOTSUPP, ENOSYS)", {EOPNOTSUPP, ENOSYS}, 0},
        {"a refused change (EACCES)", {EACCES, 0}, 0},
        {"a failing disk (EIO)", {EIO, 0}, ERROR_WRITE_FAULT},
        {"a full disk (ENOSPC)", {0, ENOSPC}, ERROR_DISK_FULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* target : {"dst.bin", "new.bin"}) {
            SCOPED_TRACE(target);
            const fs::path out = FreshOut();
            gAttributeFault = c.fault;
            const auto [copied, error] = CopyToOut("D:\\src.bin", target);
            gAttributeFault = {};
            EXPECT_EQ(copied != FALSE, c.error == 0);
            if (c.error == 0) {
                EXPECT_EQ(Holds(out / target, content), "the source whole");
                continue;
            }
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(Holds(out / "dst.bin", content), "old");
            EXPECT_EQ(Entries(out), std::set<std::string>{"dst.bin"});
        }
    }
    // A file's content replaced in one step (the registry store, the restart lists) alike.
    gAttributeFault = {EPERM, 0};
    EXPECT_TRUE(platform::win32::ReplaceFileContent("C:\\store.txt", "new"));
    EXPECT_EQ(ScopedDrives::ReadFile(drives_.C() / "store.txt"), "new");
    gAttributeFault = {EIO, 0};
    EXPECT_FALSE(platform::win32::ReplaceFileContent("C:\\store.txt", "newer"));
    EXPECT_EQ(ScopedDrives::ReadFile(drives_.C() / "store.txt"), "new");
}

}  // namespace
