/*
 * Implements MoveFileExA and the replay, at restart, of moves scheduled for reboot. An immediate
 * move maps both paths to native ones, checks the source's lock and any existing target, and
 * renames; across devices it may copy and then unlink instead. A delayed move appends a source and
 * target pair to a REG_MULTI_SZ value in the registry store, under one write of that store.
 * PerformRestartOperations reads that list, carries out each pair, removes only the pairs it read,
 * and then replays the [rename] section of wininit.ini.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/filemanip.h"
#include "platform/win32/osprofile.h"
#include "platform/win32/registry.h"
#include "platform/win32/registrystore.h"

namespace {

constexpr const char* kSessionManager = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr const char* kPendingValue = "PendingFileRenameOperations";
// Every stored path starts with this four-character prefix, which StripNtPrefix removes again.
constexpr const char* kNtPrefix = "\\??\\";

// Sets the last error and answers FALSE, so each failing branch is a single return.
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

std::vector<std::string> SplitPending(const std::vector<BYTE>& data)
{
    // Pairs of source and target; an empty target is a deletion, so empty strings count.
    std::vector<std::string> items;
    std::string all(data.begin(), data.end());
    std::size_t start = 0;
    while (start < all.size()) {
        // Example: the bytes "a\0\0\0" split into "a", "" (a deletion pair), while "a\0b\0\0"
        // gives "a", "b", "" and then drops the odd empty item.
        std::size_t nul = all.find('\0', start);
        if (nul == std::string::npos) nul = all.size();
        items.push_back(all.substr(start, nul - start));
        start = nul + 1;
    }
    // The list ends with an extra NUL, which reads as one empty item too many.
    if (items.size() % 2 == 1 && items.back().empty()) items.pop_back();
    return items;
}

// The pending list changed in place under one exclusive lock of the store, so that processes
// scheduling at the same time each add to what the other wrote.
DWORD UpdatePending(const std::function<void(std::vector<std::string>&)>& change)
{
    return platform::win32::WriteRegistry([&](platform::win32::RegistryTree& tree, bool& changed) -> DWORD {
        // The root node is made on demand by operator[]; a new node gets its name here.
        platform::win32::RegistryKeyNode* key = &tree.roots["HKEY_LOCAL_MACHINE"];
        if (key->name.empty()) key->name = "HKEY_LOCAL_MACHINE";
        for (const std::string& level : platform::win32::SplitRegistryPath(kSessionManager)) {
            platform::win32::RegistryKeyNode* child = key->Child(level);
            // Missing levels are created, so the first scheduled move builds the whole key path.
            key = child ? child : key->AddChild(level);
        }
        platform::win32::RegistryValueData* value = key->Value(kPendingValue);
        std::vector<std::string> items;
        if (value != nullptr && value->type == REG_MULTI_SZ) items = SplitPending(value->data);
        std::vector<std::string> before = items;
        change(items);
        // An unchanged list leaves changed false, so the store is not written back.
        if (items == before) return ERROR_SUCCESS;
        changed = true;
        if (items.empty()) {
            // The list held entries before the change, so value points at the stored value here.
            key->values.erase(key->values.begin() + (value - key->values.data()));
            return ERROR_SUCCESS;
        }
        std::vector<BYTE> data;
        for (const std::string& item : items) {
            data.insert(data.end(), item.begin(), item.end());
            data.push_back(0);
        }
        // The extra NUL ends the multi-string; SplitPending drops the empty item it produces.
        data.push_back(0);
        if (value == nullptr) key->values.push_back({kPendingValue, REG_MULTI_SZ, data, false});
        else *value = {value->name, REG_MULTI_SZ, data, false};
        return ERROR_SUCCESS;
    });
}

std::vector<std::string> ReadPending()
{
    std::vector<std::string> items;
    platform::win32::ReadRegistry([&](platform::win32::RegistryTree& tree) -> DWORD {
        platform::win32::RegistryKeyNode* key = tree.Find("HKEY_LOCAL_MACHINE", kSessionManager);
        platform::win32::RegistryValueData* value = key ? key->Value(kPendingValue) : nullptr;
        if (value != nullptr && value->type == REG_MULTI_SZ) items = SplitPending(value->data);
        return ERROR_SUCCESS;
    });
    return items;
}

BOOL DelayMove(LPCSTR existing, LPCSTR newName, DWORD flags)
{
    if (platform::win32::Profile().platformId != 2) return Fail(ERROR_CALL_NOT_IMPLEMENTED);
    std::string from, to;
    if (!FullWindowsPath(existing, from)) return FALSE;
    // A null or empty new name leaves to empty, which schedules a deletion of the source.
    if (newName != nullptr && *newName != 0 && !FullWindowsPath(newName, to)) return FALSE;
    DWORD error = UpdatePending([&](std::vector<std::string>& items) {
        items.push_back(kNtPrefix + from);
        items.push_back(to.empty() ? std::string() : std::string(flags & MOVEFILE_REPLACE_EXISTING ? "!" : "") + kNtPrefix + to);
    });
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
    // lstat and unlink act on a symbolic link itself, not on what it points to.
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
    // Moving a path onto itself skips the checks on an existing target.
    if (lstat(to.c_str(), &existing) == 0 && from != to) {
        if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
        if (S_ISDIR(existing.st_mode) || platform::win32::IsLocked(to)) return Fail(ERROR_ACCESS_DENIED);
    }
    if (rename(from.c_str(), to.c_str()) != 0) {
        // Only files are copied across devices, and only when MOVEFILE_COPY_ALLOWED is set; the
        // copy runs on the Windows paths, so it maps them again.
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
    // Items are taken in pairs; a trailing unpaired item is never read.
    for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
        bool replace = false, unused = false;
        std::string from = StripNtPrefix(items[i], unused);
        std::string to = StripNtPrefix(items[i + 1], replace);
        // Each pair is moved without the delay flag, so MoveFileExA performs it now instead of
        // scheduling it again.
        bool ok = to.empty() ? RemovePath(from) : MoveFileExA(from.c_str(), to.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0) != FALSE;
        if (ok) ++done;
    }
    // Only the entries taken above leave the list; moves scheduled meanwhile wait for the next
    // restart.
    if (!items.empty()) {
        UpdatePending([&](std::vector<std::string>& pending) {
            // The entries are removed only while the stored list still begins with exactly the
            // items read, so pairs appended later stay.
            if (pending.size() >= items.size() && std::equal(items.begin(), items.end(), pending.begin()))
                pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(items.size()));
        });
    }

    // Windows 9x: the [rename] section of wininit.ini, "new=old", "NUL" for a deletion. The file is
    // read and set aside as wininit.bak under the lock of its writers, so a line added meanwhile
    // goes to a new wininit.ini, for the next restart.
    std::string wininit = SystemFolder(23) + "\\wininit.ini";
    std::vector<std::pair<std::string, std::string>> renames;
    std::string native;
    if (MapToNative(wininit, native)) {
        FileChangeLock lock(wininit);
        std::ifstream in(native, std::ios::binary);
        if (in) {
            bool inRename = false;
            for (std::string line; std::getline(in, line);) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (!line.empty() && line.front() == '[') {
                    // Only these three spellings of the section name are recognised.
                    inRename = line == "[rename]" || line == "[Rename]" || line == "[RENAME]";
                    continue;
                }
                std::size_t eq = line.find('=');
                // The text before "=" is the target and the text after it is the source.
                if (inRename && eq != std::string::npos) renames.emplace_back(line.substr(0, eq), line.substr(eq + 1));
            }
            in.close();
            std::string backup;
            if (MapToNative(SystemFolder(23) + "\\wininit.bak", backup)) std::rename(native.c_str(), backup.c_str());
        }
    }
    // The lock ends with the block above, so these moves run after wininit.ini has been set aside
    // and released.
    for (const auto& [target, source] : renames) {
        // A target of "NUL" or "nul" deletes the source instead of moving it.
        bool ok = target == "NUL" || target == "nul" ? RemovePath(source)
                                                      : MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
        if (ok) ++done;
    }
    return done;
}
