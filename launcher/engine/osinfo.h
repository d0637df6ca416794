// The running Windows release, found once per process: an OS code (-1 when unknown), the version,
// the service-pack level and a 64-bit flag, asked through small predicates.
#pragma once

// OS codes.
constexpr int kOsUnknown = -1;
constexpr int kOsWin95 = 0;
constexpr int kOsWin98 = 1;
constexpr int kOsWin98SE = 2;
constexpr int kOsWinME = 3;
constexpr int kOsNT4 = 4;
constexpr int kOsWin2000 = 5;
constexpr int kOsServer2003 = 6;
constexpr int kOsWinXP = 7;
constexpr int kOs64BitReserved = 8;  // never assigned; still counts as 64-bit
constexpr int kOsVista = 9;
constexpr int kOsNT6Server = 10;
constexpr int kOsWin7 = 11;

class OSInfo {
public:
    // Fills itself from the system (initialize).
    OSInfo();

    void initialize();
    int GetOSCode() const { return osCode_; }
    // For what-if checks on a copy.
    void SetOSCode(int code) { osCode_ = code; }
    unsigned GetServicePackMajor() const { return servicePackMajor_; }
    unsigned GetMajorVersion() const { return majorVersion_; }
    unsigned GetMinorVersion() const { return minorVersion_; }

    bool Is9x() const;
    bool IsNT() const;
    bool IsWin2000OrLater() const;
    bool Is64Bit() const;
    // Asks kernel32's IsWow64Process, looked up by name at each call; false when it is missing
    // or fails.
    bool RunsUnderWow64() const;

private:
    int osCode_ = kOsUnknown;
    unsigned servicePackMajor_ = 0;
    unsigned majorVersion_ = 0;
    unsigned minorVersion_ = 0;
    bool is64Bit_ = false;
};

// A copy of the process-wide object, built before the program entry.
OSInfo GetOSInfo();
// Finds the facts again for the process-wide object (tests switch OS-facts profiles).
void RefreshOSInfo();
