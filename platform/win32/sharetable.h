// Files held open by other programs, as far as the launcher's file services see them: a table of
// locked paths. A locked file can be read; writing to it fails with its lock error (32, sharing
// violation, or 33, lock violation); deleting it fails with ERROR_ACCESS_DENIED, as for a running
// program's image; renaming it fails with ERROR_SHARING_VIOLATION unless it was locked with
// delete sharing, and then the lock moves with the file. Tests lock paths through LockPath.
#pragma once

#include <string>

#include "platform/com/hresult.h"

namespace platform::win32 {

class PathLock {
public:
    PathLock() = default;
    PathLock(std::string nativePath, unsigned id) : path_(std::move(nativePath)), id_(id) {}
    ~PathLock();
    PathLock(PathLock&& other) noexcept : path_(std::move(other.path_)), id_(other.id_) { other.id_ = 0; }
    PathLock& operator=(PathLock&& other) noexcept;
    PathLock(const PathLock&) = delete;
    PathLock& operator=(const PathLock&) = delete;
    void Release();

private:
    std::string path_;
    unsigned id_ = 0;
};

// Locks a Windows-form path until the returned object is released or destroyed. The lock follows
// the file when it is renamed; with followFile false it stays on the path (as when another
// program keeps recreating the file there).
PathLock LockPath(const std::string& windowsPath, DWORD writeError, bool deleteSharing, bool followFile = true);

// For the file services: the lock error of a native path for a write (0 when free), whether it
// may be renamed, and the move of a lock with a renamed file.
DWORD LockedWriteError(const std::string& nativePath);
bool IsLocked(const std::string& nativePath);
bool MayRename(const std::string& nativePath);
void MoveLock(const std::string& from, const std::string& to);

}  // namespace platform::win32
