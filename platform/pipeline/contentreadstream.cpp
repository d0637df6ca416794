/*
 * Implements a seekable read stream over shared random-access content, with its own position
 * guarded by a mutex. Seek and ReadBytes both compute positions from the content's current size,
 * and the position arithmetic is in ComputeSeekPosition so that other streams can share it.
 */
#include "platform/pipeline/contentreadstream.h"

#include <limits>

namespace platform::pipeline {

bool ComputeSeekPosition(ULONGLONG current, ULONGLONG size, LONGLONG move, DWORD origin, ULONGLONG& result)
{
    ULONGLONG base = 0;
    switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = current; break;
    case STREAM_SEEK_END: base = size; break;
    default: return false;
    }
    constexpr ULONGLONG kLimit = static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max());
    if (move < 0) {
        // Negating the most negative value would overflow; compare in unsigned arithmetic instead.
        ULONGLONG back = static_cast<ULONGLONG>(-(move + 1)) + 1;
        // Seeking before the start is refused rather than clamped to zero.
        if (back > base) return false;
        result = base - back;
    } else {
        ULONGLONG forward = static_cast<ULONGLONG>(move);
        // Positions stay at most the largest LONGLONG, so the sum cannot wrap: an end-relative
        // seek on content that large is refused.
        if (base > kLimit || forward > kLimit - base) return false;
        result = base + forward;
    }
    return true;
}

ContentReadStream::ContentReadStream(std::shared_ptr<const RandomAccessContent> content) : _content(std::move(content)) {}

HRESULT ContentReadStream::Seek(LONGLONG move, DWORD origin, ULONGLONG* newPosition)
{
    std::lock_guard guard(_lock);
    ULONGLONG position = 0;
    // A refused seek leaves the position where it was.
    if (!ComputeSeekPosition(_position, _content->Size(), move, origin, position)) return STG_E_INVALIDFUNCTION;
    _position = position;
    if (newPosition) *newPosition = position;
    return S_OK;
}

HRESULT ContentReadStream::ReadBytes(void* buffer, ULONG size, ULONG* bytesRead, BOOL* endOfFile)
{
    if (bytesRead) *bytesRead = 0;
    if (endOfFile) *endOfFile = FALSE;
    if (buffer == nullptr && size != 0) return E_POINTER;
    std::lock_guard guard(_lock);
    ULONGLONG total = _content->Size();
    ULONG read = 0;
    // At or past the end, or with a zero size, nothing is read and S_OK comes back with zero
    // bytes.
    if (_position < total && size != 0) {
        HRESULT hr = _content->ReadAt(_position, buffer, size, &read);
        if (FAILED(hr)) return hr;
        // Content whose bytes run out before its size (a file cut short) must not look like a
        // stream that never ends.
        if (read == 0) return STG_E_READFAULT;
        _position += read;
    }
    if (bytesRead) *bytesRead = read;
    // End-of-file is reported on the call that reaches the end, not on a later empty read.
    if (endOfFile) *endOfFile = _position >= total ? TRUE : FALSE;
    return S_OK;
}

}  // namespace platform::pipeline
