// Facts about the running Windows that this system does not have: version, product type,
// processor architecture, WOW64, folders, locale, names. They come from a profile file named by
// XPSDRV_PROFILE ("key=value" lines, "#" or ";" comments, unknown keys ignored, a value in double quotes keeps
// its blanks) over documented
// defaults: Windows 7 workstation SP1 (6.1.7601), 64-bit, a 32-bit process under WOW64, en_US
// (1033), code page 1252.
#pragma once

#include <string>

#include "platform/com/hresult.h"

namespace platform::win32 {

inline constexpr const char* kProfileVariable = "XPSDRV_PROFILE";

// How the version query behaves: both records answer, only the basic record answers, or both
// fail with versionError.
enum class VersionQuery { Extended, BasicOnly, Fails };

struct OsProfile {
    DWORD platformId = 2;  // 2 the NT family, 1 the Windows 9x family
    DWORD major = 6;
    DWORD minor = 1;
    DWORD build = 7601;
    std::string csdVersion = "Service Pack 1";  // service-pack text ("A" on Windows 98 SE)
    WORD servicePackMajor = 1;
    WORD servicePackMinor = 0;
    BYTE productType = 1;  // 1 workstation, 2 domain controller, 3 server
    WORD architecture = 9;  // 0 x86, 6 IA64, 9 AMD64
    bool wow64 = true;      // the process is a 32-bit process on 64-bit Windows
    bool wow64Function = true;  // kernel32 exports IsWow64Process (not before XP SP2)
    VersionQuery versionQuery = VersionQuery::Extended;
    DWORD versionError = 87;
    // Windows-form folders, mapped through the drive table like any other path.
    std::string windowsFolder = "C:\\Windows";
    std::string systemFolder = "C:\\Windows\\system32";
    std::string spoolerFolder = "C:\\Windows\\system32\\spool";
    std::string tempFolder;       // default: the user profile folder + "\AppData\Local\Temp"
    std::string profilesFolder = "C:\\Users";
    std::string documentsFolder;  // default: the user profile folder + "\Documents"
    std::string programFilesFolder = "C:\\Program Files (x86)";
    DWORD locale = 1033;
    UINT codePage = 1252;
    std::string computerName = "QUENLO-PC";
    std::string userName;  // default: the login name, else "User"
    DWORD cpuMhz = 2400;

    std::string UserProfileFolder() const { return profilesFolder + "\\" + userName; }
};

// The profile, read on first use.
OsProfile Profile();
UINT ProfileCodePage();
// Reads the profile again (tests switch XPSDRV_PROFILE between cases).
void ReloadProfile();

}  // namespace platform::win32
