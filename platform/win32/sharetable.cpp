/*
 * Keeps the locked paths in one mutex-guarded map from a lock id to its record. LockPath stores a
 * record under a fresh id and returns a PathLock that owns that id; releasing or destroying the
 * PathLock erases the record, and the file-service queries search the records by native path. Ids
 * start at 1, as id 0 marks a PathLock that holds nothing.
 */
#include "platform/win32/sharetable.h"

#include <map>
#include <mutex>

#include "platform/win32/drivetable.h"
#include "platform/win32/win32errors.h"

namespace {

struct Lock {
    std::string path;
    DWORD writeError;
    bool deleteSharing;
    bool followFile;
};

std::mutex gLock;
std::map<unsigned, Lock> gLocks;
unsigned gNextId = 1;

// Walks the map in id order, so with two locks on one path the earliest one still held answers.
const Lock* Find(const std::string& path)
{
    for (const auto& [id, lock] : gLocks)
        if (lock.path == path) return &lock;
    return nullptr;
}

}  // namespace

platform::win32::PathLock::~PathLock() { Release(); }

platform::win32::PathLock& platform::win32::PathLock::operator=(PathLock&& other) noexcept
{
    if (this != &other) {
        // Drops its own lock first; zeroing the source's id keeps the source's destructor from
        // erasing the moved lock.
        Release();
        path_ = std::move(other.path_);
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

void platform::win32::PathLock::Release()
{
    if (id_ == 0) return;
    std::lock_guard<std::mutex> hold(gLock);
    gLocks.erase(id_);
    id_ = 0;
}

platform::win32::PathLock platform::win32::LockPath(const std::string& windowsPath, DWORD writeError, bool deleteSharing, bool followFile)
{
    std::string native = NativeFileName(windowsPath);
    std::lock_guard<std::mutex> hold(gLock);
    unsigned id = gNextId++;
    gLocks[id] = Lock{native, writeError, deleteSharing, followFile};
    return PathLock(native, id);
}

DWORD platform::win32::LockedWriteError(const std::string& nativePath)
{
    std::lock_guard<std::mutex> hold(gLock);
    const Lock* lock = Find(nativePath);
    return lock ? lock->writeError : 0;
}

bool platform::win32::IsLocked(const std::string& nativePath)
{
    std::lock_guard<std::mutex> hold(gLock);
    return Find(nativePath) != nullptr;
}

bool platform::win32::MayRename(const std::string& nativePath)
{
    std::lock_guard<std::mutex> hold(gLock);
    const Lock* lock = Find(nativePath);
    return lock == nullptr || lock->deleteSharing;
}

void platform::win32::MoveLock(const std::string& from, const std::string& to)
{
    std::lock_guard<std::mutex> hold(gLock);
    // Moves every following lock on the path, not just the first.
    for (auto& [id, lock] : gLocks)
        if (lock.path == from && lock.followFile) lock.path = to;
}
