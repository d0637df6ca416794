#include "bufferedprintwritestream.h"

#include <cstring>
#include <new>

BufferedPrintWriteStream::BufferedPrintWriteStream() : m_buffer(new (std::nothrow) BYTE[kBufferSize])
{
    if (!m_buffer) throw HRESULT(E_OUTOFMEMORY);
}

BufferedPrintWriteStream::~BufferedPrintWriteStream()
{
    if (m_target != nullptr) m_target->Release();
}

HRESULT BufferedPrintWriteStream::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (riid != __uuidof(IPrintWriteStream) && riid != __uuidof(IUnknown)) return E_NOINTERFACE;
    *object = static_cast<IPrintWriteStream*>(this);
    AddRef();
    return S_OK;
}

ULONG BufferedPrintWriteStream::AddRef() { return InterlockedIncrement(&m_references); }

ULONG BufferedPrintWriteStream::Release()
{
    const ULONG references = InterlockedDecrement(&m_references);
    if (references == 0) delete this;
    return references;
}

HRESULT BufferedPrintWriteStream::WriteBytes(const void* data, ULONG count, ULONG* bytesWritten)
{
    // Only the filter's own code writes here, and it reports failures by throwing.
    if (m_target == nullptr) throw HRESULT(E_FAIL);
    if (bytesWritten != nullptr) *bytesWritten = 0;
    if (count == 0) return S_OK;
    if (data == nullptr) return E_POINTER;

    if (count < m_bufferSize - m_fill) {
        std::memcpy(m_buffer.get() + m_fill, data, count);
        m_fill += count;
        if (bytesWritten != nullptr) *bytesWritten = count;
        return S_OK;
    }

    const HRESULT flushed = Flush();
    if (FAILED(flushed)) return flushed;

    if (count < m_bufferSize) {
        std::memcpy(m_buffer.get(), data, count);
        m_fill = count;
        if (bytesWritten != nullptr) *bytesWritten = count;
        return S_OK;
    }

    ULONG written = 0;
    const HRESULT hr = WriteToTarget(static_cast<const BYTE*>(data), count, &written);
    if (bytesWritten != nullptr) *bytesWritten = written;
    return hr;
}

HRESULT BufferedPrintWriteStream::Close()
{
    if (m_target == nullptr) throw HRESULT(E_FAIL);
    const HRESULT flushed = Flush();
    if (FAILED(flushed)) return flushed;
    return m_target->Close();
}

HRESULT BufferedPrintWriteStream::SetTarget(IPrintWriteStream* stream)
{
    HRESULT hr = S_OK;
    if (m_target != nullptr) {
        hr = Flush();
        // What the previous part's stream refused must not reach the next part.
        m_fill = 0;
    }
    if (stream != nullptr) stream->AddRef();
    IPrintWriteStream* previous = m_target;
    m_target = stream;
    if (previous != nullptr) previous->Release();
    return hr;
}

HRESULT BufferedPrintWriteStream::DropTarget() { return SetTarget(nullptr); }

HRESULT BufferedPrintWriteStream::Flush()
{
    if (m_fill == 0) return S_OK;
    if (m_target == nullptr) return E_UNEXPECTED;  // bytes are only ever buffered for a target

    ULONG written = 0;
    const HRESULT hr = WriteToTarget(m_buffer.get(), m_fill, &written);
    if (FAILED(hr)) {
        // Keep what was not taken at the front of the buffer, so a later flush continues in order.
        std::memmove(m_buffer.get(), m_buffer.get() + written, m_fill - written);
        m_fill -= written;
        return hr;
    }
    m_fill = 0;
    return hr;
}

HRESULT BufferedPrintWriteStream::WriteToTarget(const BYTE* data, ULONG count, ULONG* written)
{
    *written = 0;
    HRESULT hr = S_OK;
    while (*written < count) {
        const ULONG remaining = count - *written;
        ULONG taken = 0;
        hr = m_target->WriteBytes(data + *written, remaining, &taken);
        if (FAILED(hr)) return hr;
        // A stream that takes nothing would keep us here for ever; one that claims more than it
        // was offered cannot be trusted with the rest.
        if (taken == 0 || taken > remaining) return STG_E_WRITEFAULT;
        *written += taken;
    }
    return hr;
}
