/*
 * Implements path-based Win32 file calls, temporary names and system-folder lookup on POSIX. Each
 * path call checks the ANSI name through Map, which converts it with MapToNative. It then runs
 * stat, chmod, mkdir, rmdir or unlink and turns any failure into a Win32 code set by SetLastError.
 * MissingError reports a missing file as ERROR_PATH_NOT_FOUND when its folder is missing too.
 * GetTempFileNameA shares one random generator across calls under a mutex.
 */
#include "platform/win32/filemanip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>

#include "platform/text/dbcs.h"
#include "platform/win32/osfacts.h"
#include "platform/win32/osprofile.h"

namespace {

// A null path fails with ERROR_INVALID_PARAMETER before mapping; otherwise MapToNative's result is
// returned as is.
bool Map(LPCSTR path, std::string& native)
{
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return platform::win32::MapToNative(path, native);
}

BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

BOOL FailErrno() { return Fail(platform::win32::Win32ErrorFromErrno(errno)); }

// A missing file whose folder is missing too is a missing path, as Windows reports it.
DWORD MissingError(const std::string& native)
{
    // For /a/b/c.txt, an existing /a/b gives ERROR_FILE_NOT_FOUND and a missing one
    // ERROR_PATH_NOT_FOUND.
    std::string parent = std::filesystem::path(native).parent_path().string();
    struct stat info {};
    return stat(parent.c_str(), &info) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

}  // namespace

BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes)
{
    std::string native;
    if (!Map(lpFileName, native)) return FALSE;
    struct stat info {};
    if (stat(native.c_str(), &info) != 0) return Fail(MissingError(native));
    // Only the read-only attribute is honoured: setting it clears all three write bits (0664
    // becomes 0444), while clearing it adds just owner write (0444 becomes 0644).
    mode_t mode = info.st_mode & 07777;
    if (dwFileAttributes & FILE_ATTRIBUTE_READONLY) mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else mode |= S_IWUSR;
    if (chmod(native.c_str(), mode) != 0) return FailErrno();
    return TRUE;
}

BOOL GetFileAttributesExA(LPCSTR lpFileName, GET_FILEEX_INFO_LEVELS, LPVOID lpFileInformation)
{
    std::string native;
    // The buffer is checked before the name, so a null buffer reports ERROR_INVALID_PARAMETER
    // whatever the name; the info level is never examined.
    if (lpFileInformation == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (!Map(lpFileName, native)) return FALSE;
    struct stat info {};
    if (stat(native.c_str(), &info) != 0) return Fail(errno == ENOENT ? MissingError(native) : platform::win32::Win32ErrorFromErrno(errno));
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(lpFileInformation);
    data->dwFileAttributes = platform::win32::NativeAttributes(native);
    // The creation time comes from st_ctim, the last status change.
    data->ftCreationTime = platform::win32::FileTimeFromUnix(info.st_ctim.tv_sec, info.st_ctim.tv_nsec);
    data->ftLastAccessTime = platform::win32::FileTimeFromUnix(info.st_atim.tv_sec, info.st_atim.tv_nsec);
    data->ftLastWriteTime = platform::win32::FileTimeFromUnix(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    // Split into two DWORDs: 0x140000000 bytes gives high 1, low 0x40000000.
    auto size = static_cast<ULONGLONG>(info.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
    return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b)
{
    // Each FILETIME is joined into one unsigned 64-bit count so the halves compare together.
    ULONGLONG x = (static_cast<ULONGLONG>(a->dwHighDateTime) << 32) | a->dwLowDateTime;
    ULONGLONG y = (static_cast<ULONGLONG>(b->dwHighDateTime) << 32) | b->dwLowDateTime;
    return x < y ? -1 : (x > y ? 1 : 0);
}

BOOL CreateDirectoryA(LPCSTR lpPathName, SECURITY_ATTRIBUTES*)
{
    std::string native;
    if (!Map(lpPathName, native)) return FALSE;
    // ENOENT here means a folder above is missing, hence ERROR_PATH_NOT_FOUND; mode 0777 is
    // narrowed by the umask.
    if (mkdir(native.c_str(), 0777) != 0) return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : platform::win32::Win32ErrorFromErrno(errno));
    platform::win32::NoteEntryAdded(native);
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR lpPathName)
{
    std::string native;
    if (!Map(lpPathName, native)) return FALSE;
    if (rmdir(native.c_str()) != 0) return Fail(errno == ENOENT ? MissingError(native) : platform::win32::Win32ErrorFromErrno(errno));
    return TRUE;
}

BOOL DeleteFileA(LPCSTR lpFileName)
{
    std::string native;
    if (!Map(lpFileName, native)) return FALSE;
    struct stat info {};
    // lstat examines a symbolic link itself, so a link to a directory passes the directory test.
    if (lstat(native.c_str(), &info) != 0) return Fail(MissingError(native));
    if (S_ISDIR(info.st_mode) || platform::win32::IsLocked(native) ||
        (platform::win32::NativeAttributes(native) & FILE_ATTRIBUTE_READONLY))
        return Fail(ERROR_ACCESS_DENIED);
    if (unlink(native.c_str()) != 0) return FailErrno();
    return TRUE;
}

BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) { return MoveFileExA(lpExistingFileName, lpNewFileName, 0); }

UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName)
{
    if (lpPathName == nullptr || lpTempFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string folder(lpPathName);
    // A separator is appended unless the folder is empty or already ends in one; the test goes by
    // character, not by last byte.
    if (!folder.empty() && !platform::text::EndsWithAnsiChar(folder, '\\') && !platform::text::EndsWithAnsiChar(folder, '/')) folder += '\\';
    std::string prefix = lpPrefixString ? std::string(lpPrefixString).substr(0, 3) : std::string();
    static std::mt19937 random{std::random_device{}()};
    static std::mutex lock;
    auto nameFor = [&](UINT number) {
        char hex[8];
        // The low 16 bits in uppercase hex: folder C:\T\, prefix abc and number 0x1A2B give
        // C:\T\abc1A2B.tmp.
        std::snprintf(hex, sizeof hex, "%X", number & 0xFFFF);
        return folder + prefix + hex + ".tmp";
    };
    auto store = [&](const std::string& name) {
        // Names of MAX_PATH characters or more are refused, leaving room for the terminating null
        // copied with them.
        if (name.size() >= MAX_PATH) return false;
        std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
        return true;
    };
    // A caller-given number only builds the name: nothing is created, the folder is unchecked, and
    // the low 16 bits return, 0x12345 giving 0x2345.
    if (uUnique != 0) {
        if (!store(nameFor(uUnique))) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        return uUnique & 0xFFFF;
    }
    std::string nativeFolder;
    if (!platform::win32::MapToNative(folder, nativeFolder)) return 0;
    struct stat info {};
    if (stat(nativeFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return 0;
    }
    UINT start = 0;
    {
        std::lock_guard<std::mutex> hold(lock);
        start = static_cast<UINT>(random() & 0xFFFF);
    }
    for (UINT i = 0; i < 0x10000; ++i) {
        // Stays in 1..0xFFFF, never 0, since 0 signals failure: start 0xFFFE gives 0xFFFF, then 1,
        // 2 and on.
        UINT number = (start + i) % 0xFFFF + 1;
        std::string name = nameFor(number);
        std::string native;
        if (!platform::win32::MapToNative(name, native)) return 0;
        // O_EXCL claims the name in one step, so two callers cannot both get it; the empty file
        // stays after close.
        int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            if (!store(name)) {
                unlink(native.c_str());
                SetLastError(ERROR_BUFFER_OVERFLOW);
                return 0;
            }
            return number;
        }
        // Only a taken name moves on to the next number; any other failure ends the search.
        if (errno != EEXIST) {
            SetLastError(platform::win32::Win32ErrorFromErrno(errno));
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

DWORD GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath, DWORD cchBuffer)
{
    std::string native;
    if (!Map(lpszLongPath, native)) return 0;
    struct stat info {};
    if (stat(native.c_str(), &info) != 0) {
        SetLastError(MissingError(native));
        return 0;
    }
    return platform::win32::CopyPathOut(lpszLongPath, lpszShortPath, cchBuffer);
}

std::string platform::win32::SystemFolder(int code)
{
    OsProfile profile = Profile();
    std::string folder;
    switch (code) {
    case 22: {
        char buffer[MAX_PATH];
        DWORD length = GetTempPathA(sizeof buffer, buffer);
        // GetTempPathA's answer is used only when it fits the buffer; zero or too long falls back
        // to the profile's temp folder.
        folder = length > 0 && length < sizeof buffer ? std::string(buffer, length) : profile.tempFolder;
        break;
    }
    case 23:
        folder = profile.windowsFolder;
        break;
    case 19:
        folder = profile.systemFolder;
        break;
    default:
        return {};
    }
    // By character: the last byte of a double-byte character may be "\\".
    folder.resize(platform::text::LengthWithoutTrailingAnsiChar(folder, '\\', 3));
    return folder;
}
