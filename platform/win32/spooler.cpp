/*
 * Answers the two spooler folder queries from the OS-facts profile through Answer, which checks
 * the arguments, reports the size needed and copies the folder with its terminator.
 */
#include "platform/win32/spooler.h"

#include <cstring>
#include <string>

#include "platform/win32/kernel.h"
#include "platform/win32/osprofile.h"

namespace {

constexpr DWORD kErrorInvalidName = 123;

std::string SpoolerFolder(const char* kind)
{
    platform::win32::OsProfile profile = platform::win32::Profile();
    // Platform id 2 is the NT family; any other gets the system folder for both kinds.
    // Architecture 9 is x64, and under WOW64 a 32-bit process gets w32x86.
    if (profile.platformId != 2) return profile.systemFolder;
    bool native64 = profile.architecture == 9 && !profile.wow64;
    return profile.spoolerFolder + "\\" + kind + "\\" + (native64 ? "x64" : "w32x86");
}

BOOL Answer(LPSTR name, LPSTR environment, DWORD level, const char* kind, LPBYTE buffer, DWORD size, LPDWORD needed)
{
    if (name != nullptr && *name != 0) {
        SetLastError(kErrorInvalidName);
        return FALSE;
    }
    if ((environment != nullptr && *environment != 0) || level != 1 || needed == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string folder = SpoolerFolder(kind);
    *needed = static_cast<DWORD>(folder.size() + 1);
    // The size needed is set before this check, so a caller can ask with a null buffer first: a
    // 30-character folder needs 31 bytes, and cbBuf 20 fails with ERROR_INSUFFICIENT_BUFFER.
    if (buffer == nullptr || size < *needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return TRUE;
}

}  // namespace

BOOL GetPrinterDriverDirectoryA(LPSTR pName, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory, DWORD cbBuf,
                                LPDWORD pcbNeeded)
{
    return Answer(pName, pEnvironment, Level, "drivers", pDriverDirectory, cbBuf, pcbNeeded);
}

BOOL GetPrintProcessorDirectoryA(LPSTR pName, LPSTR pEnvironment, DWORD Level, LPBYTE pPrintProcessorInfo,
                                 DWORD cbBuf, LPDWORD pcbNeeded)
{
    return Answer(pName, pEnvironment, Level, "prtprocs", pPrintProcessorInfo, cbBuf, pcbNeeded);
}
