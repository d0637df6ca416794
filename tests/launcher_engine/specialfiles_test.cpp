// Files that are not regular files among the media's (a FIFO, a device): every reader of the
// engine treats them as files it cannot read. None opens one for a waiting read, none reads a
// device that never ends, and nothing is written into one. Each reader runs in a child process
// that an alarm ends, so a reader that waits fails its case instead of holding the test.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "enginelog.h"
#include "fileop.h"
#include "inifile.h"
#include "osinfofollowsprofile.h"
#include "pathobject.h"
#include "scopedprofile.h"
#include "scopedregistry.h"
#include "tests/support/boundedchild.h"
#include "textfile.h"
#include "uncompress.h"

namespace {

namespace fs = std::filesystem;

class SpecialFilesTest : public ::testing::Test {
protected:
    SpecialFilesTest() : profile_("tempfolder=C:\\Temp\n"), log_(drives_)
    {
        RefreshOSInfo();
        fs::create_directories(drives_.C() / "Target");
        ScopedDrives::WriteFile(drives_.D() / "Driver" / "plain.txt", "[Setup]\r\nKey=value\r\n");
    }

    OSInfoFollowsProfile refresh_;
    ScopedProfile profile_;
    ScopedDrives drives_;
    ScopedRegistry store_;
    EngineLog log_;
};

TEST_F(SpecialFilesTest, NoReaderWaitsOnAFifoOrReadsADeviceForEver)
{
    const fs::path driver = drives_.D() / "Driver";
    ASSERT_EQ(mkfifo((driver / "pipe.dat").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((driver / "pipe.in_").c_str(), 0644), 0);
    struct Kind {
        const char* what;
        CStdStr path;        // named like a file of the media
        CStdStr compressed;  // named like a compressed file
    };
    std::vector<Kind> kinds = {{"a FIFO without a writer", "D:\\Driver\\pipe.dat", "D:\\Driver\\pipe.in_"}};
    // A device whose reads never end.
    if (fs::exists("/dev/zero")) {
        fs::create_symlink("/dev/zero", driver / "zero.dat");
        fs::create_symlink("/dev/zero", driver / "zero.in_");
        kinds.push_back({"a device", "D:\\Driver\\zero.dat", "D:\\Driver\\zero.in_"});
    }
    struct Reader {
        const char* what;
        std::function<bool(const Kind&)> readsNothing;
    };
    const PathObject plain("D:\\Driver\\plain.txt");
    fs::last_write_time(driver / "plain.txt", fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 20));
    const Reader readers[] = {
        {"the folder listing names it without opening it",
         [](const Kind& kind) {
             const CStdStr name = PathObject(kind.path).GetFileName();
             for (DirIterator it(PathObject("D:\\Driver\\*")); it.IsValid(); it.Next()) {
                 if (it.GetFileName() == name) return (it.GetFindData().dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
             }
             return false;
         }},
        {"the copy fails, as for a file it cannot read",
         [](const Kind& kind) { return !FileOp::Copy(PathObject(kind.path), PathObject("C:\\Target\\copy.dat"), 12); }},
        {"it has no version and compares as a file without one",
         [&](const Kind& kind) {
             return FileOp::GetFileVersionString(PathObject(kind.path)).empty() && FileOp::CompareVersion(PathObject(kind.path), plain) == 0;
         }},
        // The plain file was written long before either (set below), so a time read from the
        // special file itself is newer; one that could not be read compares as equal.
        {"its time compares", [&](const Kind& kind) { return FileOp::IsNewerTime(PathObject(kind.path), plain) == 1; }},
        {"no text file of its name opens, to read or to write",
         [](const Kind& kind) {
             TextFile file;
             return TextFile::DetectEncoding(kind.path) == TextFile::kAutomatic && !file.Open(kind.path, TextFile::kRead, TextFile::kAutomatic) &&
                    !file.Open(kind.path, TextFile::kRead, TextFile::kAnsi) && !file.Open(kind.path, TextFile::kWrite, TextFile::kAnsi);
         }},
        {"the INI readers find nothing in it",
         [](const Kind& kind) {
             IniFile ini;
             CStdStr value;
             return !ini.Read(kind.path, false) && !QuickReadIniString(kind.path, "Setup", "Key", value);
         }},
        {"its expansion fails",
         [](const Kind& kind) {
             if (!Uncompress::LoadSetupApi() || Uncompress::GetCompressionType(kind.compressed) != -1) return false;
             PathObject source(kind.compressed);
             PathObject target("C:\\Target\\");
             CStdStr output;
             return !Uncompress::UncompressFile(source, target, output, false);
         }},
    };
    for (const Kind& kind : kinds) {
        for (const Reader& reader : readers) {
            SCOPED_TRACE(std::string(kind.what) + ": " + reader.what);
            const testsupport::ChildEnd end = testsupport::RunInBoundedChild([&] { return reader.readsNothing(kind) ? 0 : 1; }, 5);
            EXPECT_TRUE(end.exited) << "the reader waited: " << end.Describe();
            EXPECT_EQ(end.code, 0);
        }
    }
    EXPECT_TRUE(log_.HasMessage("CopyFile failed with code 5")) << log_.Text();
    EXPECT_TRUE(fs::is_empty(drives_.C() / "Target")) << "written: " << fs::directory_iterator(drives_.C() / "Target")->path();
}

// A file that is regular by its status but whose reads wait for data: the kernel's messages,
// which only root may read. The text readers refuse it as a file they cannot open; the copy, the
// expansion and the version reader take it by its size, which is 0. None of them waits on it.
TEST_F(SpecialFilesTest, NoReaderWaitsOnAFileWhoseReadsWaitForData)
{
    if (geteuid() != 0 || !fs::exists("/proc/kmsg")) GTEST_SKIP() << "only root may read the kernel's messages (/proc/kmsg)";
    const fs::path driver = drives_.D() / "Driver";
    fs::create_symlink("/proc/kmsg", driver / "kmsg.ini");
    fs::create_symlink("/proc/kmsg", driver / "kmsg.in_");
    const CStdStr path = "D:\\Driver\\kmsg.ini";
    struct Reader {
        const char* what;
        std::function<bool()> readsNothing;
    };
    const Reader readers[] = {
        {"no text file of its name opens to read",
         [&] {
             TextFile::DetectEncoding(path);
             TextFile file;
             return !file.Open(path, TextFile::kRead, TextFile::kAutomatic) && !file.Open(path, TextFile::kRead, TextFile::kAnsi) &&
                    !file.Open(path, TextFile::kRead, TextFile::kUtf16);
         }},
        {"the INI readers find nothing in it",
         [&] {
             IniFile ini;
             CStdStr value;
             return !ini.Read(path, false) && !QuickReadIniString(path, "Setup", "Key", value);
         }},
        {"the copy, the expansion and the version reader end",
         [&] {
             FileOp::Copy(PathObject(path), PathObject("C:\\Target\\copy.dat"), 12);
             FileOp::GetFileVersionString(PathObject(path));
             if (Uncompress::LoadSetupApi()) {
                 PathObject source("D:\\Driver\\kmsg.in_");
                 PathObject target("C:\\Target\\");
                 CStdStr output;
                 Uncompress::GetCompressionType(source.GetPath());
                 Uncompress::UncompressFile(source, target, output, false);
             }
             return true;
         }},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.what);
        const testsupport::ChildEnd end = testsupport::RunInBoundedChild([&] { return reader.readsNothing() ? 0 : 1; }, 5);
        EXPECT_TRUE(end.exited) << "the reader waited: " << end.Describe();
        EXPECT_EQ(end.code, 0);
    }
    // Refused as any file that cannot be read is.
    EXPECT_TRUE(log_.Has("TextFile", "TextFile::Open", 154, "Open of D:\\Driver\\kmsg.ini failed.")) << log_.Text();
    EXPECT_TRUE(log_.Has("IniFile", "IniFile::Read", 578, "D:\\Driver\\kmsg.ini could not be opened for read.")) << log_.Text();
}

}  // namespace
