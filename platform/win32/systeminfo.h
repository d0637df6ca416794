// Memory, free disk space and the processor's clock for the launcher's system variables.
#pragma once

#include "platform/com/hresult.h"

struct MEMORYSTATUSEX {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    ULONGLONG ullTotalPhys;
    ULONGLONG ullAvailPhys;
    ULONGLONG ullTotalPageFile;
    ULONGLONG ullAvailPageFile;
    ULONGLONG ullTotalVirtual;
    ULONGLONG ullAvailVirtual;
    ULONGLONG ullAvailExtendedVirtual;
};

// This machine's physical memory (dwLength must be the record's size).
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* lpBuffer);
// The volume that holds a Windows-form folder, through the drive table.
BOOL GetDiskFreeSpaceExA(LPCSTR lpDirectoryName, ULARGE_INTEGER* lpFreeBytesAvailableToCaller,
                         ULARGE_INTEGER* lpTotalNumberOfBytes, ULARGE_INTEGER* lpTotalNumberOfFreeBytes);

namespace platform::win32 {

// True while an OS-facts profile file is in use (XPSDRV_PROFILE names a readable file): its facts
// then stand for the machine's own.
bool ProfileFileInUse();

// What the management service reports as the first processor's maximum clock (MHz): the
// profile's "cpumhz" when a profile is in use ("cpumhz=-1": the service cannot be reached, so
// false), else the kernel's cpufreq maximum, else 0.
bool ProcessorMaxClockSpeed(DWORD& megahertz);

}  // namespace platform::win32
