// A temporary file for part content that is too large to keep in memory. It is unlinked as soon
// as it is made, so it disappears with its descriptor whatever way the process ends.
#pragma once

#include <memory>
#include <string>

#include "platform/com/hresult.h"

namespace platform::pipeline {

class TemporaryFile {
public:
    // Creates an empty file in `directory` (empty: $TMPDIR, else /tmp) and unlinks it.
    static HRESULT Create(const std::string& directory, std::unique_ptr<TemporaryFile>& file);

    // Takes ownership of an open read-write descriptor.
    explicit TemporaryFile(int descriptor) : _descriptor(descriptor) {}
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Appends all `size` bytes or fails (a full disk is STG_E_MEDIUMFULL); after a failure the
    // file's length no longer says what was written, so callers give the file up.
    HRESULT Append(const void* data, std::size_t size);
    // Reads up to `size` bytes at `offset`, fewer only at the end of the file. Safe from several
    // threads at once (positioned reads).
    HRESULT ReadAt(ULONGLONG offset, void* buffer, ULONG size, ULONG* bytesRead) const;
    // Bytes appended so far.
    ULONGLONG Size() const { return _size; }

private:
    int _descriptor;
    ULONGLONG _size = 0;
};

// The HRESULT for a failed file call's errno.
HRESULT HresultFromErrno(int error, HRESULT fallback);

}  // namespace platform::pipeline
