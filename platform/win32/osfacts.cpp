/*
 * Answers the Windows system queries from a copy of the OS-facts profile taken on each call, so a
 * ReloadProfile between calls changes the answers. Folder queries return counts in the
 * folder-query style through CopyPathOut, and name queries use the BOOL-and-size style through
 * CopyNameOut. Module handles come from dlopen with RTLD_NOLOAD, so only libraries already loaded
 * are found, and no handle keeps a reference.
 */
#include "platform/win32/osfacts.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/text/asciicase.h"
#include "platform/text/dbcs.h"
#include "platform/win32/drivetable.h"
#include "platform/win32/osprofile.h"

namespace {

// Only the architecture comes from the profile; page size 4096, one processor and a 64 KB
// granularity are fixed, and every other field is zero.
void FillSystemInfo(SYSTEM_INFO* info)
{
    *info = SYSTEM_INFO{};
    info->wProcessorArchitecture = platform::win32::Profile().architecture;
    info->dwPageSize = 4096;
    info->dwNumberOfProcessors = 1;
    info->dwAllocationGranularity = 65536;
}

BOOL CopyNameOut(const std::string& name, LPSTR buffer, LPDWORD size)
{
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // On any shortfall *size receives the length with its terminator, for example 10 for a
    // 9-character name; on success *size is left as the caller set it.
    if (buffer == nullptr || *size < name.size() + 1) {
        *size = static_cast<DWORD>(name.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return TRUE;
}

}  // namespace

UINT platform::win32::CopyPathOut(const std::string& text, LPSTR buffer, UINT size)
{
    // Example: "C:\Windows" (10 characters) with size 10 returns 11 and copies nothing; with size
    // 11 it copies 11 bytes and returns 10. A null buffer works as a size query.
    if (buffer == nullptr || size < text.size() + 1) return static_cast<UINT>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<UINT>(text.size());
}

BOOL GetVersionExA(OSVERSIONINFOA* info)
{
    using platform::win32::VersionQuery;
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    platform::win32::OsProfile p = platform::win32::Profile();
    DWORD size = info->dwOSVersionInfoSize;
    bool extended = size == sizeof(OSVERSIONINFOEXA);
    // Any size other than 148 or 156 is rejected. A BasicOnly profile rejects only the 156-byte
    // record, and a Fails profile rejects both with its own versionError (87 by default).
    if ((size != sizeof(OSVERSIONINFOA) && !extended) || p.versionQuery == VersionQuery::Fails ||
        (extended && p.versionQuery == VersionQuery::BasicOnly)) {
        SetLastError(p.versionQuery == VersionQuery::Fails ? p.versionError : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->dwMajorVersion = p.major;
    info->dwMinorVersion = p.minor;
    info->dwBuildNumber = p.build;
    info->dwPlatformId = p.platformId;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    // At most 127 characters are copied, so the zeroed last byte always stays as the terminator.
    std::strncpy(info->szCSDVersion, p.csdVersion.c_str(), sizeof info->szCSDVersion - 1);
    if (extended) {
        auto* ex = reinterpret_cast<OSVERSIONINFOEXA*>(info);
        ex->wServicePackMajor = p.servicePackMajor;
        ex->wServicePackMinor = p.servicePackMinor;
        ex->wSuiteMask = 0;
        ex->wProductType = p.productType;
        ex->wReserved = 0;
    }
    return TRUE;
}

void GetSystemInfo(SYSTEM_INFO* lpSystemInfo)
{
    if (lpSystemInfo) FillSystemInfo(lpSystemInfo);
}

void GetNativeSystemInfo(SYSTEM_INFO* lpSystemInfo)
{
    if (lpSystemInfo) FillSystemInfo(lpSystemInfo);
}

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-1)); }

BOOL IsWow64Process(HANDLE hProcess, BOOL* Wow64Process)
{
    // Only the pseudo handle from GetCurrentProcess is accepted; the handles CreateProcessA
    // returns fail here.
    if (Wow64Process == nullptr || hProcess != GetCurrentProcess()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *Wow64Process = platform::win32::Profile().wow64 ? TRUE : FALSE;
    return TRUE;
}

HMODULE GetModuleHandleA(LPCSTR lpModuleName)
{
    if (lpModuleName == nullptr) return reinterpret_cast<HMODULE>(dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD));
    if (HMODULE module = platform::win32::SystemModule(lpModuleName)) return module;
    std::string name(lpModuleName);
    // A name of four characters or fewer keeps its ending, so ".dll" by itself is not turned into
    // ".so".
    if (name.size() > 4 && platform::text::EndsWithNoCase(name, ".dll")) name = name.substr(0, name.size() - 4) + ".so";
    void* handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // A module handle holds no reference, as on Windows.
    dlclose(handle);
    return reinterpret_cast<HMODULE>(handle);
}

UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize)
{
    return platform::win32::CopyPathOut(platform::win32::Profile().windowsFolder, lpBuffer, uSize);
}

UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize)
{
    return platform::win32::CopyPathOut(platform::win32::Profile().systemFolder, lpBuffer, uSize);
}

DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer)
{
    std::string folder = platform::win32::Profile().tempFolder;
    std::string native;
    // The folder is created only when it maps to a native path; a failed creation is ignored and
    // the Windows form is still answered.
    if (platform::win32::MapToNative(folder, native)) {
        std::error_code error;
        std::filesystem::create_directories(native, error);
    }
    // The separator is added only when missing, so a profile value that already ends in "\" is not
    // doubled.
    if (!platform::text::EndsWithAnsiChar(folder, '\\')) folder += '\\';
    return platform::win32::CopyPathOut(folder, lpBuffer, nBufferLength);
}

LCID GetUserDefaultLCID() { return platform::win32::Profile().locale; }
LCID GetSystemDefaultLCID() { return platform::win32::Profile().locale; }
UINT GetACP() { return platform::win32::Profile().codePage; }

BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize) { return CopyNameOut(platform::win32::Profile().computerName, lpBuffer, nSize); }

BOOL GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer) { return CopyNameOut(platform::win32::Profile().userName, lpBuffer, pcbBuffer); }
