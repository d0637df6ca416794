#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/filemanip.h"
#include "platform/win32/osprofile.h"
#include "platform/win32/registry.h"

namespace {

constexpr const char* kSessionManager = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr const char* kPendingValue = "PendingFileRenameOperations";
constexpr const char* kNtPrefix = "\\??\\";

BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

// The full Windows form of a path (relative paths and "." or ".." resolved).
bool FullWindowsPath(const std::string& path, std::string& full)
{
    std::string native;
    return platform::win32::MapToNative(path, native) && platform::win32::MapToWindows(native, full);
}

std::vector<std::string> ReadPending()
{
    std::vector<std::string> items;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &key) != ERROR_SUCCESS) return items;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, kPendingValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_MULTI_SZ && size > 0) {
        std::vector<BYTE> data(size + 2, 0);
        if (RegQueryValueExA(key, kPendingValue, nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
            // Pairs of source and target; an empty target is a deletion, so empty strings count.
            std::string all(data.begin(), data.begin() + size);
            std::size_t start = 0;
            while (start < all.size()) {
                std::size_t nul = all.find('\0', start);
                if (nul == std::string::npos) nul = all.size();
                items.push_back(all.substr(start, nul - start));
                start = nul + 1;
            }
            // The list ends with an extra NUL, which reads as one empty item too many.
            if (items.size() % 2 == 1 && items.back().empty()) items.pop_back();
        }
    }
    RegCloseKey(key);
    return items;
}

DWORD WritePending(const std::vector<std::string>& items)
{
    HKEY key = nullptr;
    LONG error = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (error != ERROR_SUCCESS) return static_cast<DWORD>(error);
    if (items.empty()) {
        RegDeleteValueA(key, kPendingValue);
    } else {
        std::string data;
        for (const std::string& item : items) data.append(item).push_back('\0');
        data.push_back('\0');
        error = RegSetValueExA(key, kPendingValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
    }
    RegCloseKey(key);
    return static_cast<DWORD>(error);
}

BOOL DelayMove(LPCSTR existing, LPCSTR newName, DWORD flags)
{
    if (platform::win32::Profile().platformId != 2) return Fail(ERROR_CALL_NOT_IMPLEMENTED);
    std::string from, to;
    if (!FullWindowsPath(existing, from)) return FALSE;
    if (newName != nullptr && *newName != 0 && !FullWindowsPath(newName, to)) return FALSE;
    std::vector<std::string> items = ReadPending();
    items.push_back(kNtPrefix + from);
    items.push_back(to.empty() ? std::string() : std::string(flags & MOVEFILE_REPLACE_EXISTING ? "!" : "") + kNtPrefix + to);
    DWORD error = WritePending(items);
    return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

std::string StripNtPrefix(std::string path, bool& replace)
{
    replace = !path.empty() && path[0] == '!';
    if (replace) path.erase(0, 1);
    if (path.rfind(kNtPrefix, 0) == 0) path.erase(0, 4);
    return path;
}

// Removes a file or an empty folder.
bool RemovePath(const std::string& windowsPath)
{
    std::string native;
    if (!platform::win32::MapToNative(windowsPath, native)) return false;
    struct stat info {};
    if (lstat(native.c_str(), &info) != 0) return false;
    return (S_ISDIR(info.st_mode) ? rmdir(native.c_str()) : unlink(native.c_str())) == 0;
}

}  // namespace

BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags)
{
    if (lpExistingFileName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (dwFlags & MOVEFILE_DELAY_UNTIL_REBOOT) return DelayMove(lpExistingFileName, lpNewFileName, dwFlags);
    if (lpNewFileName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    std::string from, to;
    if (!platform::win32::MapToNative(lpExistingFileName, from) || !platform::win32::MapToNative(lpNewFileName, to)) return FALSE;
    struct stat info {};
    if (lstat(from.c_str(), &info) != 0) return Fail(ERROR_FILE_NOT_FOUND);
    if (!platform::win32::MayRename(from)) return Fail(ERROR_SHARING_VIOLATION);
    struct stat existing {};
    if (lstat(to.c_str(), &existing) == 0 && from != to) {
        if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
        if (S_ISDIR(existing.st_mode) || platform::win32::IsLocked(to)) return Fail(ERROR_ACCESS_DENIED);
    }
    if (rename(from.c_str(), to.c_str()) != 0) {
        if (errno == EXDEV && (dwFlags & MOVEFILE_COPY_ALLOWED) && !S_ISDIR(info.st_mode)) {
            if (!CopyFileA(lpExistingFileName, lpNewFileName, FALSE)) return FALSE;
            unlink(from.c_str());
            return TRUE;
        }
        return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : platform::win32::Win32ErrorFromErrno(errno));
    }
    platform::win32::MoveLock(from, to);
    return TRUE;
}

int platform::win32::PerformRestartOperations()
{
    int done = 0;
    std::vector<std::string> items = ReadPending();
    for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
        bool replace = false, unused = false;
        std::string from = StripNtPrefix(items[i], unused);
        std::string to = StripNtPrefix(items[i + 1], replace);
        bool ok = to.empty() ? RemovePath(from) : MoveFileExA(from.c_str(), to.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0) != FALSE;
        if (ok) ++done;
    }
    if (!items.empty()) WritePending({});

    // Windows 9x: the [rename] section of wininit.ini, "new=old", "NUL" for a deletion.
    std::string wininit = SystemFolder(23) + "\\wininit.ini";
    std::string native;
    if (MapToNative(wininit, native)) {
        std::ifstream in(native, std::ios::binary);
        if (in) {
            bool inRename = false;
            for (std::string line; std::getline(in, line);) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (!line.empty() && line.front() == '[') {
                    inRename = line == "[rename]" || line == "[Rename]" || line == "[RENAME]";
                    continue;
                }
                std::size_t eq = line.find('=');
                if (!inRename || eq == std::string::npos) continue;
                std::string target = line.substr(0, eq), source = line.substr(eq + 1);
                bool ok = target == "NUL" || target == "nul" ? RemovePath(source)
                                                              : MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
                if (ok) ++done;
            }
            in.close();
            std::string backup;
            if (MapToNative(SystemFolder(23) + "\\wininit.bak", backup)) std::rename(native.c_str(), backup.c_str());
        }
    }
    return done;
}
