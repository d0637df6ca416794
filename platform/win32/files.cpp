/*
 * Implements the wide file-attribute and find-file calls over stat and POSIX directory reads.
 * FindFirstFileW splits the native path at its last '/', reads the whole folder once, keeps every
 * entry whose name matches the pattern (or its ".so" form) in a FindState and fills the first.
 * FindNextFileW hands out the rest in readdir order, and FindClose deletes the state through its
 * FindHandleState base. Attributes come only as directory or normal.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/text/asciicase.h"
#include "platform/text/wide.h"
#include "platform/win32/findhandle.h"
#include "platform/win32/kernel.h"

namespace {

// Snapshot of one search: names are taken when the search starts, next is the index of the next
// one to hand out, and folder is kept to stat each name when it is filled.
struct FindState : platform::win32::FindHandleState {
    std::string folder;
    std::vector<std::string> names;
    std::size_t next = 0;
};

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// The record is zeroed first, so times and reserved fields stay 0 and a name that cannot be
// stat'ed keeps attributes and size 0; the name is cut to MAX_PATH - 1 UTF-16 units so the
// terminator fits.
void Fill(const std::string& folder, const std::string& name, WIN32_FIND_DATAW* data)
{
    *data = WIN32_FIND_DATAW{};
    struct stat info {};
    std::string full = folder.empty() ? name : folder + "/" + name;
    if (stat(full.c_str(), &info) == 0) {
        data->dwFileAttributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        // A 5 GiB file (0x140000000 bytes) splits into nFileSizeHigh 1 and nFileSizeLow
        // 0x40000000.
        auto size = static_cast<ULONGLONG>(info.st_size);
        data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data->nFileSizeLow = static_cast<DWORD>(size);
    }
    std::u16string wide = platform::text::FromUtf8(name);
    std::size_t count = std::min<std::size_t>(wide.size(), MAX_PATH - 1);
    wide.copy(data->cFileName, count);
    data->cFileName[count] = 0;
}

}  // namespace

// "*" and "?" with ASCII letters compared case-insensitively, as Windows file names compare.
bool platform::win32::WildcardMatches(const char* pattern, const char* name)
{
    // Remembers the pattern just after the last '*' and the name position it was tried from; on a
    // mismatch the star takes one more character. For "a*c" against "abbc" the star first takes
    // nothing, then "b", then "bb", and "c" matches.
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name) {
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
        } else if (*pattern == '?' || (*pattern && Lower(*pattern) == Lower(*name))) {
            ++pattern;
            ++name;
        } else if (starPattern) {
            pattern = starPattern;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == 0;
}

DWORD GetFileAttributesW(LPCWSTR lpFileName)
{
    if (lpFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat info {};
    std::string path = platform::win32::NativePath(std::u16string(lpFileName));
    if (stat(path.c_str(), &info) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    return S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

HANDLE FindFirstFileW(LPCWSTR lpFileName, WIN32_FIND_DATAW* lpFindFileData)
{
    if (lpFileName == nullptr || lpFindFileData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string path = platform::win32::NativePath(std::u16string(lpFileName));
    std::size_t slash = path.rfind('/');
    // A leading slash keeps "/" as the folder; a path without one searches the current folder.
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
    std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
    // A library is looked for as the loader would load it.
    std::string soPattern = platform::text::EndsWithNoCase(pattern, ".dll") ? pattern.substr(0, pattern.size() - 4) + ".so" : std::string();

    auto* state = new FindState;
    state->folder = folder;
    if (DIR* dir = opendir(folder.empty() ? "." : folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (platform::win32::WildcardMatches(pattern.c_str(), entry->d_name) ||
                (!soPattern.empty() && platform::win32::WildcardMatches(soPattern.c_str(), entry->d_name)))
                state->names.emplace_back(entry->d_name);
        }
        closedir(dir);
    }
    if (state->names.empty()) {
        delete state;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    Fill(state->folder, state->names[state->next++], lpFindFileData);
    return state;
}

BOOL FindNextFileW(HANDLE hFindFile, WIN32_FIND_DATAW* lpFindFileData)
{
    if (hFindFile == nullptr || hFindFile == INVALID_HANDLE_VALUE || lpFindFileData == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto* state = static_cast<FindState*>(hFindFile);
    if (state->next >= state->names.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    Fill(state->folder, state->names[state->next++], lpFindFileData);
    return TRUE;
}

BOOL FindClose(HANDLE hFindFile)
{
    if (hFindFile == nullptr || hFindFile == INVALID_HANDLE_VALUE) return FALSE;
    delete static_cast<platform::win32::FindHandleState*>(hFindFile);
    return TRUE;
}
