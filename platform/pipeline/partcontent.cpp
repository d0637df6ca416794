/*
 * Implements the shared PartContent pieces. Random-access content gives each reader a
 * ContentReadStream that holds a shared reference to the content. Failed content answers its
 * stored error on every call. Two helpers drain a stream, or a whole content, into a std::string
 * in 64 KiB blocks.
 */
#include "platform/pipeline/partcontent.h"

#include <new>

#include "platform/com/comptr.h"
#include "platform/pipeline/contentreadstream.h"

namespace platform::pipeline {

HRESULT RandomAccessContent::GetSize(ULONGLONG* size) const
{
    if (size == nullptr) return E_POINTER;
    *size = Size();
    return S_OK;
}

HRESULT RandomAccessContent::OpenReadStream(IPrintReadStream** stream) const
{
    if (stream == nullptr) return E_POINTER;
    *stream = new (std::nothrow) ContentReadStream(shared_from_this());
    return *stream ? S_OK : E_OUTOFMEMORY;
}

namespace {

class FailedContent final : public PartContent {
public:
    explicit FailedContent(HRESULT failure) : _failure(failure) {}

    HRESULT GetSize(ULONGLONG* size) const override
    {
        if (size) *size = 0;
        return _failure;
    }
    HRESULT OpenReadStream(IPrintReadStream** stream) const override
    {
        if (stream) *stream = nullptr;
        return _failure;
    }

private:
    HRESULT _failure;
};

}  // namespace

ContentPtr MakeFailedContent(HRESULT failure)
{
    // A success code would make a failed content look readable, so any non-failing value is
    // replaced: MakeFailedContent(S_OK) stores E_FAIL.
    return std::make_shared<FailedContent>(FAILED(failure) ? failure : E_FAIL);
}

HRESULT ReadAllStream(IPrintReadStream* stream, std::string& bytes)
{
    if (stream == nullptr) return E_POINTER;
    bytes.clear();
    char block[64 * 1024];
    for (;;) {
        ULONG read = 0;
        BOOL endOfFile = FALSE;
        HRESULT hr = stream->ReadBytes(block, sizeof block, &read, &endOfFile);
        if (FAILED(hr)) return hr;
        try {
            bytes.append(block, read);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        // A zero-byte read also ends the loop, so a stream that never sets endOfFile cannot loop
        // forever.
        if (endOfFile || read == 0) return S_OK;
    }
}

HRESULT ReadAllContent(const PartContent& content, std::string& bytes)
{
    bytes.clear();
    CComPtr<IPrintReadStream> stream;
    HRESULT hr = content.OpenReadStream(&stream);
    if (FAILED(hr)) return hr;
    return ReadAllStream(stream, bytes);
}

}  // namespace platform::pipeline
