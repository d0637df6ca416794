/*
 * Creates an unlinked temporary file with mkostemp, appends with positioned writes at the tracked
 * size and reads back with positioned reads, so no shared file offset is involved.
 * HresultFromErrno turns each failing call's errno into a storage HRESULT, with a fallback chosen
 * by the caller for any other error.
 */
#include "platform/pipeline/temporaryfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform::pipeline {

HRESULT HresultFromErrno(int error, HRESULT fallback)
{
    // For example ENOSPC gives STG_E_MEDIUMFULL, while an unmapped errno gives the fallback:
    // STG_E_WRITEFAULT from Create and Append, STG_E_READFAULT from ReadAt.
    switch (error) {
    case ENOSPC:
    case EDQUOT: return STG_E_MEDIUMFULL;
    case EFBIG: return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);  // past the process's file size limit
    case EACCES:
    case EPERM:
    case EROFS: return STG_E_ACCESSDENIED;
    case ENOENT:
    case ENOTDIR: return STG_E_FILENOTFOUND;
    case ENOMEM: return E_OUTOFMEMORY;
    default: return fallback;
    }
}

HRESULT TemporaryFile::Create(const std::string& directory, std::unique_ptr<TemporaryFile>& file)
{
    // Cleared first so that any failure leaves `file` null.
    file.reset();
    std::string folder = directory;
    if (folder.empty()) {
        const char* fromEnvironment = std::getenv("TMPDIR");
        folder = fromEnvironment && *fromEnvironment ? fromEnvironment : "/tmp";
    }
    // For example "/var/tmp" becomes the pattern "/var/tmp/xpspart-XXXXXX".
    if (folder.back() != '/') folder += '/';
    std::string pattern = folder + "xpspart-XXXXXX";
    // mkostemp rewrites the trailing X's in place, so it needs a mutable, NUL-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // O_CLOEXEC keeps the descriptor out of any process started through exec.
    int descriptor = mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) return HresultFromErrno(errno, STG_E_WRITEFAULT);
    // The name goes at once; the data stays reachable through the descriptor until it is closed.
    unlink(name.data());
    file = std::make_unique<TemporaryFile>(descriptor);
    return S_OK;
}

TemporaryFile::~TemporaryFile()
{
    if (_descriptor >= 0) close(_descriptor);
}

HRESULT TemporaryFile::Append(const void* data, std::size_t size)
{
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        // Writes at `_size` rather than at the descriptor's offset; a short write loops with the
        // rest, and `_size` grows only by bytes the kernel accepted.
        ssize_t written = pwrite(_descriptor, next, size, static_cast<off_t>(_size));
        if (written < 0) {
            if (errno == EINTR) continue;
            return HresultFromErrno(errno, STG_E_WRITEFAULT);
        }
        // A write of zero bytes without an error would loop forever, so it is taken as a full
        // medium.
        if (written == 0) return STG_E_MEDIUMFULL;
        next += written;
        size -= static_cast<std::size_t>(written);
        _size += static_cast<ULONGLONG>(written);
    }
    return S_OK;
}

HRESULT TemporaryFile::ReadAt(ULONGLONG offset, void* buffer, ULONG size, ULONG* bytesRead) const
{
    ULONG total = 0;
    char* next = static_cast<char*>(buffer);
    // Reads stop at `_size`: with `_size` 100, offset 90 and size 20, one pread asks for 10 bytes
    // and `*bytesRead` is 10; an offset at or past the end gives S_OK with 0.
    while (total < size && offset + total < _size) {
        ULONGLONG left = _size - (offset + total);
        std::size_t want = static_cast<std::size_t>(left < size - total ? left : size - total);
        ssize_t read = pread(_descriptor, next + total, want, static_cast<off_t>(offset + total));
        if (read < 0) {
            if (errno == EINTR) continue;
            // A failure reports 0 bytes even if earlier preads in the loop succeeded.
            if (bytesRead) *bytesRead = 0;
            return HresultFromErrno(errno, STG_E_READFAULT);
        }
        // A pread returning 0 means the file holds less than `_size`; what was read so far is
        // returned.
        if (read == 0) break;
        total += static_cast<ULONG>(read);
    }
    if (bytesRead) *bytesRead = total;
    return S_OK;
}

}  // namespace platform::pipeline
