// The registry store as a file: named by XPSDRV_REGISTRY, it may turn out to be a FIFO, a device,
// a folder, a socket or a file far too large. Such a store is opened as the media's files are:
// never waited on, never read past its bound, never replaced; it reads as empty (the values that
// Windows always has still answer) and one debug-log line says why. Each access runs in a child
// process that an alarm ends, so an access that waits fails its case instead of holding the test.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "debuglog.h"
#include "registry.h"
#include "scopeddrives.h"
#include "scopedregistry.h"
#include "tests/support/boundedchild.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kStoreBound = std::uintmax_t{16} << 20;
const char* const kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

class RegistryStoreFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedMask_ = GetDebugLogger().GetMask();
        GetDebugLogger().ReloadMask([] { return 0; });
        GetDebugLog().SetLogFile("C:\\store.log");
    }
    void TearDown() override
    {
        GetDebugLog().SetLogFile("");
        int mask = savedMask_;
        GetDebugLogger().ReloadMask([mask] { return mask; });
    }
    std::string Log() const { return ScopedDrives::ReadFile(drives_.C() / "store.log"); }
    std::vector<std::string> StoreLines() const
    {
        std::vector<std::string> lines;
        const std::string log = Log();
        for (std::size_t at = log.find("registry store not used as asked: "); at != std::string::npos;
             at = log.find("registry store not used as asked: ", at + 1))
            lines.push_back(log.substr(at, log.find('\n', at) - at));
        return lines;
    }
    fs::path Folder() const { return fs::path(store_.File()).parent_path(); }

    ScopedDrives drives_;
    ScopedRegistry store_;
    int savedMask_ = 0;
};

// Reads of every kind, then writes: false, quickly, with the defaults still answering.
int UseTheStore()
{
    Registry registry;
    RegistryValue mask;
    if (registry.ReadValue("HKLM", "Software\\Tavon", "Log", mask)) return 1;
    if (registry.ReadString("HKCU", kShellFolders, "Personal").empty()) return 2;
    RegistryValue value;
    value.type = kRegDword;
    value.dwordValue = 7;
    if (registry.WriteValue("HKLM", "Software\\Tavon", "Log", value)) return 3;
    if (registry.CreateKey("HKLM", "Software\\Tavon\\Child")) return 4;
    if (!registry.ReadString("HKLM", "Software\\Tavon", "Log").empty()) return 5;
    return 0;
}

TEST_F(RegistryStoreFileTest, AStoreOfAnotherKindIsNeitherWaitedOnNorReadNorReplaced)
{
    const fs::path file = store_.File();
    struct Kind {
        const char* what;
        std::function<bool()> make;  // false when this system cannot make it
        const char* says;            // what the log line says of it
    };
    int socketFd = -1;
    const Kind kinds[] = {
        {"a FIFO", [&] { return mkfifo(file.c_str(), 0600) == 0; }, "is a FIFO, not a regular file"},
        {"a link to a device that never ends", [&] { return fs::exists("/dev/zero") && (fs::create_symlink("/dev/zero", file), true); },
         "/dev/zero is a character device, not a regular file"},
        {"a folder", [&] { return fs::create_directory(file); }, "is a folder, not a regular file"},
        {"a link to a folder",
         [&] {
             fs::create_directory(Folder() / "elsewhere");
             fs::create_symlink("elsewhere", file);
             return true;
         },
         "elsewhere is a folder, not a regular file"},
        {"a socket",
         [&] {
             socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             if (socketFd < 0 || file.string().size() >= sizeof address.sun_path) return false;
             file.string().copy(address.sun_path, sizeof address.sun_path - 1);
             return bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         },
         "is a socket, not a regular file"},
        // A sparse file: its size costs no disk.
        {"a file past the bound",
         [&] {
             store_.Write("[HKEY_LOCAL_MACHINE\\Software\\Tavon]\nLog=dword:0x1\n");
             fs::resize_file(file, kStoreBound + 1);
             return true;
         },
         "is larger than 16777216 bytes"},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        std::error_code error;
        fs::remove_all(Folder(), error);
        fs::create_directories(Folder());
        if (!kind.make()) {
            std::printf("skipped: %s cannot be made here\n", kind.what);
            continue;
        }
        const fs::file_status before = fs::symlink_status(file);
        const std::uintmax_t size = fs::is_regular_file(file) ? fs::file_size(file) : 0;
        const std::size_t linesBefore = StoreLines().size();
        const testsupport::ChildEnd end = testsupport::RunInBoundedChild([] {
            // Twice over: the second time adds no line.
            return UseTheStore() * 10 + UseTheStore();
        }, 20);
        EXPECT_TRUE(end.exited) << "an access waited: " << end.Describe();
        EXPECT_EQ(end.code, 0);
        // Still what it was, with nothing made beside it.
        EXPECT_EQ(fs::symlink_status(file).type(), before.type());
        if (size != 0) {
            EXPECT_EQ(fs::file_size(file), size);
        }
        std::vector<std::string> beside;
        for (const auto& entry : fs::directory_iterator(Folder())) beside.push_back(entry.path().filename().string());
        // A regular file's lock is its own.
        const bool regular = before.type() == fs::file_type::regular;
        for (const std::string& name : beside)
            EXPECT_TRUE(name == "registry.txt" || name == "elsewhere" || (regular && name == "registry.txt.lock")) << name;
        const std::vector<std::string> lines = StoreLines();
        ASSERT_EQ(lines.size(), linesBefore + 1) << Log();
        EXPECT_NE(lines.back().find(kind.says), std::string::npos) << lines.back();
        EXPECT_NE(lines.back().find(": it reads as empty and nothing is saved in it"), std::string::npos) << lines.back();
        if (socketFd >= 0) close(socketFd);
        socketFd = -1;
    }
}

// A store its user may not read (another's, or one without read permission) was read as empty,
// and the next write replaced it with the one value written: every other value was lost.
TEST_F(RegistryStoreFileTest, AStoreThatCannotBeOpenedIsNeverReplaced)
{
    const std::string kept = "[HKEY_LOCAL_MACHINE\\Software\\Tavon]\nLog=dword:0x3\nOther=sz:kept\n";
    store_.Write(kept);
    fs::permissions(store_.File(), fs::perms::owner_read | fs::perms::owner_write);
    // The folder lets anyone replace the store, as a shared folder would.
    fs::permissions(Folder(), fs::perms::all);
    const bool root = getuid() == 0;
    if (!root) fs::permissions(store_.File(), fs::perms::none);
    // The log takes the line of whoever makes the access.
    ScopedDrives::WriteFile(drives_.C() / "store.log", "");
    fs::permissions(drives_.C() / "store.log", fs::perms::all);
    const testsupport::ChildEnd end = testsupport::RunInBoundedChild([root] {
        // Root reads any file: the access is made as nobody.
        if (root && (setgid(65534) != 0 || setuid(65534) != 0)) return 9;
        return UseTheStore();
    }, 20);
    EXPECT_TRUE(end.exited) << "an access waited: " << end.Describe();
    EXPECT_EQ(end.code, 0);
    fs::permissions(store_.File(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(store_.Content(), kept);
    const std::vector<std::string> lines = StoreLines();
    ASSERT_EQ(lines.size(), 1u) << Log();
    EXPECT_NE(lines[0].find("registry.txt cannot be opened: Permission denied: it reads as empty and nothing is saved in it"), std::string::npos)
        << lines[0];
}

TEST_F(RegistryStoreFileTest, ALockFileOfAnotherKindLeavesReadsAndStopsWrites)
{
    store_.Write("[HKEY_LOCAL_MACHINE\\Software\\Tavon]\nLog=dword:0x3\n");
    ASSERT_EQ(mkfifo((store_.File() + ".lock").c_str(), 0600), 0);
    const testsupport::ChildEnd end = testsupport::RunInBoundedChild([] {
        Registry registry;
        RegistryValue value;
        if (!registry.ReadValue("HKLM", "Software\\Tavon", "Log", value) || value.dwordValue != 3) return 1;
        value.dwordValue = 9;
        if (registry.WriteValue("HKLM", "Software\\Tavon", "Log", value)) return 2;
        return 0;
    }, 20);
    EXPECT_TRUE(end.exited) << "an access waited: " << end.Describe();
    EXPECT_EQ(end.code, 0);
    EXPECT_EQ(store_.Content(), "[HKEY_LOCAL_MACHINE\\Software\\Tavon]\nLog=dword:0x3\n");
    const std::vector<std::string> lines = StoreLines();
    ASSERT_EQ(lines.size(), 1u) << Log();
    EXPECT_NE(lines[0].find("registry.txt.lock is a FIFO, not a regular file: nothing is saved in the store"), std::string::npos) << lines[0];
}

TEST_F(RegistryStoreFileTest, AStoreThatCouldNotBeReadForTheMaskIsExplainedAfterTheBanner)
{
    ASSERT_EQ(mkfifo(store_.File().c_str(), 0600), 0);
    const testsupport::ChildEnd end = testsupport::RunInBoundedChild([this] {
        // As at start-up: the mask is read before the log has its file.
        GetDebugLog().SetLogFile("");
        GetDebugLogger().ReloadMask(DebugLogger::DefaultMaskSource());
        GetDebugLog().SetLogFile("C:\\store.log");
        GetDebugLog().WriteStartBanner("Setup.exe", "", "", "Quenlo: to Launch Application.");
        GetDebugLog().WriteEndBanner("Quenlo: Finished File Copying.");
        return GetDebugLogger().GetMask();
    }, 20);
    EXPECT_TRUE(end.exited) << "the mask's read waited: " << end.Describe();
    EXPECT_EQ(end.code, 0);
    const std::string log = Log();
    const std::size_t banner = log.find("| Log Registry Value: 0\n");
    const std::size_t line = log.find("registry store not used as asked: " + store_.File() + " is a FIFO");
    ASSERT_NE(banner, std::string::npos) << log;
    ASSERT_NE(line, std::string::npos) << log;
    EXPECT_LT(banner, line);
    EXPECT_EQ(StoreLines().size(), 1u) << log;
}

TEST_F(RegistryStoreFileTest, AChangeThatWouldPassTheBoundIsNotSavedAndTheStoreStaysReadable)
{
    store_.Write("[HKEY_LOCAL_MACHINE\\Software\\Tavon]\nLog=dword:0x2\n");
    Registry registry;
    RegistryValue value;
    // Written as hexadecimal digits, two for each byte: just past the bound.
    value.type = kRegBinaryHex;
    value.text = std::string(kStoreBound, 'a');
    EXPECT_FALSE(registry.WriteValue("HKLM", "Software\\Tavon", "Blob", value));
    EXPECT_EQ(store_.Content(), "[HKEY_LOCAL_MACHINE\\Software\\Tavon]\nLog=dword:0x2\n");
    EXPECT_EQ(registry.ReadString("HKLM", "Software\\Tavon", "Log"), "2");
    const std::vector<std::string> lines = StoreLines();
    ASSERT_EQ(lines.size(), 1u) << Log();
    EXPECT_NE(lines[0].find(" would make it larger than 16777216 bytes: the change is not saved"), std::string::npos) << lines[0];
    // A change that fits is saved as before.
    value.text = std::string(1000, 'b');
    EXPECT_TRUE(registry.WriteValue("HKLM", "Software\\Tavon", "Blob", value));
    EXPECT_NE(store_.Content().find("Blob=binary:" + std::string(1000, 'b')), std::string::npos);
}

}  // namespace
