// A part's write stream presented as a sequential stream, so that the XML DOM can save a print
// ticket straight into a new part. Destroying the adapter closes the part's stream.
#pragma once

#include <filterpipeline.h>

class PrintWriteStreamToSeqStream final : public ISequentialStream {
public:
    // Keeps a reference to target; null is thrown as E_POINTER.
    explicit PrintWriteStreamToSeqStream(IPrintWriteStream* target);
    ~PrintWriteStreamToSeqStream();
    PrintWriteStreamToSeqStream(const PrintWriteStreamToSeqStream&) = delete;
    PrintWriteStreamToSeqStream& operator=(const PrintWriteStreamToSeqStream&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    // Always E_NOTIMPL: the stream is for writing.
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    // Forwarded to the target's WriteBytes.
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    // Closes the target and answers its result, so a caller can tell a part that was not
    // completed; the destructor closes it otherwise.
    HRESULT CloseTarget();

private:
    volatile LONG _refCount = 1;
    IPrintWriteStream* _target;
    bool _closed = false;
};
