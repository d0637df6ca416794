/*
 * Reads the Windows version once and classifies it as one of the OS codes. It keeps the major and
 * minor numbers, the NT service pack and whether the processor is x64. The constructor runs
 * initialize. One process-wide instance is built during static initialization and handed out as
 * copies under a mutex. RefreshOSInfo builds a new instance outside the lock and swaps it in under
 * the lock, so a reader gets either the old value or the new one whole.
 */
#include "osinfo.h"

#include <mutex>

#include "debuglog.h"
#include "platform/win32/osfacts.h"

namespace {

const char* const kOsInfoSource = ".\\OSInfo";

using IsWow64ProcessFunction = BOOL (*)(HANDLE, BOOL*);

}  // namespace

OSInfo::OSInfo() { initialize(); }

void OSInfo::initialize()
{
    constexpr const char* kFunction = "OSInfo::initialize";
    OSVERSIONINFOEXA info{};
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    // The extended structure is tried first. A system that rejects its size is asked again with
    // the basic size, which leaves the service pack and product type fields zeroed.
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) {
        info = OSVERSIONINFOEXA{};
        info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) {
            LogRecord(__LINE__, kOsInfoSource, kFunction, kLogError, "Unable to get the OS Version info with error code: %d, error",
                      GetLastError());
            // This returns before any field is set, so the object keeps the values it was
            // constructed with.
            return;
        }
    }
    majorVersion_ = info.dwMajorVersion;
    minorVersion_ = info.dwMinorVersion;

    if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        servicePackMajor_ = info.wServicePackMajor;
        SYSTEM_INFO system{};
        GetSystemInfo(&system);
        // Only majors 5 and 6 record the processor architecture in is64Bit_.
        bool amd64 = system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
        bool workstation = info.wProductType == VER_NT_WORKSTATION;
        switch (majorVersion_) {
        case 4:
            osCode_ = kOsNT4;
            break;
        case 5:
            if (minorVersion_ == 0) osCode_ = kOsWin2000;
            else if (minorVersion_ == 1) osCode_ = kOsWinXP;
            else if (minorVersion_ == 2) osCode_ = workstation && amd64 ? kOsWinXP : kOsServer2003;
            is64Bit_ = amd64;
            break;
        case 6:
            // For major 6, any product that is not a workstation is classified as NT6Server,
            // whatever its minor version.
            if (!workstation) osCode_ = kOsNT6Server;
            else if (minorVersion_ == 0) osCode_ = kOsVista;
            else if (minorVersion_ == 1) osCode_ = kOsWin7;
            is64Bit_ = amd64;
            break;
        default:
            LogRecord(__LINE__, kOsInfoSource, kFunction, kLogError, "invalid NT version (major: %d, minor: %d", majorVersion_, minorVersion_);
            break;
        }
        return;
    }

    if (majorVersion_ == 4) {
        if (minorVersion_ == 0) {
            osCode_ = kOsWin95;
        } else if (minorVersion_ == 10) {
            // Version 4.10 with the service pack text "A" (in any case) is 98 SE; other 4.10
            // versions are 98.
            osCode_ = CompareStringsNoCase(info.szCSDVersion, "A") == 0 ? kOsWin98SE : kOsWin98;
        } else if (minorVersion_ == 90) {
            osCode_ = kOsWinME;
        }
    } else {
        LogRecord(__LINE__, kOsInfoSource, kFunction, kLogError, "Invalid 9X version (major: %d, minor: %d)", majorVersion_, minorVersion_);
    }
    LogRecord(__LINE__, kOsInfoSource, kFunction, kLogDetail, "OS is %d and 64-Bit is %d", osCode_, is64Bit_ ? 1 : 0);
}

bool OSInfo::Is9x() const { return osCode_ >= kOsWin95 && osCode_ <= kOsWinME; }

// These range tests depend on the order of the OS code constants. kOsWin95 to kOsWinME are 9x, and
// kOsNT4 to kOsWin7 are NT, with kOs64BitReserved excluded by name.
bool OSInfo::IsNT() const { return osCode_ >= kOsNT4 && osCode_ <= kOsWin7 && osCode_ != kOs64BitReserved; }

bool OSInfo::IsWin2000OrLater() const { return osCode_ >= kOsWin2000 && osCode_ <= kOsWin7 && osCode_ != kOs64BitReserved; }

// This is true for the reserved code as well as for an x64 processor found on 5.x or 6.x.
bool OSInfo::Is64Bit() const { return osCode_ == kOs64BitReserved || is64Bit_; }

bool OSInfo::RunsUnderWow64() const
{
    // The function is looked up at run time, so a kernel32 without IsWow64Process answers false
    // instead of stopping the program from loading. A failing call also answers false.
    auto isWow64 = reinterpret_cast<IsWow64ProcessFunction>(GetProcAddress(GetModuleHandleA("kernel32"), "IsWow64Process"));
    if (isWow64 == nullptr) return false;
    BOOL wow64 = FALSE;
    if (!isWow64(GetCurrentProcess(), &wow64)) return false;
    return wow64 != FALSE;
}

namespace {
std::mutex gProcessLock;

// Built before the program entry, after the debug log it may write to.
OSInfo& ProcessOSInfo()
{
    // A function-local static is built on first use; the initializer below makes that first use
    // happen during static initialization.
    static OSInfo info;
    return info;
}
[[maybe_unused]] const bool kProcessedAtStart = (ProcessOSInfo(), true);
}  // namespace

OSInfo GetOSInfo()
{
    std::lock_guard<std::mutex> hold(gProcessLock);
    // The caller gets a copy taken under the lock, so its snapshot stays unchanged while
    // RefreshOSInfo replaces the shared instance.
    return ProcessOSInfo();
}

void RefreshOSInfo()
{
    // The fresh instance is built before locking, so the version queries and log writes run
    // outside the lock and only the assignment is guarded.
    OSInfo fresh;
    std::lock_guard<std::mutex> hold(gProcessLock);
    ProcessOSInfo() = fresh;
}
