// Facts about the running Windows, answered from the OS-facts profile (osprofile.h): the version
// query, the processor, WOW64, the Windows and system folders, locale, code page, computer and
// user names. "kernel32" is a module of the layer whose exports (IsWow64Process,
// GetNativeSystemInfo) can be looked up by name, as Windows code does for optional functions.
#pragma once

#include "platform/com/hresult.h"
#include "platform/win32/kernel.h"
#include "platform/win32/systemmodules.h"

constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr BYTE VER_NT_WORKSTATION = 1;
constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
constexpr BYTE VER_NT_SERVER = 3;
constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_IA64 = 6;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
struct OSVERSIONINFOEXA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOA) == 148 && sizeof(OSVERSIONINFOEXA) == 156);

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    void* lpMinimumApplicationAddress;
    void* lpMaximumApplicationAddress;
    ULONG_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};

// dwOSVersionInfoSize selects the record: 148 the basic one, 156 the extended one. The profile
// can make the extended query fail ("versionquery=basic") or both ("versionquery=fail").
BOOL GetVersionExA(OSVERSIONINFOA* lpVersionInformation);
// The processor architecture is the profile's.
void GetSystemInfo(SYSTEM_INFO* lpSystemInfo);
void GetNativeSystemInfo(SYSTEM_INFO* lpSystemInfo);
HANDLE GetCurrentProcess();
// TRUE with the profile's WOW64 fact for the current process.
BOOL IsWow64Process(HANDLE hProcess, BOOL* Wow64Process);
// "kernel32" (with or without ".dll") answers the layer's own module; other names a loaded
// library or null.
HMODULE GetModuleHandleA(LPCSTR lpModuleName);

UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize);
UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize);
// The temporary folder with a trailing "\" (created when missing).
DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer);
LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();
UINT GetACP();
BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize);
BOOL GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer);

namespace platform::win32 {
// Copies a text into a caller's buffer as the system's folder queries do: the characters copied,
// or the size needed with the terminator when it does not fit.
UINT CopyPathOut(const std::string& text, LPSTR buffer, UINT size);
}  // namespace platform::win32
