#include "platform/win32/drivetable.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/text/ansi.h"
#include "platform/win32/kernel.h"
#include "platform/win32/win32errors.h"

namespace {

std::mutex gLock;
bool gLoaded = false;
std::vector<platform::win32::Drive> gDrives;
std::string gCurrent;  // Windows form: "C:\" or "C:\a\b"

char UpperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperLetter(a[i]) != UpperLetter(b[i])) return false;
    return true;
}

std::string WindowsRoot()
{
    if (const char* root = std::getenv("XPSDRV_WINDOWS_ROOT"); root != nullptr && *root != 0) return root;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.xpsdrv";
}

std::string ProgramFolder()
{
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "/";
    std::string program(path, static_cast<std::size_t>(length));
    std::size_t slash = program.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : program.substr(0, slash);
}

// Lexically normalised absolute path without trailing "/" (except the root itself).
std::string Normal(const std::string& path)
{
    std::filesystem::path p(path);
    if (p.is_relative()) {
        std::error_code error;
        p = std::filesystem::current_path(error) / p;
    }
    std::string text = p.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

UINT TypeFromText(const std::string& text)
{
    if (EqualNoCase(text, "cdrom")) return DRIVE_CDROM;
    if (EqualNoCase(text, "removable")) return DRIVE_REMOVABLE;
    return DRIVE_FIXED;
}

void AddDrive(std::vector<platform::win32::Drive>& drives, char letter, const std::string& root, UINT type)
{
    letter = UpperLetter(letter);
    for (auto& d : drives)
        if (d.letter == letter) return;
    drives.push_back({letter, Normal(root), type});
}

std::vector<platform::win32::Drive> ReadDrives()
{
    std::vector<platform::win32::Drive> drives;
    if (const char* table = std::getenv(platform::win32::kDrivesVariable); table != nullptr && *table != 0) {
        std::string text(table);
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find(';', start);
            if (end == std::string::npos) end = text.size();
            std::string entry = text.substr(start, end - start);
            start = end + 1;
            if (entry.size() < 3 || !IsLetter(entry[0]) || entry[1] != '=') continue;
            std::string root = entry.substr(2);
            UINT type = DRIVE_FIXED;
            if (std::size_t bar = root.rfind('|'); bar != std::string::npos) {
                type = TypeFromText(root.substr(bar + 1));
                root.erase(bar);
            }
            if (!root.empty()) AddDrive(drives, entry[0], root, type);
        }
    } else {
        AddDrive(drives, 'C', WindowsRoot(), DRIVE_FIXED);
        AddDrive(drives, 'D', ProgramFolder(), DRIVE_CDROM);
    }
    std::sort(drives.begin(), drives.end(), [](const auto& a, const auto& b) { return a.letter < b.letter; });
    return drives;
}

bool ReverseLocked(const std::string& native, std::string& windows);

void EnsureLoaded()
{
    if (gLoaded) return;
    gDrives = ReadDrives();
    gLoaded = true;
    gCurrent.clear();
    std::error_code error;
    std::string cwd = std::filesystem::current_path(error).string();
    std::string windows;
    if (!error && ReverseLocked(cwd, windows)) {
        gCurrent = windows;
    } else if (!gDrives.empty()) {
        gCurrent = std::string(1, gDrives.front().letter) + ":\\";
    }
}

const platform::win32::Drive* FindDrive(char letter)
{
    letter = UpperLetter(letter);
    for (const auto& d : gDrives)
        if (d.letter == letter) return &d;
    return nullptr;
}

std::vector<std::string> SplitComponents(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Applies the components to a stack, resolving "." and ".." within the drive.
void Walk(std::vector<std::string>& stack, const std::string& path)
{
    for (const std::string& part : SplitComponents(path)) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!stack.empty()) stack.pop_back();
            continue;
        }
        stack.push_back(part);
    }
}

// The entry of folder whose name equals name ignoring ASCII case; the name itself when the
// entry exists as written or none matches.
std::string FindEntry(const std::string& folder, const std::string& name, bool& exists)
{
    std::string direct = folder == "/" ? "/" + name : folder + "/" + name;
    struct stat info {};
    if (lstat(direct.c_str(), &info) == 0) {
        exists = true;
        return name;
    }
    exists = false;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return name;
    std::string found = name;
    while (dirent* entry = readdir(dir)) {
        if (EqualNoCase(entry->d_name, name)) {
            found = entry->d_name;
            exists = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

// Drive letter and resolved components of a Windows path (UTF-8), relative to the current folder.
bool Resolve(std::string path, char& letter, std::vector<std::string>& stack)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        SetLastError(ERROR_BAD_NETPATH);
        return false;
    }
    char currentLetter = gCurrent.empty() ? 0 : gCurrent[0];
    stack.clear();
    std::string rest;
    if (path.size() >= 2 && IsLetter(path[0]) && path[1] == ':') {
        letter = UpperLetter(path[0]);
        rest = path.substr(2);
        // "C:name" is relative to the current folder when C: is the current drive.
        if ((rest.empty() || rest[0] != '\\') && letter == currentLetter) Walk(stack, gCurrent.substr(2));
    } else if (path[0] == '\\') {
        letter = currentLetter;
        rest = path;
    } else {
        letter = currentLetter;
        if (!gCurrent.empty()) Walk(stack, gCurrent.substr(2));
        rest = path;
    }
    if (FindDrive(letter) == nullptr) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    Walk(stack, rest);
    return true;
}

bool MapLocked(const std::string& windowsPath, std::string& native)
{
    char letter = 0;
    std::vector<std::string> stack;
    if (!Resolve(platform::text::AnsiToUtf8(windowsPath), letter, stack)) return false;
    native = FindDrive(letter)->root;
    bool exists = true;
    for (const std::string& part : stack) {
        // Below a missing component nothing exists, so there is nothing to look up.
        std::string name = exists ? FindEntry(native, part, exists) : part;
        native = native == "/" ? "/" + name : native + "/" + name;
    }
    return true;
}

bool IsUnder(const std::string& path, const std::string& root)
{
    if (root == "/") return true;
    return path.size() >= root.size() && path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

bool ReverseLocked(const std::string& native, std::string& windows)
{
    std::string path = Normal(native);
    const platform::win32::Drive* best = nullptr;
    for (const auto& d : gDrives)
        if (IsUnder(path, d.root) && (best == nullptr || d.root.size() > best->root.size())) best = &d;
    if (best == nullptr) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    std::string rest = best->root == "/" ? path.substr(1) : path.substr(std::min(path.size(), best->root.size() + 1));
    std::replace(rest.begin(), rest.end(), '/', '\\');
    windows = std::string(1, best->letter) + ":\\" + platform::text::Utf8ToAnsi(rest);
    return true;
}

}  // namespace

std::vector<platform::win32::Drive> platform::win32::Drives()
{
    std::lock_guard<std::mutex> hold(gLock);
    EnsureLoaded();
    return gDrives;
}

void platform::win32::ReloadDrives()
{
    std::lock_guard<std::mutex> hold(gLock);
    gLoaded = false;
    EnsureLoaded();
}

bool platform::win32::MapToNative(const std::string& windowsPath, std::string& nativePath)
{
    std::lock_guard<std::mutex> hold(gLock);
    EnsureLoaded();
    return MapLocked(windowsPath, nativePath);
}

bool platform::win32::MapToWindows(const std::string& nativePath, std::string& windowsPath)
{
    std::lock_guard<std::mutex> hold(gLock);
    EnsureLoaded();
    return ReverseLocked(nativePath, windowsPath);
}

std::string platform::win32::NativeFileName(const std::string& windowsPath)
{
    std::string native;
    return MapToNative(windowsPath, native) ? native : std::string();
}

std::string platform::win32::CurrentFolder()
{
    std::lock_guard<std::mutex> hold(gLock);
    EnsureLoaded();
    return gCurrent;
}

UINT GetDriveTypeA(LPCSTR lpRootPathName)
{
    std::lock_guard<std::mutex> hold(gLock);
    EnsureLoaded();
    char letter = 0;
    if (lpRootPathName == nullptr) {
        letter = gCurrent.empty() ? 0 : gCurrent[0];
    } else if (IsLetter(lpRootPathName[0]) && lpRootPathName[1] == ':' &&
               (lpRootPathName[2] == 0 || ((lpRootPathName[2] == '\\' || lpRootPathName[2] == '/') && lpRootPathName[3] == 0))) {
        letter = lpRootPathName[0];
    }
    const platform::win32::Drive* drive = FindDrive(letter);
    return drive ? drive->type : DRIVE_NO_ROOT_DIR;
}

DWORD GetLogicalDrives()
{
    DWORD mask = 0;
    for (const auto& d : platform::win32::Drives()) mask |= 1u << (d.letter - 'A');
    return mask;
}

DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer)
{
    std::string current = platform::win32::CurrentFolder();
    if (lpBuffer == nullptr || nBufferLength < current.size() + 1) return static_cast<DWORD>(current.size() + 1);
    std::memcpy(lpBuffer, current.c_str(), current.size() + 1);
    return static_cast<DWORD>(current.size());
}

BOOL SetCurrentDirectoryA(LPCSTR lpPathName)
{
    if (lpPathName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> hold(gLock);
    EnsureLoaded();
    char letter = 0;
    std::vector<std::string> stack;
    std::string native;
    if (!Resolve(platform::text::AnsiToUtf8(lpPathName), letter, stack) || !MapLocked(lpPathName, native)) return FALSE;
    struct stat info {};
    if (stat(native.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::string windows(1, letter);
    windows += ":";
    for (const std::string& part : stack) windows += "\\" + platform::text::Utf8ToAnsi(part);
    if (stack.empty()) windows += "\\";
    gCurrent = windows;
    return TRUE;
}
