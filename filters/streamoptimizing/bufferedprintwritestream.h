// A write stream that collects the many small writes of the markup handlers in a 64 KB buffer and
// hands them to a part's write stream in large blocks. One writer serves one part after another:
// SetTarget, any number of WriteBytes, Close, DropTarget.
//
// No byte is lost without a failure being answered: a target that takes fewer bytes than offered
// is called again with the rest, and a target that fails or stops taking bytes makes the flush
// fail, which every operation that flushes passes on to its caller.
//
// Used by one thread at a time; only the reference count is interlocked.
#pragma once

#include <memory>

#include <filterpipeline.h>
#include <windows.h>

class BufferedPrintWriteStream : public IPrintWriteStream {
public:
    static constexpr ULONG kBufferSize = 0x10000;

    // Starts without a target and with a reference count of 1. A buffer that cannot be allocated
    // is thrown as the HRESULT E_OUTOFMEMORY.
    BufferedPrintWriteStream();
    BufferedPrintWriteStream(const BufferedPrintWriteStream&) = delete;
    BufferedPrintWriteStream& operator=(const BufferedPrintWriteStream&) = delete;

    // IPrintWriteStream and IUnknown; E_NOINTERFACE otherwise, E_POINTER for a null out.
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // Buffers the bytes while they fit behind the ones already held (the buffer never becomes
    // full); otherwise flushes first, then buffers them, or hands 64 KB or more straight to the
    // target. bytesWritten (optional) receives the count taken. A failed flush or target write is
    // answered, null data with a count is E_POINTER; without a target the HRESULT E_FAIL is
    // thrown.
    HRESULT WriteBytes(const void* data, ULONG count, ULONG* bytesWritten) override;
    // Flushes, then closes the target and answers its result; the target stays attached. When the
    // flush fails the target is not closed, so the part is not taken as complete, and the flush's
    // failure is answered. Without a target the HRESULT E_FAIL is thrown.
    HRESULT Close() override;

    // Releases the target without flushing or closing it: held bytes are dropped.
    virtual ~BufferedPrintWriteStream();

    // Flushes the held bytes into the current target, if any, then attaches stream (null for
    // none) and releases the previous target. The switch happens even when the flush fails: bytes
    // that the previous target refused belong to its part, are dropped with it, and the failure is
    // answered.
    virtual HRESULT SetTarget(IPrintWriteStream* stream);
    // Flushes into the current target, if any, and releases it; like SetTarget(nullptr).
    virtual HRESULT DropTarget();
    // Hands every held byte to the target, calling it again while it takes fewer than offered.
    // A failure of the target is answered as it is, a call that takes no bytes as
    // STG_E_WRITEFAULT; the bytes not taken then stay held, in order, for a later flush.
    virtual HRESULT Flush();

private:
    // Writes all count bytes to the target, retrying short writes; written receives the count
    // taken, also on failure.
    HRESULT WriteToTarget(const BYTE* data, ULONG count, ULONG* written);

    volatile ULONG m_references = 1;
    IPrintWriteStream* m_target = nullptr;
    std::unique_ptr<BYTE[]> m_buffer;
    ULONG m_bufferSize = kBufferSize;
    ULONG m_fill = 0;
};
