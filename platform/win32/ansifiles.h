// The launcher's file services: ANSI Windows-form paths mapped through the drive table at each
// call (see drivetable.h). A file without write bits reads as read-only; there are no short
// names. The filters' wide file services (kernel.h) keep their own path rule.
#pragma once

#include "platform/com/hresult.h"
#include "platform/win32/drivetable.h"
#include "platform/win32/kernel.h"
#include "platform/win32/win32errors.h"

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};

DWORD GetFileAttributesA(LPCSTR lpFileName);
// "*" and "?" in the last component; "." and ".." are reported like any entry (in the order the
// file system gives). A name is reported in its exact ANSI form: a character without one, and a
// "\" in a name of this system, is reported as "?", which no file call takes (WindowsFormOfName).
HANDLE FindFirstFileA(LPCSTR lpFileName, WIN32_FIND_DATAA* lpFindFileData);
BOOL FindNextFileA(HANDLE hFindFile, WIN32_FIND_DATAA* lpFindFileData);

namespace platform::win32 {
// FILETIME (100 ns since 1601) of a time of this system and back.
FILETIME FileTimeFromUnix(long long seconds, long nanoseconds);
void UnixFromFileTime(const FILETIME& time, long long& seconds, long& nanoseconds);
// The attributes of a file of this system from its status; INVALID_FILE_ATTRIBUTES (and the last
// error) when it does not exist.
DWORD NativeAttributes(const std::string& nativePath);
}  // namespace platform::win32
