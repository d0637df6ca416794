/*
 * Implements the ANSI file-attribute and directory-search calls over the native file system, with
 * each Windows-form path mapped through MapToNative. Attributes come from stat: a folder is a
 * directory, and a file with no write bit is read-only. FindFirstFileA reads every matching name
 * of the folder into an AnsiFindState, which the returned handle points to, and reports the first
 * one. FindNextFileA then reports the rest in order, and each entry's status is looked up only
 * when that entry is reported. A drive root is searched as a folder with an empty name. Errno
 * values are turned into Win32 codes, and times are converted between Unix and FILETIME.
 */
#include "platform/win32/ansifiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text/ansi.h"
#include "platform/text/dbcs.h"
#include "platform/win32/findhandle.h"
#include "platform/win32/windowsname.h"

namespace {

// The number of 100 ns ticks from the FILETIME origin to the Unix epoch; FileTimeFromUnix adds it
// and UnixFromFileTime subtracts it.
constexpr long long kUnixEpochIn100ns = 116444736000000000LL;

// The search state behind a find handle. The names are gathered once, and next is the index of the
// name the following FindNextFileA reports.
struct AnsiFindState : platform::win32::FindHandleState {
    std::string folder;  // native
    // The folder the names were read from, kept open so that each entry is looked up there by its
    // name alone rather than through the whole path; -1 when it could not be kept.
    int folderFd = -1;
    std::vector<std::string> names;
    std::size_t next = 0;
    ~AnsiFindState() override
    {
        if (folderFd >= 0) ::close(folderFd);
    }
};

// A file with no write bit for owner, group or others is read-only. With no attribute set the
// answer is NORMAL, since that attribute stands only alone: a 0444 file gives READONLY, a 0755
// folder gives DIRECTORY, and a 0644 file gives NORMAL.
DWORD AttributesOf(const struct stat& info)
{
    DWORD attributes = 0;
    if (S_ISDIR(info.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

// The record is cleared first, so a name whose status cannot be read is still reported, with zero
// attributes, size and times. Both branches follow symbolic links.
void Fill(const AnsiFindState& state, const std::string& name, WIN32_FIND_DATAA* data)
{
    *data = WIN32_FIND_DATAA{};
    struct stat info {};
    bool found = false;
    // The lookup relative to the kept folder needs a name. The empty name of a drive root, and a
    // search whose folder could not be opened, go through the joined path; there a folder "/" is
    // not doubled, so "/" with "a" gives "/a".
    if (state.folderFd >= 0 && !name.empty()) {
        found = fstatat(state.folderFd, name.c_str(), &info, 0) == 0;
    } else {
        std::string full = state.folder == "/" ? "/" + name : state.folder + "/" + name;
        found = stat(full.c_str(), &info) == 0;
    }
    if (found) {
        data->dwFileAttributes = AttributesOf(info);
        auto size = static_cast<ULONGLONG>(info.st_size);
        // For example, a size of 0x140000000 gives a high part of 1 and a low part of 0x40000000.
        data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data->nFileSizeLow = static_cast<DWORD>(size);
        data->ftLastWriteTime = platform::win32::FileTimeFromUnix(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
        data->ftLastAccessTime = platform::win32::FileTimeFromUnix(info.st_atim.tv_sec, info.st_atim.tv_nsec);
        // The creation time is taken from st_ctim, the time of the last status change.
        data->ftCreationTime = platform::win32::FileTimeFromUnix(info.st_ctim.tv_sec, info.st_ctim.tv_nsec);
    }
    std::string ansi = platform::win32::WindowsFormOfName(name);
    // The name is cut to MAX_PATH - 1 bytes so that the terminator always fits.
    std::size_t count = std::min<std::size_t>(ansi.size(), MAX_PATH - 1);
    std::memcpy(data->cFileName, ansi.data(), count);
    data->cFileName[count] = 0;
}

// "D:", "D:\" or "D:/": a drive root, which is a folder although it has no name.
bool IsDriveRoot(const std::string& path)
{
    // "D:", "d:\" and "D:/" match; "D:x", "DD:" and "1:" do not.
    return path.size() >= 2 && path.size() <= 3 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
           (path.size() == 2 || path[2] == '\\' || path[2] == '/');
}

// The search for a drive root finds the root itself, a folder with an empty name, so that a walk
// that starts at a root (a path object reads "D:\" as "D:") goes on with "D:\*" as for any folder.
HANDLE FindDriveRoot(const std::string& path, WIN32_FIND_DATAA* data)
{
    std::string root;
    // Only the letter and colon are mapped, with a backslash added, so "D:" and "D:/" name the
    // same root.
    if (!platform::win32::MapToNative(path.substr(0, 2) + "\\", root)) return INVALID_HANDLE_VALUE;
    struct stat info {};
    if (stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // The state holds one empty name, and next is already past it, so the first FindNextFileA
    // answers ERROR_NO_MORE_FILES. folderFd stays -1, so Fill stats the root path itself.
    auto* state = new AnsiFindState;
    state->folder = root;
    state->names.emplace_back();
    Fill(*state, state->names[state->next++], data);
    return static_cast<platform::win32::FindHandleState*>(state);
}

}  // namespace

// Any errno not listed becomes ERROR_ACCESS_DENIED. EIO counts as a write fault whether it came
// from a read or a write.
DWORD platform::win32::Win32ErrorFromErrno(int error)
{
    switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;  // past the file size limit: the file does not fit either
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EIO: return ERROR_WRITE_FAULT;
    default: return ERROR_ACCESS_DENIED;
    }
}

FILETIME platform::win32::FileTimeFromUnix(long long seconds, long nanoseconds)
{
    // Nanoseconds below 100 are dropped. For example, time 0 gives the offset itself: high
    // 0x019DB1DE, low 0xD53E8000.
    auto ticks = static_cast<ULONGLONG>(seconds * 10000000LL + nanoseconds / 100 + kUnixEpochIn100ns);
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

void platform::win32::UnixFromFileTime(const FILETIME& time, long long& seconds, long& nanoseconds)
{
    long long ticks = static_cast<long long>((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime) - kUnixEpochIn100ns;
    seconds = ticks / 10000000LL;
    nanoseconds = static_cast<long>(ticks % 10000000LL) * 100;
    // Division truncates toward zero, so a time before the epoch has a negative remainder. Ticks
    // of -5 give seconds 0 and nanoseconds -500, which become seconds -1 and nanoseconds
    // 999999500.
    if (nanoseconds < 0) {
        nanoseconds += 1000000000L;
        --seconds;
    }
}

DWORD platform::win32::NativeAttributes(const std::string& nativePath)
{
    struct stat info {};
    if (stat(nativePath.c_str(), &info) != 0) {
        SetLastError(platform::win32::Win32ErrorFromErrno(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(info);
}

DWORD GetFileAttributesA(LPCSTR lpFileName)
{
    std::string native;
    if (lpFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    platform::win32::MappedStatus status;
    if (!platform::win32::MapToNative(lpFileName, native, status)) return INVALID_FILE_ATTRIBUTES;
    // The mapping may report what it saw of the file. A known missing file fails at once, and a
    // present file that is not a link is answered from that status. Any other case stats the
    // native path, which follows a link.
    if (status.state == platform::win32::MappedStatus::kMissing) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (status.state == platform::win32::MappedStatus::kPresent && !S_ISLNK(status.info.st_mode)) return AttributesOf(status.info);
    return platform::win32::NativeAttributes(native);
}

HANDLE FindFirstFileA(LPCSTR lpFileName, WIN32_FIND_DATAA* lpFindFileData)
{
    if (lpFileName == nullptr || lpFindFileData == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string path(lpFileName);
    if (IsDriveRoot(path)) return FindDriveRoot(path, lpFindFileData);
    // The folder is mapped; the last component is the pattern.
    std::size_t cut = platform::text::FindLastAnsiCharOf(path, "\\/");
    std::string folder = cut == std::string::npos ? std::string(".") : path.substr(0, cut + 1);
    if (cut == std::string::npos && path.size() >= 2 && path[1] == ':') {
        folder = path.substr(0, 2);
        cut = 1;
    }
    // The pattern is converted to UTF-8 so that it compares with the native entry names.
    std::string pattern = platform::text::AnsiToUtf8(cut == std::string::npos ? path : path.substr(cut + 1));
    std::string nativeFolder;
    if (!platform::win32::MapToNative(folder, nativeFolder)) return INVALID_HANDLE_VALUE;

    auto* state = new AnsiFindState;
    state->folder = nativeFolder;
    // The folder is opened once and duplicated. fdopendir takes the copy, which closedir closes,
    // while the original stays in the state for the lookups in Fill. If the open fails, the folder
    // reads as empty.
    int fd = ::open(nativeFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int readFd = fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (DIR* dir = readFd >= 0 ? fdopendir(readFd) : nullptr) {
        while (dirent* entry = readdir(dir)) {
            if (platform::win32::WildcardMatches(pattern.c_str(), entry->d_name)) state->names.emplace_back(entry->d_name);
        }
        closedir(dir);
    } else if (readFd >= 0) {
        ::close(readFd);
    }
    state->folderFd = fd;
    // No match, an unreadable folder included, fails with ERROR_FILE_NOT_FOUND. Deleting the state
    // closes fd.
    if (state->names.empty()) {
        delete state;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    Fill(*state, state->names[state->next++], lpFindFileData);
    return static_cast<platform::win32::FindHandleState*>(state);
}

BOOL FindNextFileA(HANDLE hFindFile, WIN32_FIND_DATAA* lpFindFileData)
{
    auto* base = static_cast<platform::win32::FindHandleState*>(hFindFile);
    // The handle is the state pointer itself. dynamic_cast rejects the handle of another kind of
    // search, which then fails as ERROR_INVALID_HANDLE.
    auto* state = hFindFile == INVALID_HANDLE_VALUE ? nullptr : dynamic_cast<AnsiFindState*>(base);
    if (state == nullptr || lpFindFileData == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (state->next >= state->names.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    Fill(*state, state->names[state->next++], lpFindFileData);
    return TRUE;
}
