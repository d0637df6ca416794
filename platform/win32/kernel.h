// Kernel services the filters call: process heap, last error, process and thread ids, time,
// module paths and library loading, debugger output, environment expansion, file lookup.
#pragma once

#include <string>

#include "platform/com/hresult.h"
#include "platform/win32/interlocked.h"

// Process heap. Blocks are not zeroed unless HEAP_ZERO_MEMORY is given.
constexpr DWORD HEAP_ZERO_MEMORY = 0x8;
HANDLE GetProcessHeap();
void* HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
void* HeapReAlloc(HANDLE hHeap, DWORD dwFlags, void* lpMem, SIZE_T dwBytes);
BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, void* lpMem);

DWORD GetLastError();
void SetLastError(DWORD dwErrCode);

DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();
DWORD GetTickCount();
ULONGLONG GetTickCount64();
void Sleep(DWORD dwMilliseconds);
void GetLocalTime(SYSTEMTIME* lpSystemTime);
void GetSystemTimeAsFileTime(FILETIME* lpFileTime);

// Modules. A module handle names a loaded shared object. A library name ending in ".dll" is
// looked up as the same name ending in ".so"; names with a folder separator (either "\" or "/")
// are paths, others are searched as the dynamic loader does. Libraries load with local symbols,
// so each keeps its own module globals.
HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
BOOL FreeLibrary(HMODULE hLibModule);
using FARPROC = void (*)();
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// Copies the module's full path; answers the characters copied (without terminator), or nSize
// with a truncated, terminated path and ERROR_INSUFFICIENT_BUFFER; 0 on failure.
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

namespace platform::win32 {
// The handle of the shared object (or program) that contains the given address; what a DLL's
// entry routine receives as its instance handle. Null when the address is in no module.
HMODULE ModuleFromAddress(const void* address);
}  // namespace platform::win32

// Debugger output: off by default; with the environment variable named below set, each call
// appends its text to that file.
inline constexpr const char* kDebugOutputVariable = "XPSDRV_DEBUG_OUTPUT";
void OutputDebugStringW(LPCWSTR lpOutputString);
void OutputDebugStringA(LPCSTR lpOutputString);

// Replaces each %NAME% by the variable's value (left as written when not set). Answers the
// characters needed including the terminator; when that exceeds nSize nothing useful is in the
// buffer. 0 on failure.
DWORD ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize);
DWORD ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize);
DWORD GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize);

namespace platform::win32 {
// The value of a Windows environment name: the process environment when set, else the documented
// default (ALLUSERSPROFILE, PROGRAMDATA, APPDATA, LOCALAPPDATA, TEMP, TMP, USERPROFILE, WINDIR,
// SYSTEMROOT, PROGRAMFILES, COMMONPROGRAMFILES under a folder of the user's own). Empty when
// neither exists.
std::string EnvironmentValue(const std::string& name, bool* found = nullptr);
// A Windows-form path as a path of this system: "\" becomes "/".
std::string NativePath(const std::u16string& windowsPath);
std::string NativePath(const std::string& windowsPath);
}  // namespace platform::win32

// File attributes and lookup.
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
DWORD GetFileAttributesW(LPCWSTR lpFileName);

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};
// Finds files matching a pattern ("*" and "?" in the last component). A ".dll" name also
// matches the same name ending in ".so", as the library loader would load it.
HANDLE FindFirstFileW(LPCWSTR lpFileName, WIN32_FIND_DATAW* lpFindFileData);
BOOL FindNextFileW(HANDLE hFindFile, WIN32_FIND_DATAW* lpFindFileData);
BOOL FindClose(HANDLE hFindFile);

// Files. Paths are Windows-form ("\" separators are turned into "/"). Handles are closed with
// CloseHandle.
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_APPEND_DATA = 0x4;  // every write goes to the end of the file, whole
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
struct SECURITY_ATTRIBUTES;
// OPEN_ALWAYS and CREATE_ALWAYS set the last error to ERROR_ALREADY_EXISTS when the file existed
// (and to 0 otherwise), as the system does.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, SECURITY_ATTRIBUTES* lpSecurityAttributes,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, SECURITY_ATTRIBUTES* lpSecurityAttributes,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// Writes all the bytes (retrying short writes); FALSE with the last error set when it cannot.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten, void* lpOverlapped);
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead, void* lpOverlapped);
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh, DWORD dwMoveMethod);
BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, LARGE_INTEGER* lpNewFilePointer, DWORD dwMoveMethod);
BOOL GetFileSizeEx(HANDLE hFile, LARGE_INTEGER* lpFileSize);
constexpr DWORD FILE_TYPE_UNKNOWN = 0;
constexpr DWORD FILE_TYPE_DISK = 1;  // a file (also a directory or a block device)
constexpr DWORD FILE_TYPE_CHAR = 2;  // a character device, such as a terminal or /dev/null
constexpr DWORD FILE_TYPE_PIPE = 3;  // a FIFO or a socket
// What the open handle is, judged on the handle itself; FILE_TYPE_UNKNOWN with the last error set
// for a handle that is not open.
DWORD GetFileType(HANDLE hFile);
BOOL FlushFileBuffers(HANDLE hFile);
BOOL CloseHandle(HANDLE hObject);
BOOL DeleteFileW(LPCWSTR lpFileName);

// Thread impersonation. The token is only remembered per thread (there is no security system
// behind it): SetThreadToken with a null thread pointer sets the calling thread's token, a null
// token reverts to the process's own identity. Other threads cannot be named (a non-null thread
// pointer is ERROR_INVALID_PARAMETER).
BOOL SetThreadToken(HANDLE* thread, HANDLE token);
BOOL RevertToSelf();
namespace platform::win32 {
// The calling thread's impersonation token; null while it is not impersonating.
HANDLE CurrentThreadToken();
}  // namespace platform::win32
