/*
 * Turns host callbacks into part content whose bytes are fetched only when read.
 * StreamOpenerContent hands each caller the stream its opener makes. When no size was given, it
 * measures the size by seeking to the end. SequentialContent keeps a declared size and a reader
 * opener, and each OpenReadStream call creates a new SequentialContentStream that shares ownership
 * of the content. Each such stream has its own reader, positions and lock, so two streams over one
 * content never share a reader.
 */
#include "platform/pipeline/lazycontent.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "platform/com/comptr.h"
#include "platform/pipeline/comobject.h"
#include "platform/pipeline/contentreadstream.h"

namespace platform::pipeline {

namespace {

class StreamOpenerContent final : public PartContent {
public:
    StreamOpenerContent(StreamOpener opener, std::optional<ULONGLONG> size) : _opener(std::move(opener)), _size(size) {}

    HRESULT GetSize(ULONGLONG* size) const override
    {
        if (size == nullptr) return E_POINTER;
        *size = 0;
        // A known size answers without opening anything; otherwise a stream is opened only to seek
        // to its end, the position there being the size, and CComPtr releases it on return.
        if (_size) {
            *size = *_size;
            return S_OK;
        }
        CComPtr<IPrintReadStream> stream;
        HRESULT hr = OpenReadStream(&stream);
        if (FAILED(hr)) return hr;
        return stream->Seek(0, STREAM_SEEK_END, size);
    }

    HRESULT OpenReadStream(IPrintReadStream** stream) const override
    {
        if (stream == nullptr) return E_POINTER;
        *stream = nullptr;
        if (!_opener) return E_UNEXPECTED;
        HRESULT hr = _opener(stream);
        // A failing opener may still have set a stream; it is released here so a failure never
        // hands out a half-opened stream, and success without a stream counts as E_UNEXPECTED.
        if (FAILED(hr)) {
            if (*stream) (*stream)->Release();
            *stream = nullptr;
            return hr;
        }
        return *stream ? S_OK : E_UNEXPECTED;
    }

private:
    StreamOpener _opener;
    std::optional<ULONGLONG> _size;
};

class SequentialContent final : public PartContent, public std::enable_shared_from_this<SequentialContent> {
public:
    SequentialContent(ULONGLONG size, SequentialOpener opener) : _size(size), _opener(std::move(opener)) {}

    HRESULT GetSize(ULONGLONG* size) const override
    {
        if (size == nullptr) return E_POINTER;
        *size = _size;
        return S_OK;
    }
    HRESULT OpenReadStream(IPrintReadStream** stream) const override;

    HRESULT OpenReader(std::unique_ptr<SequentialReader>& reader) const
    {
        // Each call opens a fresh reader at byte 0; a reader left by a failing opener is dropped,
        // and success without a reader gives E_UNEXPECTED.
        reader.reset();
        if (!_opener) return E_UNEXPECTED;
        HRESULT hr = _opener(reader);
        if (FAILED(hr)) {
            reader.reset();
            return hr;
        }
        return reader ? S_OK : E_UNEXPECTED;
    }
    ULONGLONG Size() const { return _size; }

private:
    const ULONGLONG _size;
    SequentialOpener _opener;
};

// A read stream over a sequential reader: the reader is opened on the first read, skipped
// forward for a seek ahead and opened again for a seek back.
class SequentialContentStream final : public ComObject<IPrintReadStream> {
public:
    explicit SequentialContentStream(std::shared_ptr<const SequentialContent> content) : _content(std::move(content)) {}

    HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* newPosition) override
    {
        std::lock_guard guard(_lock);
        ULONGLONG position = 0;
        // Seeking only records the new position, within the declared size; the reader is brought
        // there lazily by the next ReadBytes.
        if (!ComputeSeekPosition(_position, _content->Size(), move, origin, position)) return STG_E_INVALIDFUNCTION;
        _position = position;
        if (newPosition) *newPosition = position;
        return S_OK;
    }

    HRESULT ReadBytes(void* buffer, ULONG size, ULONG* bytesRead, BOOL* endOfFile) override
    {
        if (bytesRead) *bytesRead = 0;
        if (endOfFile) *endOfFile = FALSE;
        if (buffer == nullptr && size != 0) return E_POINTER;
        std::lock_guard guard(_lock);
        const ULONGLONG total = _content->Size();
        ULONG read = 0;
        // At or past the declared size, or for a zero-length request, nothing is read; the call
        // still succeeds, with endOfFile taken from the position.
        if (_position < total && size != 0) {
            HRESULT hr = MoveReaderTo(_position);
            if (FAILED(hr)) return hr;
            // Readers may hand out little at a time; the caller gets a full buffer all the same.
            ULONG want = static_cast<ULONG>(std::min<ULONGLONG>(size, total - _position));
            // For example, total 100, position 90 and size 50 give want 10: the loop gathers those
            // 10 in as many pieces as the reader yields, and endOfFile then comes out TRUE.
            while (read < want) {
                ULONG piece = 0;
                hr = ReadFromReader(static_cast<char*>(buffer) + read, want - read, piece);
                if (FAILED(hr)) break;
                read += piece;
            }
            _position += read;
            // Bytes already read are handed out; the failure then comes with the next read.
            if (FAILED(hr) && read == 0) return hr;
        }
        if (bytesRead) *bytesRead = read;
        if (endOfFile) *endOfFile = _position >= total ? TRUE : FALSE;
        return S_OK;
    }

private:
    HRESULT MoveReaderTo(ULONGLONG position)
    {
        // A reader only goes forward, so with none open or one already past the target a new
        // reader starts at 0: a reader at 40 asked for 10 is reopened and skips 10 bytes, while
        // one asked for 60 just skips 20.
        if (_reader == nullptr || _readerPosition > position) {
            _reader.reset();
            _readerPosition = 0;
            HRESULT hr = _content->OpenReader(_reader);
            if (FAILED(hr)) return hr;
        }
        // Skipped bytes go through a 16 KiB stack buffer, each read capped so it never passes the
        // target position.
        char discard[16 * 1024];
        while (_readerPosition < position) {
            ULONG read = 0;
            HRESULT hr = ReadFromReader(discard, static_cast<ULONG>(std::min<ULONGLONG>(sizeof discard, position - _readerPosition)), read);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }

    // Reads at least one byte or fails: the reader must not run dry before the declared size. A
    // failed reader is given up, so the next read starts it afresh.
    HRESULT ReadFromReader(void* buffer, ULONG size, ULONG& read)
    {
        read = 0;
        HRESULT hr = _reader->Read(buffer, size, &read);
        if (FAILED(hr)) {
            _reader.reset();
            return hr;
        }
        if (read == 0 || read > size) {
            _reader.reset();
            return STG_E_READFAULT;
        }
        _readerPosition += read;
        return S_OK;
    }

    // Shared ownership keeps the content and its opener alive for as long as the stream exists.
    std::shared_ptr<const SequentialContent> _content;
    std::mutex _lock;
    std::unique_ptr<SequentialReader> _reader;
    // Where the open reader stands, as against _position, where the next ReadBytes starts; the two
    // differ after a seek until MoveReaderTo brings them together.
    ULONGLONG _readerPosition = 0;
    ULONGLONG _position = 0;
};

HRESULT SequentialContent::OpenReadStream(IPrintReadStream** stream) const
{
    // The new stream gets shared ownership through shared_from_this, which works because both
    // MakeLazyContent overloads create the content with make_shared; a failed allocation gives
    // E_OUTOFMEMORY.
    if (stream == nullptr) return E_POINTER;
    *stream = new (std::nothrow) SequentialContentStream(shared_from_this());
    return *stream ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

ContentPtr MakeLazyContent(StreamOpener opener, std::optional<ULONGLONG> size)
{
    return std::make_shared<StreamOpenerContent>(std::move(opener), size);
}

ContentPtr MakeLazyContent(ULONGLONG size, SequentialOpener opener)
{
    return std::make_shared<SequentialContent>(size, std::move(opener));
}

}  // namespace platform::pipeline
