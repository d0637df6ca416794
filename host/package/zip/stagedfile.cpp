#include "host/package/zip/stagedfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <new>

#include "host/package/zip/fileerror.h"

namespace host::package {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
// As many links as the system itself follows in one path.
constexpr int kMaxLinks = 40;

// The permissions a new file gets from this process.
mode_t NewFileMode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

HRESULT WriteFailure(int error) { return HresultFromFileError(error, STG_E_WRITEFAULT); }

HRESULT WriteAll(int descriptor, std::uint64_t offset, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t written = pwrite(descriptor, data, size, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            return WriteFailure(errno);
        }
        if (written == 0) return STG_E_MEDIUMFULL;
        data += written;
        offset += static_cast<std::uint64_t>(written);
        size -= static_cast<std::size_t>(written);
    }
    return S_OK;
}

// Flushes a file's data to the disk: 0, or the error number. Files that cannot be flushed (a pipe,
// some special file systems) have nothing to flush.
int SyncError(int descriptor)
{
    while (fsync(descriptor) != 0) {
        if (errno == EINTR) continue;
        if (errno == EINVAL || errno == EROFS || errno == ENOTSUP) return 0;
        return errno;
    }
    return 0;
}

HRESULT SyncToDisk(int descriptor)
{
    const int error = SyncError(descriptor);
    return error == 0 ? S_OK : WriteFailure(error);
}

// What a temporary name adds to its base: a dot and six letters.
constexpr std::size_t kTemporarySuffix = 7;

// The longest name that the file system of the open folder `folder` takes.
std::size_t LongestName(int folder)
{
    struct statfs system {};
    if (fstatfs(folder, &system) == 0 && system.f_namelen > 0) return static_cast<std::size_t>(system.f_namelen);
    return NAME_MAX;
}

// The start of a temporary name for `name` in `folder`: the name itself, cut where the temporary
// name would pass the longest name the folder takes, between two UTF-8 characters so that
// messages show no broken character.
std::string TemporaryBase(int folder, const std::string& name)
{
    const std::size_t longest = LongestName(folder);
    const std::size_t room = longest > kTemporarySuffix ? longest - kTemporarySuffix : 1;
    if (name.size() <= room) return name;
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut > 0 ? cut : room);
}

// The open folder `path`: readable where it may be, so that its entries can be flushed to the disk
// (`readable`); else opened only to name files in it, as a folder that the user may write but not
// read allows.
int OpenFolder(const std::string& path, bool& readable)
{
    int descriptor = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    readable = descriptor >= 0;
    if (descriptor < 0 && errno == EACCES) descriptor = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return descriptor;
}

// A name beginning with `base` that nothing uses yet, for `make` to create; false when none could
// be made.
template <typename Make>
bool MakeTemporaryName(const std::string& base, Make make)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    auto seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                (static_cast<std::uint64_t>(getpid()) << 32);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = base + ".";
        for (int i = 0; i < 6; ++i) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            name += kLetters[(seed >> 33) % (sizeof kLetters - 1)];
        }
        int error = make(name);
        if (error == 0) return true;
        if (error != EEXIST) return false;
    }
    return false;
}

}  // namespace

HRESULT OpenScratchFile(const std::string& folder, std::unique_ptr<platform::pipeline::TemporaryFile>& file)
{
    file.reset();
    const std::string where = folder.empty() ? std::string(".") : folder;
    int descriptor = open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return WriteFailure(errno);
        int failure = 0;
        const bool made = MakeTemporaryName(where + "/xpspart", [&](const std::string& name) {
            SignalsHeld held;
            descriptor = open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
            failure = descriptor >= 0 ? 0 : errno;
            if (failure == 0) {
                RemovalOnSignal removal;
                removal.Enter(name);
                unlink(name.c_str());
            }
            return failure;
        });
        if (!made) return WriteFailure(failure);
    }
    file.reset(new (std::nothrow) platform::pipeline::TemporaryFile(descriptor));
    if (file) return S_OK;
    close(descriptor);
    return E_OUTOFMEMORY;
}

std::string FolderOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FileBehindLinks(const std::string& path)
{
    std::string current = path;
    for (int link = 0; link < kMaxLinks; ++link) {
        char target[PATH_MAX];
        ssize_t length = readlink(current.c_str(), target, sizeof target);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof target) return current;
        std::string next(target, static_cast<std::size_t>(length));
        // A relative link is read from the link's folder.
        if (next.empty()) return current;
        current = next.front() == '/' ? next : FolderOf(current) + "/" + next;
    }
    return path;
}

bool MayReplaceFile(const std::string& target)
{
    struct stat status {};
    if (stat(target.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return true;
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    // With the ids that open() uses; any other failure (a read-only file system) is told when the
    // file is written.
    return faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0 || (errno != EACCES && errno != EPERM);
}

StagedFile::StagedFile(std::string name, int streamDescriptor) : _name(std::move(name)), _streamDescriptor(streamDescriptor)
{
    _buffer.reserve(kBufferSize);
}

HRESULT StagedFile::Open(const std::string& folder, Naming naming)
{
    // Every name is made in the folder opened here, so that the temporary name and the output's
    // name are in one folder whatever happens to the folder's path meanwhile, and neither counts
    // against the longest path the system takes.
    _folder = OpenFolder(folder, _folderReadable);
    if (_folder < 0) return WriteFailure(errno);
    if (naming == Naming::UnnamedWherePossible) {
        _descriptor = openat(_folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (_descriptor >= 0) return S_OK;
        // File systems (and kernels) without unnamed files get a temporary name instead.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return WriteFailure(errno);
    }
    int failure = 0;
    bool made = MakeTemporaryName(TemporaryBase(_folder, _name), [&](const std::string& name) {
        // The name is entered for removal as it is made, before any signal can come between.
        SignalsHeld held;
        _descriptor = openat(_folder, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, NewFileMode());
        failure = _descriptor >= 0 ? 0 : errno;
        if (failure == 0) {
            _temporaryName = name;
            _removal.Enter(_folder, name);
        }
        return failure;
    });
    return made ? S_OK : WriteFailure(failure);
}

HRESULT StagedFile::Create(const std::string& path, std::unique_ptr<StagedFile>& file, Naming naming)
{
    file.reset();
    const std::string target = FileBehindLinks(path);
    struct stat existing {};
    const bool exists = stat(target.c_str(), &existing) == 0;
    // A loop of links is no place for a file: the link would be replaced.
    if ((exists && !S_ISREG(existing.st_mode)) || (!exists && errno == ELOOP)) return E_INVALIDARG;
    // A file that refuses writing is kept, as cp keeps it, though its folder would let it be replaced.
    if (exists && !MayReplaceFile(target)) return kFileNotWritable;
    const std::size_t slash = target.rfind('/');
    std::unique_ptr<StagedFile> made(new (std::nothrow) StagedFile(slash == std::string::npos ? target : target.substr(slash + 1), -1));
    if (!made) return E_OUTOFMEMORY;
    HRESULT hr = made->Open(FolderOf(target), naming);
    if (SUCCEEDED(hr)) file = std::move(made);
    return hr;
}

HRESULT StagedFile::CreateForStream(int descriptor, const std::string& folder, std::unique_ptr<StagedFile>& file, Naming naming)
{
    file.reset();
    std::unique_ptr<StagedFile> made(new (std::nothrow) StagedFile("xpspipe-output", descriptor));
    if (!made) return E_OUTOFMEMORY;
    HRESULT hr = made->Open(folder, naming);
    if (SUCCEEDED(hr)) file = std::move(made);
    return hr;
}

StagedFile::~StagedFile()
{
    if (_descriptor >= 0) close(_descriptor);
    if (!_committed && !_temporaryName.empty()) {
        SignalsHeld held;
        unlinkat(_folder, _temporaryName.c_str(), 0);
        _removal.Cancel();
    }
    // Once nothing entered for removal names a file in it.
    if (_folder >= 0) close(_folder);
}

HRESULT StagedFile::Flush()
{
    if (_failed) return STG_E_WRITEFAULT;
    HRESULT hr = WriteAll(_descriptor, _flushed, _buffer.data(), _buffer.size());
    if (FAILED(hr)) {
        _failed = true;
        return hr;
    }
    _flushed += _buffer.size();
    _buffer.clear();
    return S_OK;
}

HRESULT StagedFile::Append(const void* data, std::size_t size)
{
    if (_failed || _committed) return STG_E_WRITEFAULT;
    const char* bytes = static_cast<const char*>(data);
    if (_buffer.size() + size > kBufferSize) {
        HRESULT hr = Flush();
        if (FAILED(hr)) return hr;
        if (size >= kBufferSize) {
            // Large blocks go straight to the file.
            hr = WriteAll(_descriptor, _flushed, bytes, size);
            if (FAILED(hr)) {
                _failed = true;
                return hr;
            }
            _flushed += size;
            return S_OK;
        }
    }
    _buffer.insert(_buffer.end(), bytes, bytes + size);
    return S_OK;
}

HRESULT StagedFile::Overwrite(std::uint64_t offset, const void* data, std::size_t size)
{
    if (_failed || _committed) return STG_E_WRITEFAULT;
    if (offset > Size() || size > Size() - offset) return E_INVALIDARG;
    const char* bytes = static_cast<const char*>(data);
    if (offset < _flushed) {
        std::size_t inFile = static_cast<std::size_t>(std::min<std::uint64_t>(size, _flushed - offset));
        HRESULT hr = WriteAll(_descriptor, offset, bytes, inFile);
        if (FAILED(hr)) {
            _failed = true;
            return hr;
        }
        offset += inFile;
        bytes += inFile;
        size -= inFile;
    }
    if (size > 0) std::memcpy(_buffer.data() + (offset - _flushed), bytes, size);
    return S_OK;
}

HRESULT StagedFile::Commit()
{
    if (_committed) return E_UNEXPECTED;
    HRESULT hr = Flush();
    if (SUCCEEDED(hr) && _streamDescriptor < 0) hr = PrepareToPlace();
    if (FAILED(hr)) {
        _failed = true;
        return hr;
    }
    // From here a signal waits for the outcome, so that the process never ends by it with the
    // output in place, nor ends with success before it is.
    OutputPlacement placement;
    hr = _streamDescriptor >= 0 ? CopyToStream(placement) : PutInPlace();
    if (FAILED(hr)) {
        _failed = true;
        return hr;
    }
    _committed = true;
    close(_descriptor);
    _descriptor = -1;
    if (!_temporaryName.empty() && _streamDescriptor >= 0) unlinkat(_folder, _temporaryName.c_str(), 0);
    _removal.Cancel();
    // The output is in place whatever the flush of its folder answers; the flush is still waited
    // for, so that a signal meanwhile ends the program once the name is on the disk.
    if (_streamDescriptor < 0 && _folderReadable) _folderFlushError = SyncError(_folder);
    placement.Placed();
    return _folderFlushError == 0 ? S_OK : kPlacedFolderNotFlushed;
}

HRESULT StagedFile::CopyToStream(const OutputPlacement& placement)
{
    std::vector<char> block(kBufferSize);
    for (std::uint64_t at = 0; at < _flushed;) {
        ssize_t got = pread(_descriptor, block.data(), block.size(), static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got < 0 ? HresultFromFileError(errno, STG_E_READFAULT) : STG_E_READFAULT;
        at += static_cast<std::uint64_t>(got);
        for (const char* next = block.data(); got > 0;) {
            // A signal stops a copy that has bytes left (a reader that takes none would hold it for
            // ever); one that comes after the last byte has gone finds the output whole.
            if (placement.Interrupted()) return E_ABORT;
            ssize_t written = write(_streamDescriptor, next, static_cast<std::size_t>(got));
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) return WriteFailure(errno);
            if (written == 0) return STG_E_MEDIUMFULL;
            next += written;
            got -= written;
        }
    }
    struct stat status {};
    if (fstat(_streamDescriptor, &status) == 0 && S_ISREG(status.st_mode)) return SyncToDisk(_streamDescriptor);
    return S_OK;
}

HRESULT StagedFile::PrepareToPlace()
{
    // A package that replaces another keeps its permissions.
    struct stat existing {};
    if (fstatat(_folder, _name.c_str(), &existing, 0) == 0 && S_ISREG(existing.st_mode)) fchmod(_descriptor, existing.st_mode & 07777);
    // The data is on the disk before the package takes the output's name.
    return SyncToDisk(_descriptor);
}

HRESULT StagedFile::PutInPlace()
{
    if (_temporaryName.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(_descriptor);
        int failure = 0;
        bool linked = MakeTemporaryName(TemporaryBase(_folder, _name), [&](const std::string& candidate) {
            SignalsHeld held;
            int done = linkat(AT_FDCWD, self.c_str(), _folder, candidate.c_str(), AT_SYMLINK_FOLLOW);
            if (done != 0 && errno == ENOENT) done = linkat(_descriptor, "", _folder, candidate.c_str(), AT_EMPTY_PATH);
            failure = done == 0 ? 0 : errno;
            if (failure == 0) {
                _temporaryName = candidate;
                _removal.Enter(_folder, candidate);
            }
            return failure;
        });
        if (!linked) return WriteFailure(failure);
    }
    {
        SignalsHeld held;
        if (renameat(_folder, _temporaryName.c_str(), _folder, _name.c_str()) != 0) {
            int failure = errno;
            unlinkat(_folder, _temporaryName.c_str(), 0);
            _temporaryName.clear();
            _removal.Cancel();
            return WriteFailure(failure);
        }
        _temporaryName.clear();
        _removal.Cancel();
    }
    return S_OK;
}

}  // namespace host::package
