/*
 * Implements IStream over a std::string shared through shared_ptr, plus three factory and helper
 * functions. CreateStreamOnHGlobal makes an empty writable stream, and CreateStreamOnBytes copies
 * bytes into a read-only one. Clone shares the same string but keeps its own position, so writes
 * through one clone are seen by the others. Each new object starts with a count of one, which
 * belongs to the caller. ReadWholeStream drains any sequential stream into a string.
 */
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "platform/com/runtime.h"
#include "platform/com/stream.h"
#include "platform/win32/interlocked.h"

namespace {

// A stream over a growable memory block; read-only when made from fixed bytes.
class MemoryStream final : public IStream {
public:
    // The result of CoFileTimeNow is ignored; on failure _created stays all zero.
    MemoryStream(std::shared_ptr<std::string> data, bool readOnly) : _data(std::move(data)), _readOnly(readOnly)
    {
        CoFileTimeNow(&_created);
    }
    virtual ~MemoryStream() = default;

    // IUnknown, ISequentialStream and IStream all answer with the same pointer.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISequentialStream) || IsEqualIID(riid, IID_IStream)) {
            *ppv = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return InterlockedIncrement(&_refs); }
    // Deletes the object when the count reaches zero. Clones hold their own counts, and the string
    // lives on while any of them does.
    ULONG Release() override
    {
        ULONG count = InterlockedDecrement(&_refs);
        if (count == 0) delete this;
        return count;
    }

    // The position may lie past the end after Seek or SetSize, and then nothing is available.
    // Example: size 10, position 8, cb 5 copies 2 bytes, moves to 10 and answers S_FALSE.
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        if (pv == nullptr && cb != 0) return STG_E_INVALIDPOINTER;
        std::size_t size = _data->size();
        std::size_t available = _position < size ? size - _position : 0;
        std::size_t count = std::min<std::size_t>(cb, available);
        if (count) std::memcpy(pv, _data->data() + _position, count);
        _position += count;
        if (pcbRead) *pcbRead = static_cast<ULONG>(count);
        return count == cb ? S_OK : S_FALSE;
    }

    // *pcbWritten is zeroed first, so every failure reports 0.
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if (pcbWritten) *pcbWritten = 0;
        if (_readOnly) return STG_E_ACCESSDENIED;
        if (pv == nullptr && cb != 0) return STG_E_INVALIDPOINTER;
        if (cb == 0) return S_OK;
        try {
            // Writing past the end fills the gap with zeros. Example: size 4, position 6, cb 3
            // grows the string to 6, overlaps nothing and appends, giving size 9.
            if (_position > _data->size()) _data->resize(_position, '\0');
            std::size_t overlap = std::min<std::size_t>(cb, _data->size() - _position);
            // The overlapping bytes are overwritten and the rest are appended, all in one replace.
            _data->replace(_position, overlap, static_cast<const char*>(pv), cb);
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        } catch (const std::length_error&) {
            return STG_E_MEDIUMFULL;
        }
        // The position moves only after a successful replace.
        _position += cb;
        if (pcbWritten) *pcbWritten = cb;
        return S_OK;
    }

    // Computes base plus move. A result that overflows or is negative is refused, while one past
    // the end is allowed. Example: size 100, STREAM_SEEK_END with -30 gives 70.
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        long long base;
        switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = static_cast<long long>(_position); break;
        case STREAM_SEEK_END: base = static_cast<long long>(_data->size()); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        if ((move.QuadPart > 0 && base > std::numeric_limits<long long>::max() - move.QuadPart)
            || base + move.QuadPart < 0)
            return STG_E_INVALIDFUNCTION;
        _position = static_cast<std::size_t>(base + move.QuadPart);
        if (newPosition) newPosition->QuadPart = _position;
        return S_OK;
    }

    // The position is not moved. Shrinking below it leaves the position past the end, so later
    // reads return 0 bytes.
    HRESULT SetSize(ULARGE_INTEGER size) override
    {
        if (_readOnly) return STG_E_ACCESSDENIED;
        try {
            _data->resize(static_cast<std::size_t>(size.QuadPart), '\0');
        } catch (const std::exception&) {
            return STG_E_MEDIUMFULL;
        }
        return S_OK;
    }

    // Copies from the current position, at most cb bytes and at most what remains. Writes go in
    // chunks of 1 MiB (1 << 20) so each fits a ULONG. It stops at a failure or a short write, and
    // the position moves by what the target took. pcbRead and pcbWritten get the same value.
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override
    {
        if (target == nullptr) return STG_E_INVALIDPOINTER;
        std::size_t size = _data->size();
        std::size_t available = _position < size ? size - _position : 0;
        std::size_t count = static_cast<std::size_t>(std::min<ULONGLONG>(cb.QuadPart, available));
        ULONGLONG written = 0;
        HRESULT hr = S_OK;
        while (written < count) {
            ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(count - written, 1u << 20));
            ULONG done = 0;
            hr = target->Write(_data->data() + _position + written, chunk, &done);
            written += done;
            if (FAILED(hr) || done != chunk) break;
        }
        _position += static_cast<std::size_t>(written);
        if (pcbRead) pcbRead->QuadPart = written;
        if (pcbWritten) pcbWritten->QuadPart = written;
        return FAILED(hr) ? hr : S_OK;
    }

    // Changes go straight into memory, so Commit and Revert have nothing to do.
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

    // All three times are the creation time. The memset leaves pwcsName null whatever flag is
    // passed, so there is no name to free.
    HRESULT Stat(STATSTG* stat, DWORD) override
    {
        if (stat == nullptr) return STG_E_INVALIDPOINTER;
        std::memset(stat, 0, sizeof *stat);
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = _data->size();
        stat->ctime = stat->mtime = stat->atime = _created;
        stat->grfMode = _readOnly ? STGM_READ : STGM_READWRITE;
        return S_OK;
    }

    // The clone shares _data and the read-only flag, copies the position, and starts with its own
    // count of one.
    HRESULT Clone(IStream** out) override
    {
        if (out == nullptr) return STG_E_INVALIDPOINTER;
        auto* clone = new (std::nothrow) MemoryStream(_data, _readOnly);
        if (clone == nullptr) return E_OUTOFMEMORY;
        clone->_position = _position;
        *out = clone;
        return S_OK;
    }

private:
    ULONG _refs = 1;
    std::shared_ptr<std::string> _data;
    std::size_t _position = 0;
    bool _readOnly;
    FILETIME _created{};
};

}  // namespace

// *ppstm is set to null before the hGlobal check, so every failure after the first leaves it null.
HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL /*fDeleteOnRelease*/, LPSTREAM* ppstm)
{
    if (ppstm == nullptr) return E_INVALIDARG;
    *ppstm = nullptr;
    if (hGlobal != nullptr) return E_INVALIDARG;  // only streams that own their memory
    auto* stream = new (std::nothrow) MemoryStream(std::make_shared<std::string>(), false);
    if (stream == nullptr) return E_OUTOFMEMORY;
    *ppstm = stream;
    return S_OK;
}

// The bytes are copied, so the caller may free data once this returns. An allocation failure from
// new is caught and answered as E_OUTOFMEMORY.
HRESULT platform::com::CreateStreamOnBytes(const void* data, SIZE_T size, IStream** ppstm)
{
    if (ppstm == nullptr || (data == nullptr && size != 0)) return E_INVALIDARG;
    *ppstm = nullptr;
    try {
        auto bytes = std::make_shared<std::string>(static_cast<const char*>(data), size);
        *ppstm = new MemoryStream(std::move(bytes), true);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// out is cleared first and then filled in 64 KiB reads. It stops at S_FALSE or at a read of 0
// bytes. A failing read returns its result, leaving out with the bytes read so far.
HRESULT platform::com::ReadWholeStream(ISequentialStream* stream, std::string& out)
{
    if (stream == nullptr) return E_POINTER;
    out.clear();
    char buffer[65536];
    for (;;) {
        ULONG read = 0;
        HRESULT hr = stream->Read(buffer, sizeof buffer, &read);
        if (FAILED(hr)) return hr;
        out.append(buffer, read);
        if (hr == S_FALSE || read == 0) return S_OK;
    }
}
