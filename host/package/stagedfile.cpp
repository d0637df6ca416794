/*
 * Writes a new file beside its destination and moves it into place only when it is complete.
 * Create opens an unnamed file in the destination's folder, or a freshly named one where that is
 * unavailable. Append buffers up to 64 KiB and writes beyond it with pwrite at the running offset,
 * and Overwrite patches bytes on disk or in the buffer. Commit flushes, copies the old file's
 * permission bits, names an unnamed file by linking it, and renames that name over the
 * destination. A write failure marks the object failed for good, and the destructor removes an
 * uncommitted named file.
 */
#include "host/package/stagedfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

#include "platform/pipeline/temporaryfile.h"

namespace host::package {

namespace {

using platform::pipeline::HresultFromErrno;

constexpr std::size_t kBufferSize = 64 * 1024;

std::string FolderOf(const std::string& path)
{
    // Examples: "out/a.zip" gives "out", "/a.zip" gives "/", and "a.zip" gives ".".
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The permissions a new file gets from this process.
mode_t NewFileMode()
{
    // umask can only be read by setting it, so it is set to 0 and put back at once; a mask of 022
    // gives 0644.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

HRESULT WriteAll(int descriptor, std::uint64_t offset, const char* data, std::size_t size)
{
    // pwrite may write fewer bytes than asked, so it repeats until all are out, retrying calls cut
    // short by a signal.
    while (size > 0) {
        ssize_t written = pwrite(descriptor, data, size, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            return HresultFromErrno(errno, STG_E_WRITEFAULT);
        }
        if (written == 0) return STG_E_MEDIUMFULL;
        data += written;
        offset += static_cast<std::uint64_t>(written);
        size -= static_cast<std::size_t>(written);
    }
    return S_OK;
}

// A name beside `path` that nothing uses yet, for `make` to create; false when none could be made.
template <typename Make>
bool MakeTemporaryName(const std::string& path, Make make)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // Mixing the clock with the process ID makes two processes starting together unlikely to draw
    // the same names.
    auto seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                (static_cast<std::uint64_t>(getpid()) << 32);
    // Only EEXIST, a name already taken, moves on to another name; any other error ends the
    // search.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = path + ".";
        for (int i = 0; i < 6; ++i) {
            // Each step advances a 64-bit linear congruential generator and uses its high bits to
            // pick one of 36 characters, as sizeof also counts the terminating null.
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

StagedFile::StagedFile(std::string path, int descriptor, std::string temporaryName)
    : _path(std::move(path)), _descriptor(descriptor), _temporaryName(std::move(temporaryName))
{
    // Append never lets the buffer grow past kBufferSize, so this reserve avoids any reallocation.
    _buffer.reserve(kBufferSize);
}

HRESULT StagedFile::Create(const std::string& path, std::unique_ptr<StagedFile>& file)
{
    file.reset();
    // The folder, not the path, is opened: O_TMPFILE makes a file with no name there.
    int descriptor = open(FolderOf(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    std::string temporaryName;
    if (descriptor < 0) {
        // File systems (and kernels) without unnamed files get a temporary name instead.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return HresultFromErrno(errno, STG_E_WRITEFAULT);
        int failure = 0;
        bool made = MakeTemporaryName(path, [&](const std::string& name) {
            // O_EXCL makes a taken name fail with EEXIST, which makes MakeTemporaryName try
            // another name.
            descriptor = open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, NewFileMode());
            if (descriptor >= 0) temporaryName = name;
            failure = descriptor >= 0 ? 0 : errno;
            return failure;
        });
        if (!made) return HresultFromErrno(failure, STG_E_WRITEFAULT);
    }
    // The descriptor is not yet owned by an object, so on allocation failure it is closed here.
    file.reset(new (std::nothrow) StagedFile(path, descriptor, std::move(temporaryName)));
    if (!file) {
        close(descriptor);
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

StagedFile::~StagedFile()
{
    // Closing the last descriptor of an unnamed file discards it; a named one must also be
    // unlinked.
    if (_descriptor >= 0) close(_descriptor);
    if (!_committed && !_temporaryName.empty()) unlink(_temporaryName.c_str());
}

HRESULT StagedFile::Flush()
{
    // Once a write has failed the contents are uncertain, so Flush, and through it Append and
    // Commit, fails from then on.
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
    // Example: with 60 KiB buffered, 10 KiB flushes the 60 and buffers the 10; 100 KiB flushes,
    // then goes straight to the file; 64 KiB into an empty buffer just fills it.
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
    // The subtraction keeps offset + size from overflowing; the range must lie within the bytes
    // already appended.
    if (offset > Size() || size > Size() - offset) return E_INVALIDARG;
    const char* bytes = static_cast<const char*>(data);
    // Example: with 100 bytes on disk and 50 buffered, 4 bytes at offset 98 put 2 in the file at
    // 98 and 2 at the start of the buffer.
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
    if (FAILED(hr)) return hr;
    // A package that replaces another keeps its permissions.
    struct stat existing {};
    // Only a regular file's permission bits are copied; otherwise the mode from creation stays.
    if (stat(_path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) fchmod(_descriptor, existing.st_mode & 07777);

    std::string name = _temporaryName;
    if (name.empty()) {
        // The /proc entry is linked with AT_SYMLINK_FOLLOW; where that path is missing (ENOENT),
        // AT_EMPTY_PATH links the descriptor itself.
        const std::string self = "/proc/self/fd/" + std::to_string(_descriptor);
        int failure = 0;
        bool linked = MakeTemporaryName(_path, [&](const std::string& candidate) {
            int done = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW);
            if (done != 0 && errno == ENOENT) done = linkat(_descriptor, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH);
            if (done == 0) name = candidate;
            failure = done == 0 ? 0 : errno;
            return failure;
        });
        if (!linked) return HresultFromErrno(failure, STG_E_WRITEFAULT);
    }
    // rename replaces the destination in one step, so it is seen either old or complete.
    if (rename(name.c_str(), _path.c_str()) != 0) {
        int failure = errno;
        unlink(name.c_str());
        // Cleared so the destructor does not unlink the name again.
        _temporaryName.clear();
        return HresultFromErrno(failure, STG_E_WRITEFAULT);
    }
    _committed = true;
    close(_descriptor);
    // Set to -1 so the destructor leaves the closed descriptor alone.
    _descriptor = -1;
    return S_OK;
}

}  // namespace host::package
