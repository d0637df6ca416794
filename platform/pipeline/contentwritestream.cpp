/*
 * Collects a part's new bytes under one lock, then on the first Close hands the slot either the
 * finished content or a failed content carrying the builder's error.
 */
#include "platform/pipeline/contentwritestream.h"

namespace platform::pipeline {

ContentWriteStream::ContentWriteStream(std::shared_ptr<ContentSlot> target, ContentOptionsPtr options)
    : _target(std::move(target)), _builder(std::move(options))
{
}

HRESULT ContentWriteStream::WriteBytes(const void* buffer, ULONG size, ULONG* bytesWritten)
{
    // Zeroed first, so every failing path reports no bytes taken; a null buffer passes only with
    // size 0.
    if (bytesWritten) *bytesWritten = 0;
    if (buffer == nullptr && size != 0) return E_POINTER;
    std::lock_guard guard(_lock);
    if (_closed) return E_UNEXPECTED;
    HRESULT hr = _builder.Append(buffer, size);
    if (SUCCEEDED(hr) && bytesWritten) *bytesWritten = size;
    return hr;
}

HRESULT ContentWriteStream::Close()
{
    std::lock_guard guard(_lock);
    if (_closed) return S_FALSE;
    // Set before Finish, so a second Close answers S_FALSE even after a failed first one.
    _closed = true;
    ContentPtr content;
    HRESULT hr = _builder.Finish(content);
    _target->Replace(SUCCEEDED(hr) ? std::move(content) : MakeFailedContent(hr));
    return SUCCEEDED(hr) ? S_OK : hr;
}

}  // namespace platform::pipeline
