/*
 * Checks the Win32 kernel emulation: environment expansion and defaults for Windows names, debug
 * output sent to a file named by a variable, DLL names loaded as shared objects, process and
 * thread ids with per-thread last error, local time, the process heap, and file handles that
 * append, read, report attributes and delete. Tests that change process-wide environment variables
 * restore or unset them before returning. Temporary files and folders carry the process id, so
 * parallel runs do not collide.
 */
#include <gtest/gtest.h>

#include <objbase.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <sys/stat.h>

#include "tests/support/boundedchild.h"

namespace {

// Converts UTF-8 to the UTF-16 text the W functions take.
std::u16string Wide(const std::string& text) { return platform::text::FromUtf8(text); }

TEST(Environment, ExpandsKnownNamesAndReportsSize)
{
    // The final 1 overwrites any inherited value.
    setenv("XPSDRV_TEST_VALUE", "abc", 1);
    // An inherited value would be expanded and break the expected unexpanded result.
    unsetenv("XPSDRV_TEST_MISSING");
    struct Case {
        const char16_t* source;
        std::u16string expected;
    } cases[] = {
        {u"%XPSDRV_TEST_VALUE%\\x", u"abc\\x"},
        {u"%xpsdrv_test_value%", u"abc"},  // names are case-insensitive, as on Windows
        {u"%XPSDRV_TEST_MISSING%\\%XPSDRV_TEST_VALUE%", u"%XPSDRV_TEST_MISSING%\\abc"},
        {u"100% sure", u"100% sure"},
        {u"%%", u"%%"},
        {u"", u""},
    };
    // Unknown names stay in place with their percent signs. A lone or doubled percent sign is not
    // a name, so the text passes through unchanged.
    for (const Case& c : cases) {
        WCHAR buffer[128];
        DWORD needed = ExpandEnvironmentStringsW(c.source, buffer, 128);
        // The count includes the terminator: "abc\x" is 5 characters, so 6.
        EXPECT_EQ(needed, c.expected.size() + 1) << platform::text::ToUtf8(c.source);
        EXPECT_EQ(std::u16string(buffer), c.expected) << platform::text::ToUtf8(c.source);
    }
    // Three characters cannot hold the 6 needed, so only the returned size is checked, not the
    // buffer.
    WCHAR small[3];
    EXPECT_EQ(ExpandEnvironmentStringsW(u"%XPSDRV_TEST_VALUE%\\x", small, 3), 6u);  // too small: size reported
}

TEST(Environment, WindowsNamesHaveDefaults)
{
    const char* saved = std::getenv("ALLUSERSPROFILE");
    std::string keep = saved ? saved : "";
    // With the variable unset, EnvironmentValue supplies a Windows default and sets found. Only
    // the presence of "ProgramData" is checked.
    unsetenv("ALLUSERSPROFILE");
    bool found = false;
    std::string value = platform::win32::EnvironmentValue("ALLUSERSPROFILE", &found);
    EXPECT_TRUE(found);
    EXPECT_NE(value.find("ProgramData"), std::string::npos);
    setenv("ALLUSERSPROFILE", "/tmp/allusers", 1);
    // The lookup ignores case, so AllUsersProfile finds ALLUSERSPROFILE.
    EXPECT_EQ(platform::win32::EnvironmentValue("AllUsersProfile"), "/tmp/allusers");
    // Restores the earlier value, or its absence, for later tests.
    if (saved) setenv("ALLUSERSPROFILE", keep.c_str(), 1); else unsetenv("ALLUSERSPROFILE");
}

TEST(DebugOutput, GoesToTheConfiguredFileOnly)
{
    auto path = std::filesystem::temp_directory_path() / ("debugout-" + std::to_string(getpid()) + ".txt");
    std::filesystem::remove(path);
    // With the variable unset the output goes nowhere, so "lost" must not appear in the file.
    unsetenv(kDebugOutputVariable);
    OutputDebugStringW(u"lost\n");
    setenv(kDebugOutputVariable, path.c_str(), 1);
    // Wide output is written as UTF-8, so é becomes the two bytes C3 A9 expected below.
    OutputDebugStringW(u"caf\u00e9\n");
    OutputDebugStringA("narrow\n");
    // Unset before reading, so no later output lands in this file.
    unsetenv(kDebugOutputVariable);
    std::ifstream in(path);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // Only the two lines written while the variable was set appear, in call order, with no prefix
    // or newline translation.
    EXPECT_EQ(all, "caf\xc3\xa9\nnarrow\n");
    std::filesystem::remove(path);
}

TEST(Modules, LoadsDllNamesAsSharedObjectsAndFindsPaths)
{
    // The platform library itself is loaded: find its path from an address inside it.
    HMODULE self = platform::win32::ModuleFromAddress(reinterpret_cast<const void*>(&SysAllocString));
    ASSERT_NE(self, nullptr);
    WCHAR path[MAX_PATH];
    // The length excludes the terminator, and 0 would mean failure.
    DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    ASSERT_GT(length, 0u);
    std::string native = platform::text::ToUtf8(path);
    EXPECT_NE(native.find("libxpsplatform.so"), std::string::npos) << native;

    // A ".dll" name of a library is looked up as ".so".
    std::string folder = native.substr(0, native.rfind('/'));
    std::string dllName = folder + "/libxpsplatform.dll";
    // The .dll ending is looked up as .so, so this opens the library found above.
    HMODULE loaded = LoadLibraryW(Wide(dllName).c_str());
    ASSERT_NE(loaded, nullptr);
    // The symbol name is used as given, so a C++ function is found by its mangled name.
    EXPECT_NE(GetProcAddress(loaded, "_Z14SysAllocStringPKDs"), nullptr);
    EXPECT_EQ(GetProcAddress(loaded, "NoSuchExport"), nullptr);
    // A failed lookup sets the last error, read here before any other call can change it.
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    FreeLibrary(loaded);

    // Only a nonzero error is required; the exact code is not fixed.
    EXPECT_EQ(LoadLibraryW(u"/nonexistent/folder/none.dll"), nullptr);
    EXPECT_NE(GetLastError(), 0u);

    WCHAR tiny[4];
    // Truncation gives the full buffer size, 4, sets ERROR_INSUFFICIENT_BUFFER and terminates in
    // the last slot, leaving 3 path characters.
    EXPECT_EQ(GetModuleFileNameW(self, tiny, 4), 4u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(tiny[3], 0);

    // FindFirstFileW sees the library by its Windows name, too.
    WIN32_FIND_DATAW data;
    // A backslash and an upper-case DLL name still find the file, and the real on-disk name is
    // reported.
    HANDLE find = FindFirstFileW(Wide(folder + "\\LIBXPSPLATFORM.DLL").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::u16string(data.cFileName), u"libxpsplatform.so");
    FindClose(find);
    // Nothing matches the wildcard, so no search handle is returned.
    EXPECT_EQ(FindFirstFileW(Wide(folder + "/none*.dll").c_str(), &data), INVALID_HANDLE_VALUE);
}

// Only a regular file is loaded as a library: a FIFO (also one named in its ".dll" form) is
// refused by its status, since the loader's open would wait for a writer for ever. In a child
// that an alarm would end, so a wait fails the test rather than holding it.
TEST(Modules, AFifoIsNoLibraryAndIsNotOpened)
{
    // The process id keeps parallel runs apart, and remove_all clears what an earlier run with the
    // same id left.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("xpsdrv-fifo-library-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Only the .so name is created; the .dll name must reach the same FIFO.
    ASSERT_EQ(mkfifo((folder / "pipe.so").c_str(), 0600), 0);
    const testsupport::ChildEnd end = testsupport::RunInBoundedChild(
        [&] {
            // The child returns 1 if a name loaded, 2 for an unexpected error, and 0 if both names
            // were refused with ERROR_ACCESS_DENIED.
            for (const char* name : {"pipe.so", "pipe.dll"}) {
                if (LoadLibraryW(Wide((folder / name).string()).c_str()) != nullptr) return 1;
                if (GetLastError() != ERROR_ACCESS_DENIED) return 2;
            }
            return 0;
        },
        20);
    // The folder is removed before the assertions, so a failure leaves nothing behind.
    std::filesystem::remove_all(folder);
    // The code only means something once the child has exited; Describe tells how it ended
    // otherwise.
    ASSERT_TRUE(end.exited) << end.Describe();
    EXPECT_EQ(end.code, 0);
}

TEST(Kernel, IdsTimeAndLastErrorPerThread)
{
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
    DWORD mainThread = GetCurrentThreadId();
    DWORD otherThread = 0;
    // This is set on this thread before the worker starts, and the worker must not see it.
    SetLastError(ERROR_FILE_NOT_FOUND);
    DWORD otherError = 1;
    std::thread([&] {
        otherThread = GetCurrentThreadId();
        otherError = GetLastError();
    }).join();
    EXPECT_NE(mainThread, otherThread);
    // A new thread starts with last error 0, and the main thread keeps its own value.
    EXPECT_EQ(otherError, 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    SYSTEMTIME now{};
    GetLocalTime(&now);
    // Only plausibility is checked: a zero-filled or epoch-based result would fail the year bound.
    EXPECT_GE(now.wYear, 2024);
    EXPECT_LT(now.wHour, 24);
    EXPECT_LT(now.wMilliseconds, 1000);
}

TEST(Kernel, ProcessHeap)
{
    HANDLE heap = GetProcessHeap();
    // The zero fill is checked at the last of the 64 bytes.
    auto* block = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 64));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[63], 0);
    block[0] = 7;
    // The block may move when it grows to 4096; the 7 in the first byte must come along.
    block = static_cast<unsigned char*>(HeapReAlloc(heap, 0, block, 4096));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0], 7);
    EXPECT_TRUE(HeapFree(heap, 0, block));
}

}  // namespace

namespace {

TEST(Files, CreateAppendReadAndExistence)
{
    auto path = std::filesystem::temp_directory_path() / ("files-" + std::to_string(getpid()) + ".log");
    std::filesystem::remove(path);
    std::string windowsPath = path.string();

    // Each write goes to the file's end. OPEN_ALWAYS creates the file here, and a new file leaves
    // last error 0.
    HANDLE first = CreateFileA(windowsPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 0u);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(first, "one\r\n", 5, &written, nullptr));
    EXPECT_EQ(written, 5u);

    // A second handle appends behind the first one's line.
    HANDLE second = CreateFileA(windowsPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    // Opening an existing file with OPEN_ALWAYS succeeds and reports ERROR_ALREADY_EXISTS.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(WriteFile(second, "two\r\n", 5, &written, nullptr));
    // The write lands after "two", not at the first handle's earlier offset, because appends
    // always go to the current end.
    EXPECT_TRUE(WriteFile(first, "three\r\n", 7, &written, nullptr));
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));

    HANDLE reader = CreateFileW(Wide(windowsPath).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size{};
    EXPECT_TRUE(GetFileSizeEx(reader, &size));
    // The three writes of 5, 5 and 7 bytes make 17.
    EXPECT_EQ(size.QuadPart, 17);
    char buffer[32] = {};
    DWORD read = 0;
    // The 32-byte buffer exceeds the 17-byte file, so one read returns everything.
    EXPECT_TRUE(ReadFile(reader, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "one\r\ntwo\r\nthree\r\n");
    CloseHandle(reader);

    EXPECT_NE(GetFileAttributesW(Wide(windowsPath).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(DeleteFileW(Wide(windowsPath).c_str()));
    EXPECT_EQ(GetFileAttributesW(Wide(windowsPath).c_str()), INVALID_FILE_ATTRIBUTES);
    // After deletion, OPEN_EXISTING fails and names the missing file.
    EXPECT_EQ(CreateFileA(windowsPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
