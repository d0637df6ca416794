/*
 * Answers the memory, disk-space and clock queries from the running system (sysconf, statvfs, the
 * kernel's cpufreq), except the clock, which comes from the OS-facts profile while a profile file
 * is in use.
 */
#include "platform/win32/systeminfo.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/win32/drivetable.h"
#include "platform/win32/kernel.h"
#include "platform/win32/osprofile.h"

namespace {
// The profile's cpumhz=-1 as a DWORD.
constexpr DWORD kServiceUnreachable = 0xFFFFFFFF;
}  // namespace

bool platform::win32::ProfileFileInUse()
{
    const char* file = std::getenv(kProfileVariable);
    // A variable that names a missing or unreadable file leaves the machine's own facts in use.
    return file != nullptr && *file != 0 && std::ifstream(file).good();
}

bool platform::win32::ProcessorMaxClockSpeed(DWORD& megahertz)
{
    megahertz = 0;
    if (ProfileFileInUse()) {
        DWORD profiled = Profile().cpuMhz;
        if (profiled == kServiceUnreachable) return false;
        megahertz = profiled;
        return true;
    }
    std::ifstream in("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    unsigned long long kilohertz = 0;
    // The kernel gives kilohertz: 3600000 becomes 3600 MHz. A missing or unreadable file leaves 0
    // and still answers true.
    if (in >> kilohertz) megahertz = static_cast<DWORD>(kilohertz / 1000);
    return true;
}

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* lpBuffer)
{
    if (lpBuffer == nullptr || lpBuffer->dwLength != sizeof(MEMORYSTATUSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Page counts times the page size give the byte totals; the record is cleared first, so the
    // page-file and virtual fields answer 0.
    long pages = sysconf(_SC_PHYS_PAGES);
    long available = sysconf(_SC_AVPHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    *lpBuffer = MEMORYSTATUSEX{};
    lpBuffer->dwLength = sizeof(MEMORYSTATUSEX);
    lpBuffer->ullTotalPhys = static_cast<ULONGLONG>(pages) * static_cast<ULONGLONG>(pageSize);
    lpBuffer->ullAvailPhys = available > 0 ? static_cast<ULONGLONG>(available) * static_cast<ULONGLONG>(pageSize) : 0;
    // Percent of memory in use: 16 GiB total with 4 GiB available gives 100 - 25 = 75.
    lpBuffer->dwMemoryLoad = static_cast<DWORD>(100 - (lpBuffer->ullAvailPhys * 100) / lpBuffer->ullTotalPhys);
    return TRUE;
}

BOOL GetDiskFreeSpaceExA(LPCSTR lpDirectoryName, ULARGE_INTEGER* lpFreeBytesAvailableToCaller,
                         ULARGE_INTEGER* lpTotalNumberOfBytes, ULARGE_INTEGER* lpTotalNumberOfFreeBytes)
{
    // A null folder means the current one, mapped through the drive table like any other.
    std::string folder = lpDirectoryName ? lpDirectoryName : platform::win32::CurrentFolder();
    std::string native;
    if (!platform::win32::MapToNative(folder, native)) return FALSE;
    struct statvfs volume {};
    if (statvfs(native.c_str(), &volume) != 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // Counts are in fragment-size units; a zero fragment size falls back to the block size.
    ULONGLONG unit = volume.f_frsize ? volume.f_frsize : volume.f_bsize;
    if (lpFreeBytesAvailableToCaller) lpFreeBytesAvailableToCaller->QuadPart = unit * volume.f_bavail;
    if (lpTotalNumberOfBytes) lpTotalNumberOfBytes->QuadPart = unit * volume.f_blocks;
    if (lpTotalNumberOfFreeBytes) lpTotalNumberOfFreeBytes->QuadPart = unit * volume.f_bfree;
    return TRUE;
}
