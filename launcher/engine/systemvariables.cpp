/*
 * Turns named facts of the running system (folders, language, code page, OS architecture, names,
 * processor clock, memory, free disk space, date) into text and substitutes them for "$NAME$"
 * pairs. GetSystemVariable searches the folder table first and then a chain of names, all compared
 * without case. ExpandSystemVariables records every '$' position in the original text and hands
 * them to ExpandSystemVariablesAt with GetSystemVariable as the resolver. The processor clock and
 * memory size are kept in atomics shared by all callers, with -1 meaning "not yet known", until
 * ForgetCachedSystemFacts resets them.
 */
#include "systemvariables.h"

#include <atomic>

#include "debuglog.h"
#include "languagetable.h"
#include "localename.h"
#include "nlsfile.h"
#include "osinfo.h"
#include "platform/win32/locale.h"
#include "platform/win32/osfacts.h"
#include "platform/win32/systeminfo.h"
#include "registry.h"
#include "sourceroot.h"
#include "systempath.h"

namespace {

// GetCpuMHz leaves this at -1 when the clock query fails, so the next call asks again;
// GetTotalMemoryMB instead stores 0 on a failed status call, and that 0 is returned from then on.
std::atomic<int> gCpuMHz{-1};
std::atomic<int> gMemoryMB{-1};

constexpr DWORD kComputerNameRoom = 16;  // 15 characters and the terminator
constexpr DWORD kUserNameRoom = 257;

CStdStr Number(long long value)
{
    CStdStr text;
    // %I64d is the Microsoft format for a 64-bit signed value, so 2048 becomes "2048" and -1
    // becomes "-1".
    text.Format("%I64d", value);
    return text;
}

CStdStr Folder(int code, bool allUsers = false) { return SystemPath(code, allUsers).GetDirectory(); }

CStdStr ComputerName()
{
    char buffer[kComputerNameRoom] = {};
    DWORD size = kComputerNameRoom;
    // A failed call, such as a name that does not fit the buffer, gives an empty value.
    if (!GetComputerNameA(buffer, &size)) return CStdStr();
    CStdStr name(buffer);
    // Lowered, so a computer named "BUILDPC" yields "buildpc".
    return name.MakeLower();
}

CStdStr UserName()
{
    char buffer[kUserNameRoom] = {};
    DWORD size = kUserNameRoom;
    // Empty when the name cannot be read.
    return GetUserNameA(buffer, &size) ? CStdStr(buffer) : CStdStr();
}

// Case-insensitive, so "language" matches "LANGUAGE".
bool Is(const CStdStr& name, const char* variable) { return name.CompareNoCase(variable) == 0; }

// Variables that name a folder, by the path code behind them.
struct FolderVariable {
    const char* name;
    int code;
    bool allUsers;
};
constexpr FolderVariable kFolderVariables[] = {
    {"CD_ROOT_DIR", kPathMediaRoot, false},
    {"CURRENT_DIR", kPathCurrent, false},
    {"COMMONFILES_DIR", kPathCommonFiles, false},
    {"DRIVER_DIR", kPathPrinterDriver, false},
    {"DRIVER_MULTI_OS_DIR", kPathPrinterDriverMultiOs, false},
    {"PROGRAMFILES_DIR", kPathProgramFiles, false},
    {"CURRENTUSER_DOCUMENTS_DIR", kPathDocuments, false},
    {"SENDTO_DIR", kPathSendTo, false},
    {"CURRENTUSER_DESKTOP_DIR", kPathDesktop, false},
    {"ALLUSERS_DESKTOP_DIR", kPathDesktop, true},
    {"ALLUSERS_PROFILE_DIR", kPathAllUsersProfile, false},
    {"SYSTEM_DIR", kPathSystem, false},
    {"SYSTEMFONTS_DIR", kPathFonts, false},
    {"TEMP_DIR", kPathTemp, false},
    {"WINDOWS_DIR", kPathWindows, false},
    {"WINDOWS_DRIVE", kPathWindowsDrive, false},
    {"COMMONAPPDATA_DIR", kPathCommonAppData, false},
};

}  // namespace

// The first match returns; a name found in neither the table nor the chain gives an empty text,
// which ExpandSystemVariables turns into removal of the pair.
CStdStr GetSystemVariable(const CStdStr& name)
{
    for (const FolderVariable& v : kFolderVariables)
        if (Is(name, v.name)) return Folder(v.code, v.allUsers);
    // The full path, not just the directory as for the table's folders.
    if (Is(name, "DRIVER_CAB")) return SystemPath(kPathDriverCab).GetPath();
    if (Is(name, "GUESSED_ROOT_DIR")) return FindSourceRoot("", "");
    if (Is(name, "LANGUAGE")) return NlsFile::GetLanguage();
    // CODEPAGE follows the product's language file, while OS_CODEPAGE follows the user's locale.
    if (Is(name, "CODEPAGE")) return LanguageTable::GetInfo(NlsFile::GetLanguage(), LanguageTable::CodePage);
    if (Is(name, "OS_LANG") || Is(name, "OS_ISOLANG")) return GetUserLocaleName();
    if (Is(name, "OS_CODEPAGE")) return LanguageTable::GetInfo(GetUserLocaleName(), LanguageTable::CodePage);
    if (Is(name, "OS_ARCH")) {
        // Any 64-bit Windows, whether this process runs under WOW64 or natively.
        OSInfo os;
        // || binds tighter than ?:, so "x64" results when either test holds and "x86" only when
        // both fail.
        return os.Is64Bit() || os.RunsUnderWow64() ? "x64" : "x86";
    }
    // "TRUE" only for the exact NT4 code; every other OS code gives "FALSE".
    if (Is(name, "IS_OS_NT")) return OSInfo().GetOSCode() == kOsNT4 ? "TRUE" : "FALSE";
    if (Is(name, "COMPUTER_NAME")) return ComputerName();
    if (Is(name, "HEX_LANG")) {
        CStdStr text;
        // Hex without padding: a language id of 1033 becomes "0x409".
        text.Format("0x%x", static_cast<unsigned>(GetUserDefaultLangID()));
        return text;
    }
    // Unlisted ids give "0".
    if (Is(name, "BDX_LANG_CODE")) return Number(MakerLanguageCode(GetUserDefaultLangID()));
    if (Is(name, "USERNAME")) return UserName();
    if (Is(name, "SYSTEM_CPU")) return Number(GetCpuMHz());
    if (Is(name, "SYSTEM_MEMORY")) return Number(GetTotalMemoryMB());
    // Free space on the volume of the Windows drive's directory.
    if (Is(name, "SYSTEM_SPACE")) return Number(GetFreeDiskSpaceMB(Folder(kPathWindowsDrive)));
    // Eight digits, month then day then four-digit year, with no separators.
    if (Is(name, "CURRENT_DATE")) return FormatTimeStamp("%m%d%Y");
    return CStdStr();
}

// Example: "a$X$b$c" with dollars {1,3,5} appends "a", then the value of "X", moves position to 4,
// stops because 2 + 1 is not below 3, and appends "b$c". The positions must be ascending and lie
// within the text.
CStdStr ExpandSystemVariablesAt(const CStdStr& text, const std::vector<std::size_t>& dollars,
                                const std::function<CStdStr(const CStdStr&)>& variable)
{
    // Pairs are taken in order and the scan goes on after a pair's closing sign, so the signs
    // pair up as they come; a last one without a partner stays.
    CStdStr result;
    std::size_t position = 0;
    for (std::size_t pair = 0; pair + 1 < dollars.size(); pair += 2) {
        std::size_t open = dollars[pair], close = dollars[pair + 1];
        result.append(text, position, open - position);
        // Adjacent signs "$$" give an empty name, which is passed to the resolver like any other.
        result += variable(text.substr(open + 1, close - open - 1));
        position = close + 1;
    }
    // Whatever follows the last pair, including an unpaired final sign.
    result.append(text, position, CStdStr::npos);
    return result;
}

CStdStr ExpandSystemVariables(const CStdStr& text)
{
    std::vector<std::size_t> dollars;
    // Searching again from at + 1 records adjacent signs separately: "$$" gives positions 0 and 1.
    for (std::size_t at = text.find('$'); at != CStdStr::npos; at = text.find('$', at + 1)) dollars.push_back(at);
    // Positions come only from the original text, so a value containing '$' is never taken as a
    // pair end.
    return ExpandSystemVariablesAt(text, dollars, GetSystemVariable);
}

int MakerLanguageCode(DWORD languageId)
{
    struct Entry {
        int code;
        std::initializer_list<DWORD> ids;
    };
    static const Entry kCodes[] = {
        {1, {0x040c, 0x080c, 0x0c0c, 0x100c, 0x140c}}, {2, {0x0407, 0x0807, 0x0c07, 0x1007, 0x1407}},
        {3, {0x0410, 0x0810}}, {5, {0x0406}}, {6, {0x0414}}, {7, {0x0413, 0x0813}}, {8, {0x041d, 0x081d}},
        {9, {0x040b}}, {10, {0x0816}}, {12, {0x0411}}, {13, {0x0804, 0x1004}}, {14, {0x0404, 0x0c04}},
        {15, {0x0405}}, {16, {0x0408}}, {17, {0x040e}}, {18, {0x040f}}, {19, {0x0412, 0x0812}}, {20, {0x0415}},
        {21, {0x0416}}, {22, {0x0419}}, {23, {0x041b}}, {24, {0x041f}}, {25, {0x042a}}, {26, {0x0422}},
        {27, {0x041e}}, {29, {0x0424}}, {30, {0x081a}}, {31, {0x0c1a}}, {32, {0x0418}}, {33, {0x0427}},
        {34, {0x0426}}, {35, {0x0421}}, {36, {0x0438}}, {37, {0x0425}}, {38, {0x041a}}, {39, {0x0403}},
        {40, {0x0402}}, {41, {0x0423}}, {42, {0x042d}}, {43, {0x041c}}, {44, {0x0436}}, {45, {0x0814}},
        {46, {0x040d}},
    };
    // The twenty Spanish variants, 0x040a to 0x500a.
    if ((languageId & 0x3FF) == 0x0a && languageId >= 0x040a && languageId <= 0x500a) return 28;
    // The first entry listing the id wins; the search is linear over all entries.
    for (const Entry& entry : kCodes)
        for (DWORD id : entry.ids)
            if (id == languageId) return entry.code;
    // Ids in neither the Spanish range nor the table give 0.
    return 0;
}

int GetCpuMHz()
{
    int cached = gCpuMHz.load();
    if (cached != -1) return cached;
    DWORD megahertz = 0;
    // Returns -1 without caching, so a later call retries the query.
    if (!platform::win32::ProcessorMaxClockSpeed(megahertz)) return -1;
    int value = static_cast<int>(megahertz);
    // A reported clock of 0 falls back to the registry's "~MHz" value for the first processor.
    if (value == 0) {
        Registry registry;
        RegistryValue speed;
        // Only a DWORD value is used; any other type or a failed read leaves 0, and that 0 is
        // cached.
        if (registry.ReadValue("HKLM", "Hardware\\Description\\System\\CentralProcessor\\0", "~MHz", speed) &&
            speed.type == kRegDword)
            value = static_cast<int>(speed.dwordValue);
    }
    // Concurrent first calls may each query; the last store wins, and all of them hold the same
    // kind of value.
    gCpuMHz = value;
    return value;
}

int GetTotalMemoryMB()
{
    int cached = gMemoryMB.load();
    if (cached != -1) return cached;
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    // Shifting by 20 turns bytes into MiB: 8589934592 >> 20 = 8192.
    int value = GlobalMemoryStatusEx(&status) ? static_cast<int>(status.ullTotalPhys >> 20) : 0;
    gMemoryMB = value;
    return value;
}

int GetFreeDiskSpaceMB(const CStdStr& folder)
{
    ULARGE_INTEGER available{};
    // Only the space available to the caller is asked for; totals are not requested.
    if (!GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr)) return 0;
    // 5368709120 / 1048576 = 5120 MiB.
    return static_cast<int>(available.QuadPart / 1048576);
}

void ForgetCachedSystemFacts()
{
    // The next calls query the system again.
    gCpuMHz = -1;
    gMemoryMB = -1;
}
