/*
 * Tests the launcher engine's FileOp services on emulated drives, a registry store and a profile:
 * copies over locked or read-only targets, moves and deletions deferred to the restart, reading
 * and comparing program versions, temporary names, path creation and drive-root walking. The
 * program defines its own fsync and syncfs; each call is recorded in gSynced under a mutex and
 * then passed to the next definition found through dlsym(RTLD_NEXT), so tests can check what
 * reached the disk and in what order. TakeSynced drains that record, and tests call it once before
 * acting to drop earlier entries. The FileOpTest fixture installs a profile, refreshes the OS info
 * from it and clears FileOp's process-wide PendingRenameList and RebootRequired, so no test sees
 * another's schedule. Several tests fork children that schedule or copy at the same time and
 * inspect the result from the parent.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "enginelog.h"
#include "fileop.h"
#include "osinfofollowsprofile.h"
#include "pebuilder.h"
#include "platform/win32/filemanip.h"
#include "platform/win32/versioninfo.h"
#include "registry.h"
#include "scopedprofile.h"
#include "scopedregistry.h"

namespace {

namespace fs = std::filesystem;

// What the process brought to the disk, in order: the path of each fsync, "syncfs " and a path on
// the filesystem of each syncfs, as they were at the call.
std::mutex gSyncedLock;
// Guarded by gSyncedLock, because the overridden fsync and syncfs may be called from any thread of
// the process.
std::vector<std::string> gSynced;

// Records a path as the descriptor names it at the moment of the call, so a file synced under a
// temporary name and renamed afterwards is still listed under the temporary name.
void NoteSynced(const std::string& prefix, int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    // readlink does not NUL-terminate and returns -1 on failure, so only a positive length is
    // used; a failed lookup records the prefix alone.
    ssize_t length = readlink(link, path, sizeof path - 1);
    std::lock_guard<std::mutex> hold(gSyncedLock);
    gSynced.push_back(prefix + std::string(path, length > 0 ? static_cast<std::size_t>(length) : 0));
}

// Swapping under the lock hands over everything recorded since the previous call and leaves the
// record empty.
std::vector<std::string> TakeSynced()
{
    std::lock_guard<std::mutex> hold(gSyncedLock);
    std::vector<std::string> synced;
    synced.swap(gSynced);
    return synced;
}

}  // namespace

// The test program's own fsync and syncfs stand in for the C library's, for the file services too.
extern "C" int fsync(int fd)
{
    // Noted before forwarding, so a call that fails is recorded as well.
    NoteSynced("", fd);
    // Resolved once per process; RTLD_NEXT skips this definition, so the call reaches the C
    // library's fsync and does not recurse into this function.
    static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

extern "C" int syncfs(int fd)
{
    // Same as fsync: recorded under the prefix "syncfs ", then forwarded to the C library's
    // definition.
    NoteSynced("syncfs ", fd);
    static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "syncfs"));
    return real(fd);
}

namespace {


// Drives, a registry store and the temporary folder C:\Temp for every test; the process-wide
// records of the file operations start empty.
class FileOpTest : public ::testing::Test {
protected:
    // The profile always names C:\Temp as the temporary folder; subclasses append their own lines
    // after it. Members are built in declaration order, so drives_ exists before log_ is made from
    // it.
    explicit FileOpTest(const std::string& profileLines = "") : profile_("tempfolder=C:\\Temp\n" + profileLines), log_(drives_)
    {
        // Runs after profile_ is installed, so OS facts such as the platform or the code page
        // follow this fixture's profile.
        RefreshOSInfo();
        // FileOp's pending list and reboot flag are static, so without this reset one test's
        // schedule would leak into the next.
        FileOp::PendingRenameList.clear();
        FileOp::RebootRequired = false;
        fs::create_directories(drives_.C() / "Windows" / "system32");
    }
    // Returns the NT restart list as the registry store renders it, or "" when nothing is
    // scheduled.
    std::string Pending()
    {
        Registry registry;
        return registry.ReadString("HKLM", "SYSTEM\\CurrentControlSet\\Control\\Session Manager", "PendingFileRenameOperations");
    }
    // Files of the folder whose name starts with "tmp".
    // An old file: written an hour before the new one, so the times tell them apart whatever the
    // clock's granularity.
    static void WriteOld(const fs::path& path, const std::string& content)
    {
        ScopedDrives::WriteFile(path, content);
        // The hour is taken from the file's own time stamp, so it stays apart from a file written
        // just before or after it.
        fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1));
    }
    // rfind with position 0 is a prefix test; it matches the names that FileOp::GetTempFileNameA
    // produces, and it is case-sensitive.
    std::vector<fs::path> TempNames(const fs::path& folder)
    {
        std::vector<fs::path> names;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind("tmp", 0) == 0) names.push_back(entry.path());
        return names;
    }

    // Declared first, so it is constructed before every other member and destroyed after all of
    // them.
    OSInfoFollowsProfile refresh_;
    ScopedProfile profile_;
    ScopedDrives drives_;
    ScopedRegistry store_;
    // Built from drives_, which is declared above it and therefore already constructed.
    EngineLog log_;
};

class FileOp9xTest : public FileOpTest {
protected:
    // Makes the engine see Windows 9x version 4.10 with C:\Windows as its Windows folder, so
    // restart work goes to wininit.ini and the batch file rather than the registry.
    FileOp9xTest() : FileOpTest("platform=9x\nmajor=4\nminor=10\nwindowsfolder=C:\\Windows\n") {}
};

class FileOpJapaneseTest : public FileOpTest {
protected:
    // Code page 932 makes narrow strings double-byte, so byte-wise and character-wise handling of
    // names give different results.
    FileOpJapaneseTest() : FileOpTest("codepage=932\n") {}
};

TEST_F(FileOpTest, LockedTargetWithFlags12)
{
    ScopedDrives::WriteFile(drives_.D() / "new.dll", "new bytes");
    fs::create_directories(drives_.C() / "App");
    // CopyFileA keeps the source's time, so same.dll matches the source exactly, while WriteOld
    // makes old.dll an hour older and therefore different.
    ASSERT_TRUE(CopyFileA("D:\\new.dll", "C:\\App\\same.dll", FALSE));
    WriteOld(drives_.C() / "App" / "old.dll", "old bytes");
    PathObject source("D:\\new.dll");

    {
        // Same version and time: skipped.
        platform::win32::PathLock lock = platform::win32::LockPath("C:\\App\\same.dll", ERROR_LOCK_VIOLATION, false);
        // A locked target that already matches the source needs no copy: the call succeeds, asks
        // for no reboot and leaves no temporary file.
        EXPECT_TRUE(FileOp::Copy(source, PathObject("C:\\App\\same.dll"), 12));
        EXPECT_FALSE(FileOp::RebootRequired);
        EXPECT_TRUE(TempNames(drives_.C() / "App").empty());
    }
    {
        // Different, and the old file can be moved aside: it waits under "tmp..." for deletion.
        platform::win32::PathLock lock = platform::win32::LockPath("C:\\App\\old.dll", ERROR_SHARING_VIOLATION, true);
        EXPECT_TRUE(FileOp::Copy(source, PathObject("C:\\App\\old.dll"), 12));
        EXPECT_EQ(ScopedDrives::ReadFile(drives_.C() / "App" / "old.dll"), "new bytes");
        std::vector<fs::path> aside = TempNames(drives_.C() / "App");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ScopedDrives::ReadFile(aside[0]), "old bytes");
        // Only the moved-aside file is scheduled, and with no target, which means it is deleted at
        // the restart.
        EXPECT_EQ(Pending(), "|\\??\\C:\\App\\" + aside[0].filename().string());
        EXPECT_TRUE(FileOp::RebootRequired);
        EXPECT_TRUE(log_.HasMessage("FileOp::Copy(): destination file C:\\App\\old.dll is in use.  Trying to rename it..."));
    }
    // Plays the restart: the moved-aside file is deleted, so no "tmp" file is left.
    EXPECT_EQ(platform::win32::PerformRestartOperations(), 1);
    EXPECT_TRUE(TempNames(drives_.C() / "App").empty());
}

TEST_F(FileOpTest, ATargetThatCannotBeMovedIsReplacedAtTheRestart)
{
    ScopedDrives::WriteFile(drives_.D() / "new.dll", "new bytes");
    WriteOld(drives_.C() / "App" / "old.dll", "old bytes");
    {
        platform::win32::PathLock lock = platform::win32::LockPath("C:\\App\\old.dll", ERROR_LOCK_VIOLATION, false);
        EXPECT_TRUE(FileOp::Copy(PathObject("D:\\new.dll"), PathObject("C:\\App\\old.dll"), 12));
        EXPECT_EQ(ScopedDrives::ReadFile(drives_.C() / "App" / "old.dll"), "old bytes");
        std::vector<fs::path> pending = TempNames(drives_.C() / "App");
        ASSERT_EQ(pending.size(), 1u);
        // The temporary copy is scheduled to move onto old.dll; the "!" before the target is the
        // NT form for replacing an existing file.
        EXPECT_EQ(Pending(), "|\\??\\C:\\App\\" + pending[0].filename().string() + "|!\\??\\C:\\App\\old.dll");
        EXPECT_TRUE(FileOp::RebootRequired);
        EXPECT_TRUE(log_.HasMessage("FileOp::Copy(): ! Reboot Required: To replace locked file."));
    }
    EXPECT_EQ(platform::win32::PerformRestartOperations(), 1);
    EXPECT_EQ(ScopedDrives::ReadFile(drives_.C() / "App" / "old.dll"), "new bytes");
    EXPECT_TRUE(TempNames(drives_.C() / "App").empty());
    EXPECT_EQ(Pending(), "");
}

TEST_F(FileOpTest, AFailingSecondCopyKeepsTheOriginal)
{
    ScopedDrives::WriteFile(drives_.D() / "new.dll", "new bytes");
    WriteOld(drives_.C() / "App" / "old.dll", "old bytes");
    {
        // The path stays locked after the file was moved away, so the second copy fails too.
        platform::win32::PathLock lock = platform::win32::LockPath("C:\\App\\old.dll", ERROR_LOCK_VIOLATION, true, false);
        EXPECT_TRUE(FileOp::Copy(PathObject("D:\\new.dll"), PathObject("C:\\App\\old.dll"), 12));
        EXPECT_TRUE(log_.HasMessage("second CopyFile try failed with code 33"));
        EXPECT_EQ(ScopedDrives::ReadFile(drives_.C() / "App" / "old.dll"), "old bytes");
        EXPECT_EQ(TempNames(drives_.C() / "App").size(), 1u);
    }
    // After the restart the scheduled copy has replaced the original.
    EXPECT_EQ(platform::win32::PerformRestartOperations(), 1);
    EXPECT_EQ(ScopedDrives::ReadFile(drives_.C() / "App" / "old.dll"), "new bytes");
}

TEST_F(FileOpTest, CopyOverwritesReadOnlyTargetsAndReportsOtherErrors)
{
    ScopedDrives::WriteFile(drives_.D() / "new.txt", "new");
    ScopedDrives::WriteFile(drives_.C() / "ro.txt", "old");
    ASSERT_TRUE(SetFileAttributesA("C:\\ro.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(FileOp::Copy(PathObject("D:\\new.txt"), PathObject("C:\\ro.txt"), 0));
    EXPECT_EQ(ScopedDrives::ReadFile(drives_.C() / "ro.txt"), "new");
    EXPECT_FALSE(FileOp::Copy(PathObject("D:\\missing.txt"), PathObject("C:\\x.txt"), 0));
    // Code 2 is the system's file-not-found; the missing source is reported as a failure.
    EXPECT_TRUE(log_.HasMessage("CopyFile failed with code 2"));
    // A sharing violation without flag 4 is an ordinary failure.
    platform::win32::PathLock lock = platform::win32::LockPath("C:\\ro.txt", ERROR_SHARING_VIOLATION, true);
    EXPECT_FALSE(FileOp::Copy(PathObject("D:\\new.txt"), PathObject("C:\\ro.txt"), 0));
    // Code 32 is the system's sharing-violation code; the lock lasts until the end of the test.
    EXPECT_TRUE(log_.HasMessage("CopyFile failed with code 32"));
}

TEST_F(FileOpTest, VersionsOfProgramFiles)
{
    // Writes a program image that carries the given version string; plus64 selects the image form
    // passed on to pe::Image.
    auto write = [&](const char* name, const std::u16string& version, bool plus64) {
        pe::Bytes image = pe::Image(version, plus64);
        ScopedDrives::WriteFile(drives_.C() / name, std::string(image.begin(), image.end()));
    };
    write("a.dll", u"1.0", false);
    write("b.dll", u"1.0.0", true);
    write("c.dll", u"2, 5, 0, 11", true);
    write("d.dll", u"1.0.0", false);
    ScopedDrives::WriteFile(drives_.C() / "plain.txt", "no program");

    EXPECT_EQ(FileOp::GetFileVersionString(PathObject("C:\\a.dll")), "1.0");
    // Commas in the stored version string come back as periods, and the spaces after them are
    // kept.
    EXPECT_EQ(FileOp::GetFileVersionString(PathObject("C:\\c.dll")), "2. 5. 0. 11");
    EXPECT_EQ(FileOp::GetFileVersionString(PathObject("C:\\plain.txt")), "");
    struct Case {
        const char* first;
        const char* second;
        int expected;
    };
    for (Case c : {Case{"a.dll", "b.dll", -1}, Case{"b.dll", "a.dll", 1}, Case{"b.dll", "d.dll", 0}, Case{"c.dll", "b.dll", 1},
                   Case{"plain.txt", "a.dll", -1}, Case{"plain.txt", "missing.dll", 0}}) {
        EXPECT_EQ(FileOp::CompareVersion(PathObject(CStdStr("C:\\") + c.first), PathObject(CStdStr("C:\\") + c.second)), c.expected)
            << c.first << " " << c.second;
    }
    // With flag 1 a copy happens only toward an older target: 1.0 against 1.0.0 copies, but equal
    // versions do not. Flag 3 copies onto a missing target, and flag 0 copies regardless of
    // versions.
    EXPECT_TRUE(FileOp::ShouldCopy(PathObject("C:\\a.dll"), PathObject("C:\\b.dll"), 1));
    EXPECT_FALSE(FileOp::ShouldCopy(PathObject("C:\\b.dll"), PathObject("C:\\d.dll"), 1));
    EXPECT_TRUE(FileOp::ShouldCopy(PathObject("C:\\b.dll"), PathObject("C:\\none.dll"), 3));
    EXPECT_TRUE(FileOp::ShouldCopy(PathObject("C:\\b.dll"), PathObject("C:\\d.dll"), 0));
}

TEST_F(FileOpTest, VersionNumbersOfAnyLengthCompareExactly)
{
    struct Case {
        const char16_t* first;
        const char16_t* second;
        int expected;
    };
    // Fields are compared as numbers of any length, so values past 2^63 and 2^64 do not wrap.
    // Leading zeros count for nothing, 1.10 is newer than 1.9, and "1.000" equals "1.0x".
    const Case cases[] = {
        {u"9223372036854775808.0", u"1.0", 1},
        {u"1.0", u"9223372036854775808.0", -1},
        {u"18446744073709551617.1", u"18446744073709551616.9", 1},
        {u"99999999999999999999999999999999", u"99999999999999999999999999999998", 1},
        {u"0009223372036854775807.1", u"9223372036854775807.1", 0},
        {u"2147483648.0", u"2147483647.9", 1},
        {u"1.10", u"1.9", 1},
        {u"1.000", u"1.0x", 0},
    };
    for (const Case& c : cases) {
        for (auto [name, version] : {std::pair{"first.dll", c.first}, std::pair{"second.dll", c.second}}) {
            // Both files are rewritten for every case, each under the same name as in the case
            // before.
            pe::Bytes image = pe::Image(version, false);
            ScopedDrives::WriteFile(drives_.C() / name, std::string(image.begin(), image.end()));
        }
        // Widened back to narrow text only for the failure message; the versions here are plain
        // ASCII, so nothing is lost.
        std::u16string first(c.first), second(c.second);
        EXPECT_EQ(FileOp::CompareVersion(PathObject("C:\\first.dll"), PathObject("C:\\second.dll")), c.expected)
            << std::string(first.begin(), first.end()) << " against " << std::string(second.begin(), second.end());
    }
}

// GCC 12 takes the strings built here from short literals for overlapping copies: a false -Wrestrict.
#pragma GCC diagnostic push
#if defined(__GNUC__) && !defined(__clang__)  // Clang has no such warning, and warns of the name
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
TEST_F(FileOpTest, RestartMovesScheduledByProcessesAtOnceAreAllKept)
{
    // Windows NT keeps the moves in the registry; Windows 9x has file moves in wininit.ini and
    // folder removals in a batch run at the next logon.
    enum Schedule { kRegistry, kWininit, kBatch };
    // Indexed by Schedule, so its order must match the order of the enum.
    const char* const kScheduleNames[] = {"registry", "wininit.ini", "restart batch"};
    struct Case {
        Schedule schedule;
        int processes;
        int movesEach;
    };
    // In every case each child schedules its moves in the same run, so concurrent writers to one
    // registry value, wininit.ini or batch file must not lose each other's entries.
    const Case cases[] = {{kRegistry, 2, 100}, {kRegistry, 4, 30}, {kWininit, 2, 60}, {kWininit, 4, 25}, {kBatch, 4, 25}};
    for (const Case c : cases) {
        SCOPED_TRACE(std::string(kScheduleNames[c.schedule]) + ", " + std::to_string(c.processes) + " processes");
        // The 9x profile is installed only for the wininit and batch cases and lives for one
        // iteration; RefreshOSInfo then makes the engine follow whichever profile is now in force.
        std::optional<ScopedProfile> windows9x;
        if (c.schedule != kRegistry) windows9x.emplace("tempfolder=C:\\Temp\nplatform=9x\nmajor=4\nminor=10\nwindowsfolder=C:\\Windows\n");
        RefreshOSInfo();
        // The ".old" suffix ends each move's source name, so that p0-1 cannot also match inside
        // p0-10 when the entries are counted.
        auto name = [&](int p, int i) { return "C:\\App\\p" + std::to_string(p) + "-" + std::to_string(i) + (c.schedule == kBatch ? "" : ".old"); };
        // A folder is removed at the restart only when it cannot be removed now.
        if (c.schedule == kBatch)
            for (int p = 0; p < c.processes; ++p)
                for (int i = 0; i < c.movesEach; ++i) ScopedDrives::WriteFile(drives_.C() / "App" / ("p" + std::to_string(p) + "-" + std::to_string(i)) / "f");
        std::vector<pid_t> children;
        for (int p = 0; p < c.processes; ++p) {
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                bool ok = true;
                for (int i = 0; i < c.movesEach; ++i) {
                    // The call stands before "&& ok", so it still runs after an earlier failure.
                    if (c.schedule == kBatch) ok = FileOp::deleteDir(PathObject(name(p, i) + "\\")) && ok;
                    else ok = FileOp::replaceOnReboot(name(p, i), i % 2 ? "C:\\App\\target.dll" : nullptr) && ok;
                }
                // _exit leaves the child without running test-framework teardown, atexit handlers
                // or the fixture's destructors, all of which belong to the parent.
                _exit(ok ? 0 : 1);
            }
            children.push_back(child);
        }
        for (pid_t child : children) {
            int status = -1;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        const fs::path file = c.schedule == kWininit ? drives_.C() / "Windows" / "wininit.ini" : drives_.C() / "Temp" / "unsttmp0.bat";
        std::string scheduled = c.schedule == kRegistry ? Pending() : ScopedDrives::ReadFile(file);
        auto count = [&](const std::string& text) {
            std::size_t found = 0;
            // Advancing by one character counts every occurrence, including overlapping ones.
            for (std::size_t at = 0; (at = scheduled.find(text, at)) != std::string::npos; ++at) ++found;
            return found;
        };
        // Each move once: a source, and a target for every second one (deletions have none).
        for (int p = 0; p < c.processes; ++p)
            for (int i = 0; i < c.movesEach; ++i) EXPECT_EQ(count(name(p, i) + (c.schedule == kBatch ? "\"" : "")), 1u) << name(p, i);
        if (c.schedule == kBatch) {
            // Whatever the number of writers, the batch must end up with exactly one line that
            // deletes the batch itself.
            EXPECT_EQ(count("\r\ndel "), 1u) << scheduled;
            continue;
        }
        // Each child's odd i name target.dll; with 25 moves that is i = 1, 3, …, 23, which gives
        // 12 per child.
        EXPECT_EQ(count("C:\\App\\target.dll"), static_cast<std::size_t>(c.processes * (c.movesEach / 2)));
        // Running the restart must clear the NT registry value and remove wininit.ini.
        platform::win32::PerformRestartOperations();
        EXPECT_EQ(Pending(), "");
        EXPECT_FALSE(fs::exists(file));
    }
}
#pragma GCC diagnostic pop

TEST_F(FileOpTest, HostileProgramFilesHaveNoVersion)
{
    pe::Bytes image = pe::Image(u"3.1.4", true);
    // Truncations, then single bytes of the headers and the resource tree set to extremes.
    std::vector<pe::Bytes> variants;
    // Truncations every 13 bytes, starting from the empty file and never reaching the whole image.
    for (std::size_t length = 0; length < image.size(); length += 13) variants.emplace_back(image.begin(), image.begin() + length);
    const std::size_t resourceTree = 0x200 + 88 + 64;
    for (std::size_t at = 0; at < resourceTree; ++at) {
        if (at >= 64 + 4 + 20 + 240 + 40 && at < 0x200) continue;  // padding between headers and section
        pe::Bytes copy = image;
        // Odd offsets are set to 0xFF and even ones to 0x80, so each header field meets an extreme
        // value.
        copy[at] = at % 2 ? 0xFF : 0x80;
        variants.push_back(copy);
    }
    int withVersion = 0;
    for (std::size_t i = 0; i < variants.size(); ++i) {
        ScopedDrives::WriteFile(drives_.C() / "hostile.dll", std::string(variants[i].begin(), variants[i].end()));
        CStdStr version = FileOp::GetFileVersionString(PathObject("C:\\hostile.dll"));
        if (!version.empty()) ++withVersion;
        // Whatever it reads from a damaged image, the version string stays within 64 characters.
        EXPECT_LE(version.size(), 64u) << i;
    }
    // Some variants must still yield a version, so that the test cannot pass merely because every
    // image is rejected.
    EXPECT_GT(withVersion, 0);
}

TEST_F(FileOpTest, MakePathRefusesCommasAndKeepsTheCurrentFolder)
{
    fs::create_directories(drives_.C() / "x");
    ASSERT_TRUE(SetCurrentDirectoryA("D:\\"));
    EXPECT_FALSE(FileOp::MakePath(PathObject("C:\\a,b\\c\\file.txt")));
    EXPECT_FALSE(fs::exists(drives_.C() / "a,b"));
    EXPECT_TRUE(log_.HasMessage("Invalid MakePath request with either comma(,) or a prefixed period(.) in path a,b\\c"));
    EXPECT_TRUE(FileOp::MakePath(PathObject("C:\\x\\y\\z\\")));
    EXPECT_TRUE(fs::is_directory(drives_.C() / "x" / "y" / "z"));
    // The match ignores letter case and drops the file name: X\Y exists from the MakePath call
    // above, and file.txt does not need to exist.
    EXPECT_TRUE(FileOp::DirectoryExists(PathObject("c:\\X\\Y\\file.txt"), false));
    // With true, the missing folders are created rather than only looked up.
    EXPECT_TRUE(FileOp::DirectoryExists(PathObject("C:\\new\\deep\\f.txt"), true));
    ScopedDrives::WriteFile(drives_.C() / "file");
    EXPECT_FALSE(FileOp::MakePath(PathObject("C:\\file\\sub\\")));
    // Code 267 is the system's "directory name is invalid", raised because C:\file is a file.
    EXPECT_TRUE(log_.HasMessage("could not switch to directory C:\\file\\ with error code 267."));
    EXPECT_EQ(platform::win32::CurrentFolder(), "D:\\");
}

TEST_F(FileOpTest, RemovalOutcomes)
{
    // An empty path is refused and logged.
    EXPECT_FALSE(FileOp::Remove(PathObject(), 0));
    EXPECT_TRUE(log_.HasMessage("nothin' from nothin' leaves nothin'!"));
    // A missing file is a failure, and nothing is scheduled for it.
    EXPECT_FALSE(FileOp::Remove(PathObject("C:\\missing.txt"), 0));
    EXPECT_EQ(Pending(), "");
    EXPECT_FALSE(FileOp::RebootRequired);

    ScopedDrives::WriteFile(drives_.C() / "ro.txt");
    SetFileAttributesA("C:\\ro.txt", FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(FileOp::Remove(PathObject("C:\\ro.txt"), 0));
    EXPECT_FALSE(fs::exists(drives_.C() / "ro.txt"));

    ScopedDrives::WriteFile(drives_.C() / "busy.txt");
    platform::win32::PathLock lock = platform::win32::LockPath("C:\\busy.txt", ERROR_SHARING_VIOLATION, false);
    // kDeleteNeverDefer turns a busy file into a failure, whereas flags 0 schedule it for the
    // restart.
    EXPECT_FALSE(FileOp::Remove(PathObject("C:\\busy.txt"), kDeleteNeverDefer));
    EXPECT_TRUE(FileOp::Remove(PathObject("C:\\busy.txt"), 0));
    EXPECT_EQ(Pending(), "|\\??\\C:\\busy.txt");
    ScopedDrives::WriteFile(drives_.C() / "Full" / "f.txt");
    // A folder that still holds a file is scheduled for the restart like a busy file.
    EXPECT_TRUE(FileOp::Remove(PathObject("C:\\Full\\"), 0));
    EXPECT_EQ(Pending(), "|\\??\\C:\\busy.txt|\\??\\C:\\Full");
    EXPECT_TRUE(FileOp::RebootRequired);
    // A missing folder counts as removed, unlike the missing file above.
    EXPECT_TRUE(FileOp::Remove(PathObject("C:\\Gone\\"), 0));
}

TEST_F(FileOpTest, AStoreThatCannotBeWrittenIsReportedAsFailure)
{
    ScopedDrives::WriteFile(drives_.C() / "busy.txt");
    platform::win32::PathLock lock = platform::win32::LockPath("C:\\busy.txt", ERROR_SHARING_VIOLATION, false);
    // The store is pointed at a folder that cannot exist under /proc, so scheduling fails with
    // 1013, the system's cannot-write code.
    setenv(platform::win32::kRegistryVariable, "/proc/quenlo-no-such-folder/registry.txt", 1);
    EXPECT_FALSE(FileOp::Remove(PathObject("C:\\busy.txt"), 0));
    EXPECT_FALSE(FileOp::RebootRequired);
    EXPECT_TRUE(log_.HasMessage("FileOp::replaceOnReboot(): could not schedule C:\\busy.txt for the next restart (error 1013)."));
}

TEST_F(FileOpTest, TheRebootBatchRunsThroughTheSystemInterpreter)
{
    // On NT the batch runs through cmd.exe in the system32 folder; the 9x test below expects
    // command.com instead.
    EXPECT_TRUE(FileOp::addToRebootBatFile("C:\\Leftover"));
    Registry registry;
    EXPECT_EQ(registry.ReadString("HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "BdxTmpDelBat"),
              "C:\\Windows\\system32\\cmd.exe /C \"C:\\Temp\\unsttmp0.bat\"");
}

TEST_F(FileOp9xTest, FoldersGoToTheBatchAndFilesToWininit)
{
    ScopedDrives::WriteFile(drives_.C() / "One" / "f.txt");
    ScopedDrives::WriteFile(drives_.C() / "Two" / "f.txt");
    EXPECT_TRUE(FileOp::deleteDir(PathObject("C:\\One\\")));
    EXPECT_TRUE(FileOp::deleteDir(PathObject("C:\\Two\\")));
    // Batch lines end in CRLF, and the last line deletes the batch file itself.
    EXPECT_EQ(ScopedDrives::ReadFile(drives_.C() / "Temp" / "unsttmp0.bat"),
              "rmdir \"C:\\One\"\r\nrmdir \"C:\\Two\"\r\ndel \"C:\\Temp\\unsttmp0.bat\"\r\n");
    Registry registry;
    EXPECT_EQ(registry.ReadString("HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "BdxTmpDelBat"),
              "C:\\Windows\\command.com /C \"C:\\Temp\\unsttmp0.bat\"");

    ScopedDrives::WriteFile(drives_.C() / "busy.txt", "x");
    {
        platform::win32::PathLock lock = platform::win32::LockPath("C:\\busy.txt", ERROR_SHARING_VIOLATION, false);
        EXPECT_TRUE(FileOp::Remove(PathObject("C:\\busy.txt"), 0));
        // The same file in other letter case adds no second entry.
        EXPECT_TRUE(FileOp::Remove(PathObject("C:\\BUSY.TXT"), 0));
    }
    ASSERT_EQ(FileOp::PendingRenameList.size(), 1u);
    EXPECT_EQ(FileOp::PendingRenameList[0], "NUL=C:\\busy.txt");
    // In wininit.ini's [rename] section a target of NUL means deletion.
    EXPECT_EQ(ScopedDrives::ReadFile(drives_.C() / "Windows" / "wininit.ini"), "[rename]\r\nNUL=C:\\busy.txt\r\n");
    EXPECT_TRUE(log_.HasMessage("FileOp::replaceOnReboot(): ! Reboot Required: To replace file on reboot. (wininit.ini change)"));
    EXPECT_EQ(platform::win32::PerformRestartOperations(), 1);
    EXPECT_FALSE(fs::exists(drives_.C() / "busy.txt"));
}

// A restart line is one already pending when it differs in letter case only: the second byte of
// ェ (0x83 0x46) and デ (0x83 0x66) is no letter, so their lines are two.
TEST_F(FileOpJapaneseTest, PendingLinesDifferingInADoubleByteCharacterAreBothKept)
{
    FileOp::AddPendingRename("NUL=C:\\\x83\x46.txt");
    FileOp::AddPendingRename("NUL=C:\\\x83\x66.txt");
    // It differs from the first line only in the case of single-byte letters, so it is taken as
    // already pending and dropped.
    FileOp::AddPendingRename("nul=c:\\\x83\x46.TXT");
    EXPECT_EQ(FileOp::PendingRenameList, (std::vector<CStdStr>{"NUL=C:\\\x83\x46.txt", "NUL=C:\\\x83\x66.txt"}));
}

// A version value's path is split by character too: 表 (0x95 0x5C) names one value.
TEST_F(FileOpJapaneseTest, AVersionValueNamedInADoubleBytePageIsFound)
{
    // 表 ends in the byte 0x5C, which is "\", so splitting the value path by bytes would cut its
    // name in two.
    const pe::Bytes image = pe::Image(u"1.2", false, u"\u8868");
    ScopedDrives::WriteFile(drives_.C() / "hyo.dll", std::string(image.begin(), image.end()));
    const DWORD size = GetFileVersionInfoSizeA("C:\\hyo.dll", nullptr);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoA("C:\\hyo.dll", 0, size, block.data()));
    void* text = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\\x95\x5C", &text, &length));
    EXPECT_STREQ(static_cast<const char*>(text), "1.2");
}

TEST_F(FileOpTest, TemporaryNamesAndTimes)
{
    fs::create_directories(drives_.C() / "T");
    // GetTempFileNameA creates the file in the target's folder, so the next call must pick a
    // different name.
    PathObject first = FileOp::GetTempFileNameA(PathObject("C:\\T\\target.dll"));
    PathObject second = FileOp::GetTempFileNameA(PathObject("C:\\T\\target.dll"));
    EXPECT_EQ(first.GetDirectory(), "C:\\T");
    EXPECT_EQ(first.GetFileName().Left(3), "tmp");
    EXPECT_EQ(first.GetFileName().Right(4), ".tmp");
    EXPECT_NE(first.GetFileName(), second.GetFileName());
    EXPECT_TRUE(FileOp::PathExists(first));
    // A missing folder yields an empty path and a logged error code.
    EXPECT_TRUE(FileOp::GetTempFileNameA(PathObject("C:\\None\\x")).GetPath().empty());
    EXPECT_TRUE(log_.HasMessage("GetTempFileName in directory C:\\None failed with error code 267."));

    ScopedDrives::WriteFile(drives_.C() / "old.txt");
    ScopedDrives::WriteFile(drives_.C() / "new.txt");
    fs::last_write_time(drives_.C() / "old.txt", fs::last_write_time(drives_.C() / "new.txt") - std::chrono::hours(1));
    EXPECT_EQ(FileOp::IsNewerTime(PathObject("C:\\new.txt"), PathObject("C:\\old.txt")), 1);
    EXPECT_EQ(FileOp::IsNewerTime(PathObject("C:\\old.txt"), PathObject("C:\\new.txt")), -1);
    // A file whose time cannot be read compares as 0 and is logged.
    EXPECT_EQ(FileOp::IsNewerTime(PathObject("C:\\gone.txt"), PathObject("C:\\new.txt")), 0);
    EXPECT_TRUE(log_.HasMessage("could not get file time for C:\\gone.txt"));
    EXPECT_TRUE(FileOp::IsCompressedName(PathObject("D:\\oemsetup.in_")));
    // A name made of "_" alone is not a compressed name.
    EXPECT_FALSE(FileOp::IsCompressedName(PathObject("D:\\_")));
    // A folder path with a trailing backslash does not count as an existing path.
    EXPECT_FALSE(FileOp::PathExists(PathObject("C:\\T\\")));
}

// A compressed name ends in the character "_", not in a byte of that value: in code page 932 the
// second byte of ＼ (0x81 0x5F) and of other characters is the byte of "_".
TEST(FileOpNames, ACompressedNameEndsInTheCharacterUnderscore)
{
    // There is no fixture here, so only the code page comes from the profile.
    ScopedProfile japanese("codepage=932\n");
    const std::string wide = "\x81\x5F";
    EXPECT_FALSE(FileOp::IsCompressedName(PathObject("D:\\" + wide)));
    EXPECT_FALSE(FileOp::IsCompressedName(PathObject("D:\\setup." + wide)));
    EXPECT_TRUE(FileOp::IsCompressedName(PathObject("D:\\" + wide + "_")));
    EXPECT_TRUE(FileOp::IsCompressedName(PathObject("D:\\setup.in_")));
}

TEST_F(FileOpTest, CopiesKeepTheirWord)
{
    ScopedDrives::WriteFile(drives_.D() / "new.txt", "new bytes");
    fs::create_directories(drives_.C() / "App");
    // The canonical form is used because NoteSynced records the paths as /proc resolves them.
    const fs::path app = fs::canonical(drives_.C() / "App");
    auto readOnly = [](const char* path) { return (GetFileAttributesA(path) & FILE_ATTRIBUTE_READONLY) != 0; };
    struct Case {
        const char* what;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"a copy over a file is on the disk before it takes the file's place, then its folder, when the copy answers",
         [&] {
             ScopedDrives::WriteFile(app / "old.txt", "old bytes");
             // Drops any syncs recorded before the copy.
             TakeSynced();
             ASSERT_TRUE(FileOp::Copy(PathObject("D:\\new.txt"), PathObject("C:\\App\\old.txt"), 0));
             std::vector<std::string> synced = TakeSynced();
             ASSERT_EQ(synced.size(), 2u);
             // Written beside the target, not as the target.
             EXPECT_EQ(fs::path(synced[0]).parent_path(), app);
             EXPECT_NE(fs::path(synced[0]).filename(), "old.txt");
             // The second fsync is the folder, which makes the rename that put the copy in place
             // reach the disk.
             EXPECT_EQ(synced[1], app.string());
             EXPECT_EQ(ScopedDrives::ReadFile(app / "old.txt"), "new bytes");
         }},
        {"new files are on the disk when the copies are flushed",
         [&] {
             TakeSynced();
             ASSERT_TRUE(FileOp::Copy(PathObject("D:\\new.txt"), PathObject("C:\\App\\fresh.txt"), 0));
             ASSERT_TRUE(FileOp::FlushCopies());
             std::vector<std::string> synced = TakeSynced();
             ASSERT_FALSE(synced.empty());
             // FlushCopies ends with a syncfs on the filesystem that holds the new files.
             EXPECT_EQ(synced.back(), "syncfs " + app.string());
         }},
        {"a read-only target whose copy fails keeps its bit",
         [&] {
             ScopedDrives::WriteFile(app / "ro.txt", "old");
             ASSERT_TRUE(SetFileAttributesA("C:\\App\\ro.txt", FILE_ATTRIBUTE_READONLY));
             EXPECT_FALSE(FileOp::Copy(PathObject("D:\\missing.txt"), PathObject("C:\\App\\ro.txt"), 0));
             EXPECT_TRUE(readOnly("C:\\App\\ro.txt"));
             EXPECT_EQ(ScopedDrives::ReadFile(app / "ro.txt"), "old");
         }},
        {"a read-only locked target that needs no copy keeps its bit",
         [&] {
             // Copying with CopyFileA keeps the source's time, so FileOp::Copy finds nothing to
             // do.
             ASSERT_TRUE(CopyFileA("D:\\new.txt", "C:\\App\\same.txt", FALSE));
             ASSERT_TRUE(SetFileAttributesA("C:\\App\\same.txt", FILE_ATTRIBUTE_READONLY));
             platform::win32::PathLock lock = platform::win32::LockPath("C:\\App\\same.txt", ERROR_LOCK_VIOLATION, false);
             EXPECT_TRUE(FileOp::Copy(PathObject("D:\\new.txt"), PathObject("C:\\App\\same.txt"), 12));
             EXPECT_TRUE(readOnly("C:\\App\\same.txt"));
         }},
        {"a destination that holds the source is a success although its old file could not be scheduled to go",
         [&] {
             WriteOld(app / "busy.dll", "old bytes");
             platform::win32::PathLock lock = platform::win32::LockPath("C:\\App\\busy.dll", ERROR_SHARING_VIOLATION, true);
             // Scheduling the moved-aside file fails, yet the copy has already succeeded; the
             // variable is pointed back at the fixture's store afterwards.
             setenv(platform::win32::kRegistryVariable, "/proc/quenlo-no-such-folder/registry.txt", 1);
             EXPECT_TRUE(FileOp::Copy(PathObject("D:\\new.txt"), PathObject("C:\\App\\busy.dll"), 12));
             setenv(platform::win32::kRegistryVariable, store_.File().c_str(), 1);
             EXPECT_EQ(ScopedDrives::ReadFile(app / "busy.dll"), "new bytes");
             std::vector<fs::path> aside = TempNames(app);
             ASSERT_EQ(aside.size(), 1u);
             EXPECT_EQ(ScopedDrives::ReadFile(aside[0]), "old bytes");
             EXPECT_TRUE(log_.HasMessage("FileOp::Copy(): the old file C:\\App\\" + aside[0].filename().string() +
                                         " could be neither deleted nor scheduled for deletion; it is left behind."));
         }},
        {"a drive root is a folder to walk, as an empty copy folder names the media's root",
         [&] {
             ScopedDrives::WriteFile(drives_.D() / "Setup.ini");
             for (const char* root : {"D:", "d:\\", "D:/"}) {
                 SCOPED_TRACE(root);
                 DirIterator top{PathObject(root)};
                 ASSERT_TRUE(top.IsValid());
                 EXPECT_NE(top.GetFindData().dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
                 EXPECT_FALSE(top.IsDots());
                 std::set<std::string> names;
                 // D:\new.txt was written at the start of the test, so it is listed along with "."
                 // and "..".
                 for (DirIterator it(PathObject(top.GetEntry().GetPath() + "\\*")); it.IsValid(); it.Next()) names.insert(it.GetFileName());
                 EXPECT_EQ(names, (std::set<std::string>{".", "..", "Setup.ini", "new.txt"}));
                 // The iterator over a drive root yields only that root; there is no next entry.
                 EXPECT_FALSE(top.Next());
             }
             EXPECT_FALSE(DirIterator(PathObject("Q:")).IsValid());
         }},
    };
    // The cases run in order and share the App folder and the log, so later cases see the files
    // that earlier ones left there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.check();
    }
}

}  // namespace
