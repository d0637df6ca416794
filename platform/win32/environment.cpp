/*
 * Answers environment lookups the Windows way for the launcher. A name is tried as written, then
 * in upper case. Some well-known Windows names fall back, when unset, to folders of this system,
 * most of them under the Windows root (XPSDRV_WINDOWS_ROOT, else ~/.xpsdrv). Expand replaces each
 * %NAME% reference through EnvironmentValue. The Windows entry points convert between UTF-16 and
 * UTF-8 around it and report buffer sizes as the system does.
 */
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/text/wide.h"
#include "platform/win32/kernel.h"

namespace {

std::string Upper(std::string text)
{
    // The cast to unsigned char keeps toupper defined for bytes above 127, which UTF-8 names can
    // hold.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string HomeFolder()
{
    // An empty HOME counts as unset; the password entry's folder comes next, then /tmp.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != 0) return home;
    if (passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
    return "/tmp";
}

// Windows folders that this system lacks live under one folder of the user's own.
std::string WindowsRoot()
{
    if (const char* root = std::getenv("XPSDRV_WINDOWS_ROOT"); root != nullptr && *root != 0) return root;
    return HomeFolder() + "/.xpsdrv";
}

std::string TempFolder()
{
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != 0) return tmp;
    return "/tmp";
}

// Expects the name already in upper case, as EnvironmentValue passes it; on false, value is left
// untouched.
bool DefaultValue(const std::string& upperName, std::string& value)
{
    if (upperName == "ALLUSERSPROFILE" || upperName == "PROGRAMDATA") {
        value = WindowsRoot() + "/ProgramData";
    } else if (upperName == "APPDATA") {
        value = WindowsRoot() + "/AppData/Roaming";
    } else if (upperName == "LOCALAPPDATA") {
        value = WindowsRoot() + "/AppData/Local";
    } else if (upperName == "TEMP" || upperName == "TMP") {
        value = TempFolder();
    } else if (upperName == "USERPROFILE") {
        value = HomeFolder();
    } else if (upperName == "WINDIR" || upperName == "SYSTEMROOT") {
        value = WindowsRoot() + "/Windows";
    } else if (upperName == "PROGRAMFILES") {
        value = WindowsRoot() + "/Program Files";
    } else if (upperName == "COMMONPROGRAMFILES") {
        value = WindowsRoot() + "/Program Files/Common Files";
    } else {
        return false;
    }
    return true;
}

std::u16string Expand(const std::u16string& source)
{
    std::u16string result;
    std::size_t i = 0;
    while (i < source.size()) {
        std::size_t open = source.find(u'%', i);
        // A "%" with no closing "%" ends the scan, and the rest is appended as written after the
        // loop.
        if (open == std::u16string::npos) break;
        std::size_t close = source.find(u'%', open + 1);
        if (close == std::u16string::npos) break;
        result.append(source, i, open - i);
        std::u16string name = source.substr(open + 1, close - open - 1);
        bool found = false;
        // "%%" gives an empty name, which is never looked up, so it stays "%%": the first "%" is
        // appended and the scan resumes at the second, which then finds no partner.
        std::string value = name.empty() ? std::string() : platform::win32::EnvironmentValue(platform::text::ToUtf8(name), &found);
        if (found) {
            result += platform::text::FromUtf8(value);
            i = close + 1;
        } else {
            // Unknown names stay as written; the closing "%" may open the next reference.
            result.append(source, open, close - open);
            // For "a%x%PATH%" with x unknown, "a%x" is kept and the scan restarts at the second
            // "%", so "%PATH%" still expands.
            i = close;
        }
    }
    result.append(source, i, std::u16string::npos);
    return result;
}

}  // namespace

std::string platform::win32::EnvironmentValue(const std::string& name, bool* found)
{
    if (found) *found = false;
    if (name.empty()) return {};
    // Windows names are case-insensitive: try the name as written, then in upper case.
    const char* value = std::getenv(name.c_str());
    // Computed even when the name as written is found, since DefaultValue needs the upper-case
    // form.
    std::string upper = Upper(name);
    if (value == nullptr) value = std::getenv(upper.c_str());
    if (value != nullptr) {
        if (found) *found = true;
        return value;
    }
    std::string fallback;
    if (DefaultValue(upper, fallback)) {
        if (found) *found = true;
        return fallback;
    }
    return {};
}

// Only backslashes change; unlike MapToNative, drive letters and letter case are left as written.
std::string platform::win32::NativePath(const std::string& windowsPath)
{
    std::string path = windowsPath;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string platform::win32::NativePath(const std::u16string& windowsPath)
{
    return NativePath(platform::text::ToUtf8(windowsPath));
}

namespace {

// The expanded text into the caller's buffer when it fits; answers the size needed with the
// terminator, as the system does.
template <typename Char>
DWORD CopyExpanded(const std::basic_string<Char>& expanded, Char* destination, DWORD size)
{
    // needed counts the terminator, so a text of 0xFFFFFFFF characters or more cannot be reported
    // in a DWORD.
    if (expanded.size() + 1 > 0xFFFFFFFFull) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    auto needed = static_cast<DWORD>(expanded.size() + 1);
    if (destination != nullptr && size >= needed) {
        expanded.copy(destination, expanded.size());
        destination[expanded.size()] = 0;
    } else if (destination != nullptr && size > 0) {
        destination[0] = 0;
    }
    return needed;
}

}  // namespace

DWORD ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize)
{
    if (lpSrc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return CopyExpanded(Expand(lpSrc), lpDst, nSize);
}

DWORD ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize)
{
    if (lpSrc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The ANSI form is taken as UTF-8 and goes through UTF-16, so both forms share one expansion.
    return CopyExpanded(platform::text::ToUtf8(Expand(platform::text::FromUtf8(lpSrc))), lpDst, nSize);
}

DWORD GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize)
{
    if (lpName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    bool found = false;
    std::u16string value = platform::text::FromUtf8(platform::win32::EnvironmentValue(platform::text::ToUtf8(lpName), &found));
    if (!found) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    // Success answers the length without the terminator, but a too-small buffer answers it with: a
    // 3-character value answers 3, or 4 when nSize is under 4.
    if (lpBuffer == nullptr || nSize < value.size() + 1) return static_cast<DWORD>(value.size() + 1);
    value.copy(lpBuffer, value.size());
    lpBuffer[value.size()] = 0;
    return static_cast<DWORD>(value.size());
}
