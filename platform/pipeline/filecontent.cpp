/*
 * Reads the temporary file, clamped to the size taken at construction.
 */
#include "platform/pipeline/filecontent.h"

namespace platform::pipeline {

HRESULT FileContent::ReadAt(ULONGLONG offset, void* buffer, ULONG size, ULONG* bytesRead) const
{
    if (offset >= _size) {
        if (bytesRead) *bytesRead = 0;
        return S_OK;
    }
    ULONGLONG left = _size - offset;
    // With _size 100, offset 90 and size 20, only 10 bytes are asked of the file.
    return _file->ReadAt(offset, buffer, left < size ? static_cast<ULONG>(left) : size, bytesRead);
}

}  // namespace platform::pipeline
