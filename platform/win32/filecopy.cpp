#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <system_error>

#include "platform/win32/copyattributeseam.h"
#include "platform/win32/copychunkhook.h"
#include "platform/win32/copyreadseam.h"
#include "platform/win32/drivetable.h"
#include "platform/win32/filemanip.h"
#include "platform/win32/filesizelimit.h"
#include "platform/win32/regularfile.h"

namespace {

constexpr std::size_t kChunk = 4 << 20;

std::atomic<platform::win32::CopyChunkWrittenHook> gChunkWrittenHook{nullptr};

bool Cancelled(BOOL* cancel) { return cancel != nullptr && __atomic_load_n(cancel, __ATOMIC_RELAXED) != FALSE; }

// The calls a copy makes, the system's or a test's that fails on purpose.
std::atomic<platform::win32::CopyReadCall> gCopyRead{nullptr};
std::atomic<platform::win32::KernelCopyCall> gKernelCopy{nullptr};
std::atomic<platform::win32::CopyModeCall> gCopyMode{nullptr};
std::atomic<platform::win32::CopyTimesCall> gCopyTimes{nullptr};

// Why the source failed this thread's last copy, in this system's words; empty when it did not.
thread_local std::string tReadFailure;

DWORD ReadFailed(std::string reason)
{
    tReadFailure = std::move(reason);
    return ERROR_READ_FAULT;
}

DWORD ReadFailedWithErrno(int error) { return ReadFailed(std::generic_category().message(error)); }

ssize_t KernelCopy(int from, int to, std::size_t size)
{
    platform::win32::KernelCopyCall replaced = gKernelCopy.load(std::memory_order_relaxed);
    return replaced != nullptr ? replaced(from, to, size) : copy_file_range(from, nullptr, to, nullptr, size, 0);
}

// Reads up to `size` bytes of the source: the count, 0 at its end only, or -1 with errno. An
// interrupted read is tried again. The source is open without waiting, which reads of a regular
// file do not heed on this system's file systems; one whose read would wait all the same is made
// to wait, and tried once more. Any other failure is the caller's: never taken as the end.
ssize_t ReadSource(int from, char* buffer, std::size_t size)
{
    bool madeWaiting = false;
    for (;;) {
        platform::win32::CopyReadCall replaced = gCopyRead.load(std::memory_order_relaxed);
        ssize_t got = replaced != nullptr ? replaced(from, buffer, size) : ::read(from, buffer, size);
        if (got >= 0) return got;
        if (errno == EINTR) continue;
        if (errno != EAGAIN || madeWaiting) return -1;
        int flags = fcntl(from, F_GETFL);
        if (flags < 0 || fcntl(from, F_SETFL, flags & ~O_NONBLOCK) != 0) return -1;
        madeWaiting = true;
    }
}

// Copies up to `want` bytes by reads and writes: the count (less only at the source's end), or -1
// with the Win32 error in `error`; a failed read is ERROR_READ_FAULT, its reason kept.
ssize_t ReadAndWrite(int from, int to, std::size_t want, DWORD& error)
{
    static thread_local char buffer[1 << 16];
    std::size_t copied = 0;
    while (copied < want) {
        ssize_t got = ReadSource(from, buffer, std::min(want - copied, sizeof buffer));
        if (got < 0) {
            error = ReadFailedWithErrno(errno);
            return -1;
        }
        if (got == 0) break;
        for (ssize_t put = 0; put < got;) {
            ssize_t written = write(to, buffer + put, static_cast<std::size_t>(got - put));
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) {
                error = platform::win32::Win32ErrorFromErrno(errno);
                return -1;
            }
            put += written;
        }
        copied += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(copied);
}

// Copies the source's `size` bytes (its size when it was opened) in chunks, checking the cancel
// flag between them. Answers 0 or a Win32 error; a source that fails to be read, or that ends
// before its size, is ERROR_READ_FAULT, its reason kept for CopyReadFailure.
DWORD CopyBytes(int from, int to, off_t size, BOOL* cancel)
{
    off_t done = 0;
    // The kernel copies without the bytes passing through here; a test that replaces the read
    // sees every read only when the bytes do, unless it replaces the kernel's copy as well.
    bool kernelCopy = gCopyRead.load(std::memory_order_relaxed) == nullptr || gKernelCopy.load(std::memory_order_relaxed) != nullptr;
    while (done < size) {
        if (Cancelled(cancel)) return ERROR_REQUEST_ABORTED;
        std::size_t want = static_cast<std::size_t>(std::min<off_t>(size - done, static_cast<off_t>(kChunk)));
        ssize_t copied = -1;
        if (kernelCopy) {
            copied = KernelCopy(from, to, want);
            if (copied < 0 && errno == EINTR) continue;
            // The kernel's copy does not say which of the two files failed (EIO from a damaged
            // disc and from a failing target alike): the rest goes by reads and writes, which
            // do, from where the kernel's copy stopped.
            if (copied < 0) kernelCopy = false;
            // Some file systems answer a kernel copy with nothing copied and no error for files they
            // cannot copy that way (older kernels' overlayfs, files of /proc): only a read tells
            // that the file ended.
            if (copied == 0) kernelCopy = false;
        }
        if (!kernelCopy) {
            DWORD error = ERROR_SUCCESS;
            copied = ReadAndWrite(from, to, want, error);
            if (copied < 0) return error;
        }
        if (copied == 0) {
            // The source shrank since it was opened: what was read is not the file.
            return ReadFailed("the file ended after " + std::to_string(done) + " of its " + std::to_string(size) +
                              " bytes while it was copied");
        }
        done += copied;
        if (auto hook = gChunkWrittenHook.load(std::memory_order_acquire)) hook();
    }
    return Cancelled(cancel) ? ERROR_REQUEST_ABORTED : ERROR_SUCCESS;
}

// Whether a failed change of a copy's mode or times says only that the target's file system has no
// such thing for this file (FAT: no Unix permissions, times only for the file's owner), which
// leaves the bytes whole.
bool UnsupportedHere(int error) { return error == EPERM || error == EACCES || error == EOPNOTSUPP || error == ENOSYS; }

int ChangeMode(int fd, mode_t mode)
{
    platform::win32::CopyModeCall replaced = gCopyMode.load(std::memory_order_relaxed);
    return replaced != nullptr ? replaced(fd, mode) : fchmod(fd, mode);
}

int ChangeTimes(int fd, const struct timespec times[2])
{
    platform::win32::CopyTimesCall replaced = gCopyTimes.load(std::memory_order_relaxed);
    return replaced != nullptr ? replaced(fd, times) : futimens(fd, times);
}

// The copy's bytes, mode and times from the open source (opened as `sourcePath`) into the open new
// file. Answers 0 or a Win32 error. A source whose size or modification time after the copy differs
// from `info` (its status when it was opened) changed while it was read, and one whose name no
// longer leads to it (moved, removed, or another file renamed into its place; its folder moved) is
// no longer the media's file of that name: either copy is no copy of it.
DWORD FillCopy(int from, const std::string& sourcePath, int to, const struct stat& info, BOOL* cancel)
{
    DWORD error = CopyBytes(from, to, info.st_size, cancel);
    if (error != ERROR_SUCCESS) return error;
    struct stat after {};
    if (fstat(from, &after) != 0) return ReadFailedWithErrno(errno);
    if (after.st_size != info.st_size || after.st_mtim.tv_sec != info.st_mtim.tv_sec || after.st_mtim.tv_nsec != info.st_mtim.tv_nsec)
        return ReadFailed("the file changed while it was copied");
    struct stat named {};
    if (stat(sourcePath.c_str(), &named) != 0 || named.st_dev != info.st_dev || named.st_ino != info.st_ino)
        return ReadFailed("the file was moved, removed or replaced while it was copied");
    if (ChangeMode(to, info.st_mode & 07777) != 0 && !UnsupportedHere(errno)) return platform::win32::Win32ErrorFromErrno(errno);
    struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (ChangeTimes(to, times) != 0 && !UnsupportedHere(errno)) return platform::win32::Win32ErrorFromErrno(errno);
    return ERROR_SUCCESS;
}

// False once this system showed that it cannot make unnamed files and link them in.
std::atomic<bool> gUnnamedFiles{true};
// False once linking an open file by itself (which newer systems allow its opener without a
// capability) was refused where the link through /proc then worked.
std::atomic<bool> gLinkByDescriptor{true};

// Links the open unnamed file in as name in folder (a path when folder is AT_FDCWD). Answers
// 0 or the errno.
int LinkUnnamed(int unnamed, int folder, const char* name)
{
    if (gLinkByDescriptor.load(std::memory_order_relaxed)) {
        if (linkat(unnamed, "", folder, name, AT_EMPTY_PATH) == 0) return 0;
        if (errno != ENOENT && errno != EPERM && errno != EINVAL) return errno;
    }
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", unnamed);
    if (linkat(AT_FDCWD, self, folder, name, AT_SYMLINK_FOLLOW) != 0) {
        int error = errno;
        // A missing target folder and a missing /proc both answer ENOENT; only the latter is the
        // system's.
        struct stat proc {};
        if (error == ENOENT && lstat(self, &proc) != 0) return ENOSYS;
        return error;
    }
    gLinkByDescriptor = false;
    return 0;
}

// Whether the folder of the path is still the folder held open: one look at the path.
bool FolderStillAt(const std::string& path, const platform::win32::OpenFolder& folder)
{
    const std::size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
    struct stat named {};
    return stat(parent.c_str(), &named) == 0 && named.st_dev == folder.device && named.st_ino == folder.inode;
}

// The folder that the path's folder names now, where the folder held open was moved away: opened
// by its path, but never through a symlink standing in its place, which another program may have
// put there meanwhile to lead the copy out of the destination; such a name, like one that leads
// nowhere, is a missing path (ENOENT). Answers the descriptor, or -1 with errno set.
int OpenFolderNamedNow(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
    int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) errno = ENOENT;
    return fd;
}

// Removes the entry of the folder when it is still the open file: another process may have put a
// file of its own there meanwhile.
void UnlinkIfSame(int folder, const std::string& entry, int fd)
{
    struct stat named {}, opened {};
    if (fstatat(folder, entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &opened) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino)
        unlinkat(folder, entry.c_str(), 0);
}

// Whether a failed link says that this system cannot link unnamed files in at all (no /proc to
// link through, no links on this file system), rather than that this one link failed (its folder
// went away, say).
bool LinksImpossibleHere(int error)
{
    return error == EPERM || error == EXDEV || error == EOPNOTSUPP || error == ENOSYS;
}

// The Win32 error of a failed step that makes the target's entry: a missing folder is a missing
// path, not a missing file.
DWORD TargetError(int error) { return error == ENOENT ? ERROR_PATH_NOT_FOUND : platform::win32::Win32ErrorFromErrno(error); }

// The target's name as the stem of a temporary name beside it: "." + stem + "." + six characters
// must stay within the longest name the system allows, so a long name is cut, at a character.
std::string TemporaryStem(const std::filesystem::path& path)
{
    constexpr std::size_t kLongestStem = NAME_MAX - 8;
    std::string stem = path.filename().string();
    if (stem.size() > kLongestStem) {
        std::size_t cut = kLongestStem;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
        stem.resize(cut);
    }
    return stem;
}

// A hidden name beside the target that no file has yet: "." + its name + "." + six characters.
std::string HiddenNameBeside(const std::string& target)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::minstd_rand pick(std::random_device{}());
    std::filesystem::path path(target);
    std::string name = "." + TemporaryStem(path) + ".";
    for (int i = 0; i < 6; ++i) name += kLetters[pick() % (sizeof kLetters - 1)];
    return (path.parent_path() / name).string();
}

// Puts the open unnamed file in the target's place: linked in under a hidden name and renamed
// over the target straight after, so only a kill between these two calls can leave that name
// behind. Answers 0 or the errno; `unlinkable` tells a file that could not be linked in at all.
// `target` is a path, or a name in `folder` when that is a folder's descriptor.
int ReplaceWithUnnamed(int unnamed, int folder, const std::string& target, bool& unlinkable)
{
    unlinkable = false;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string hidden = HiddenNameBeside(target);
        int error = LinkUnnamed(unnamed, folder, hidden.c_str());
        if (error == EEXIST) continue;
        unlinkable = LinksImpossibleHere(error);
        if (error != 0) return error;
        if (renameat(folder, hidden.c_str(), folder, target.c_str()) == 0) return 0;
        error = errno;
        unlinkat(folder, hidden.c_str(), 0);
        return error;
    }
    return EEXIST;
}

// Filesystems that received new files not yet known to be on the disk: device to a folder there.
std::mutex gUnflushedLock;
std::map<dev_t, std::string> gUnflushed;

std::string gLastUnflushed;  // the folder of the last new file, whose filesystem is known then

void RememberUnflushed(const std::string& target)
{
    std::size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : target.substr(0, slash);
    std::lock_guard<std::mutex> hold(gUnflushedLock);
    if (folder == gLastUnflushed) return;
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) return;
    static bool atExit = std::atexit([] { platform::win32::FlushCopiedFiles(); }) == 0;
    (void)atExit;
    gUnflushed.emplace(info.st_dev, folder);
    gLastUnflushed = folder;
}

// The folder's entries reach the disk (a rename is durable only once its folder is). Answers 0 or
// the errno of the failure. A file system that cannot sync folders says so with EINVAL; the rename
// is then as safe as it gets there.
int SyncFolderOf(const std::string& path)
{
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    int folder = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return errno;
    int error = fsync(folder) == 0 ? 0 : errno;
    ::close(folder);
    return error == EINVAL ? 0 : error;
}

// A unique temporary file beside the target, open for writing.
int OpenTemporaryBeside(const std::string& target, std::string& temporary)
{
    std::filesystem::path path(target);
    temporary = (path.parent_path() / ("." + TemporaryStem(path) + ".XXXXXX")).string();
    return mkostemp(temporary.data(), O_CLOEXEC);
}

}  // namespace

BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists)
{
    return CopyFileExA(lpExistingFileName, lpNewFileName, nullptr, nullptr, nullptr, bFailIfExists ? COPY_FILE_FAIL_IF_EXISTS : 0);
}

BOOL CopyFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, LPPROGRESS_ROUTINE, LPVOID, BOOL* pbCancel, DWORD dwCopyFlags)
{
    auto fail = [](DWORD error) {
        SetLastError(error);
        return FALSE;
    };
    // A copy past the file size limit fails as on a full disk instead of ending the process.
    platform::win32::IgnoreFileSizeSignal();
    tReadFailure.clear();
    std::string source, target;
    platform::win32::MappedStatus targetStatus;
    if (lpExistingFileName == nullptr || lpNewFileName == nullptr) return fail(ERROR_INVALID_PARAMETER);
    // The source is opened by its name as written first: the open is the look at it, and a name in
    // another letter case is found by the full mapping only when that open finds nothing.
    if (!platform::win32::MapToNativeAsWritten(lpExistingFileName, source) || !platform::win32::MapToNative(lpNewFileName, target, targetStatus))
        return FALSE;
    // Only a regular file is read: a FIFO or a device in the source tree is a file that cannot be
    // read (ERROR_ACCESS_DENIED), never one that holds the copy in its open.
    constexpr auto kQuick = platform::win32::RegularOpen::kQuick;
    struct stat info {};
    int from = platform::win32::OpenRegularFile(source, O_RDONLY, 0, &info, kQuick);
    if (from < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        int openError = errno;
        std::string asWritten = source;
        if (!platform::win32::MapToNative(lpExistingFileName, source)) return FALSE;
        if (source != asWritten) from = platform::win32::OpenRegularFile(source, O_RDONLY, 0, &info, kQuick);
        else errno = openError;
    }
    if (from < 0) return fail(errno == ENOENT ? ERROR_FILE_NOT_FOUND : platform::win32::Win32ErrorFromErrno(errno));

    // The mapping has mostly looked at the target already.
    struct stat existing {};
    bool targetExists = false;
    if (targetStatus.state == platform::win32::MappedStatus::kPresent && !S_ISLNK(targetStatus.info.st_mode)) {
        existing = targetStatus.info;
        targetExists = true;
    } else if (targetStatus.state != platform::win32::MappedStatus::kMissing) {
        targetExists = stat(target.c_str(), &existing) == 0;
    }
    DWORD refusal = 0;
    if (DWORD lockError = platform::win32::LockedWriteError(target)) refusal = lockError;
    else if (targetExists && (dwCopyFlags & COPY_FILE_FAIL_IF_EXISTS)) refusal = ERROR_FILE_EXISTS;
    else if (targetExists && (S_ISDIR(existing.st_mode) || (platform::win32::NativeAttributes(target) & FILE_ATTRIBUTE_READONLY)))
        refusal = ERROR_ACCESS_DENIED;
    if (refusal != 0) {
        ::close(from);
        return fail(refusal);
    }

    // The copy is written without a name and given one only when it is whole: a new file is
    // linked in as the target, a file that takes another's place is linked in under a hidden
    // name and renamed over it at once. Nothing is left behind when the copy fails or the process
    // ends half-way. A system without unnamed files takes the named temporary file below.
    // The folder this mapping found at its path, held open, spares the path walks.
    int folderFd = targetStatus.folder ? targetStatus.folder->fd : -1;
    if (gUnnamedFiles.load(std::memory_order_relaxed)) {
        // The folder that the copy is made in, held so that its end can tell whether another
        // program moved it away meanwhile: the mapping's, or else opened here by the path.
        std::shared_ptr<const platform::win32::OpenFolder> heldFolder = targetStatus.folder;
        if (!heldFolder) {
            const std::string parent = std::filesystem::path(target).parent_path().string();
            int opened = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            struct stat folderInfo {};
            if (opened >= 0 && fstat(opened, &folderInfo) == 0) {
                heldFolder = std::make_shared<const platform::win32::OpenFolder>(opened, folderInfo.st_dev, folderInfo.st_ino);
            } else if (opened >= 0) {
                ::close(opened);
            }
        }
        const std::string targetEntry = target.substr(target.rfind('/') + 1);
        int unnamed = heldFolder ? ::openat(heldFolder->fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600)
                                 : ::open(std::filesystem::path(target).parent_path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (unnamed < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) gUnnamedFiles = false;
        if (unnamed >= 0) {
            DWORD error = FillCopy(from, source, unnamed, info, pbCancel);
            bool placed = false;
            bool throughHeldFolder = false;
            bool strayInHeldFolder = false;
            if (error == ERROR_SUCCESS && !targetExists) {
                int linkError = folderFd >= 0 ? LinkUnnamed(unnamed, folderFd, targetStatus.name.c_str())
                                              : LinkUnnamed(unnamed, AT_FDCWD, target.c_str());
                if (linkError == 0 && folderFd >= 0) {
                    throughHeldFolder = FolderStillAt(target, *targetStatus.folder);
                    // The folder held open was moved meanwhile: the copy goes where the target's name
                    // leads now, and its entry in the moved folder is removed once it is placed or
                    // failed (a file linked in once cannot be linked in again after its last name).
                    if (!throughHeldFolder) {
                        strayInHeldFolder = true;
                        const int namedNow = OpenFolderNamedNow(target);
                        linkError = namedNow < 0 ? errno : LinkUnnamed(unnamed, namedNow, targetStatus.name.c_str());
                        if (namedNow >= 0) ::close(namedNow);
                    }
                }
                if (linkError == 0) {
                    placed = true;
                } else if (linkError == EEXIST) {
                    // A target appeared meanwhile: the copy takes its place as below.
                    if (dwCopyFlags & COPY_FILE_FAIL_IF_EXISTS) error = ERROR_FILE_EXISTS;
                    targetExists = true;
                    if (stat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) error = ERROR_ACCESS_DENIED;
                } else if (LinksImpossibleHere(linkError)) {
                    gUnnamedFiles = false;  // no /proc to link through, or no links here
                } else {
                    error = TargetError(linkError);
                }
            }
            if (error == ERROR_SUCCESS && !placed && targetExists) {
                // A copy that takes another file's place is on the disk before it does.
                bool unlinkable = false;
                // Where the folder held open was moved away, the target's name is followed into
                // no symlink that stands in the folder's place now.
                int namedNow = -1;
                int replaceError = fsync(unnamed) == 0 ? 0 : errno;
                if (replaceError == 0 && heldFolder && !FolderStillAt(target, *heldFolder)) {
                    namedNow = OpenFolderNamedNow(target);
                    if (namedNow < 0) replaceError = errno;
                }
                if (replaceError == 0) {
                    replaceError = namedNow >= 0 ? ReplaceWithUnnamed(unnamed, namedNow, targetEntry, unlinkable)
                                                 : ReplaceWithUnnamed(unnamed, AT_FDCWD, target, unlinkable);
                }
                if (namedNow >= 0) ::close(namedNow);
                if (replaceError == 0) placed = true;
                else if (unlinkable) gUnnamedFiles = false;  // no /proc to link through, or no links here
                else error = TargetError(replaceError);
            }
            if (strayInHeldFolder) UnlinkIfSame(folderFd, targetStatus.name, unnamed);
            ::close(unnamed);
            if (placed) {
                ::close(from);
                if (!targetExists) {
                    if (throughHeldFolder) platform::win32::NoteEntryAdded(target, targetStatus);
                    else platform::win32::NoteEntryAdded(target);
                    RememberUnflushed(target);
                    return TRUE;
                }
                platform::win32::NoteEntryAdded(target);
                // Its folder right after, so a power cut leaves the old file or the whole new one.
                if (int syncError = SyncFolderOf(target)) return fail(platform::win32::Win32ErrorFromErrno(syncError));
                return TRUE;
            }
            if (error == ERROR_SUCCESS && lseek(from, 0, SEEK_SET) != 0) error = platform::win32::Win32ErrorFromErrno(errno);
            if (error != ERROR_SUCCESS) {
                ::close(from);
                return fail(error);
            }
        }
    }

    std::string temporary;
    int to = OpenTemporaryBeside(target, temporary);
    if (to < 0) {
        DWORD error = TargetError(errno);
        ::close(from);
        return fail(error);
    }
    DWORD error = FillCopy(from, source, to, info, pbCancel);
    ::close(from);
    // A copy that takes another file's place is on the disk before it does, and its folder right
    // after, so a power cut leaves the old file or the whole new one. A new file has nothing to
    // lose: it reaches the disk with the rest of its walk (FlushCopiedFiles), as one sync of the
    // filesystem costs what a sync of one file does.
    if (error == ERROR_SUCCESS && targetExists && fsync(to) != 0) error = platform::win32::Win32ErrorFromErrno(errno);
    if (::close(to) != 0 && error == ERROR_SUCCESS) error = platform::win32::Win32ErrorFromErrno(errno);
    // The target changes only now, in one step, and only when the whole copy is there.
    if (error == ERROR_SUCCESS && rename(temporary.c_str(), target.c_str()) != 0) error = platform::win32::Win32ErrorFromErrno(errno);
    if (error != ERROR_SUCCESS) {
        unlink(temporary.c_str());
        return fail(error);
    }
    platform::win32::NoteEntryAdded(target);
    if (!targetExists) RememberUnflushed(target);
    else if (int syncError = SyncFolderOf(target)) return fail(platform::win32::Win32ErrorFromErrno(syncError));
    return TRUE;
}

std::string platform::win32::CopyReadFailure() { return tReadFailure; }

void platform::win32::ReplaceCopyReadForTests(CopyReadCall read) { gCopyRead = read; }

void platform::win32::ReplaceKernelCopyForTests(KernelCopyCall copy) { gKernelCopy = copy; }

void platform::win32::ReplaceCopyAttributeCallsForTests(CopyModeCall mode, CopyTimesCall times)
{
    gCopyMode = mode;
    gCopyTimes = times;
}

void platform::win32::SetCopyChunkWrittenHook(CopyChunkWrittenHook hook) { gChunkWrittenHook.store(hook, std::memory_order_release); }

bool platform::win32::FlushCopiedFiles()
{
    std::map<dev_t, std::string> pending;
    {
        std::lock_guard<std::mutex> hold(gUnflushedLock);
        pending.swap(gUnflushed);
        gLastUnflushed.clear();
    }
    bool flushed = true;
    for (const auto& [device, folder] : pending) {
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            // The folder went away meanwhile: the whole system's writes then.
            sync();
            continue;
        }
        flushed = syncfs(fd) == 0 && flushed;
        ::close(fd);
    }
    return flushed;
}

int platform::win32::LockBeside(const std::string& nativePath, bool exclusive)
{
    int fd = ::open((nativePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    while (::flock(fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

platform::win32::FileChangeLock::FileChangeLock(const std::string& windowsPath)
{
    std::string native;
    if (MapToNative(windowsPath, native)) fd_ = LockBeside(native, true);
}

platform::win32::FileChangeLock::~FileChangeLock()
{
    if (fd_ >= 0) ::close(fd_);
}

bool platform::win32::ReplaceNativeFileContent(const std::string& nativePath, const std::string& content, unsigned newMode)
{
    std::string temporary;
    int fd = OpenTemporaryBeside(nativePath, temporary);
    if (fd < 0) return false;
    struct stat existing {};
    // A file system without Unix permissions (FAT) keeps the content all the same.
    bool ok = ChangeMode(fd, stat(nativePath.c_str(), &existing) == 0 ? existing.st_mode & 07777 : newMode) == 0 || UnsupportedHere(errno);
    for (std::size_t done = 0; ok && done < content.size();) {
        ssize_t written = ::write(fd, content.data() + done, content.size() - done);
        if (written < 0 && errno == EINTR) continue;
        ok = written > 0;
        if (ok) done += static_cast<std::size_t>(written);
    }
    ok = ok && fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || rename(temporary.c_str(), nativePath.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return SyncFolderOf(nativePath) == 0;
}

bool platform::win32::ReplaceFileContent(const std::string& windowsPath, const std::string& content)
{
    std::string native;
    return MapToNative(windowsPath, native) && ReplaceNativeFileContent(native, content, 0644);
}
