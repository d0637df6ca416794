/*
 * Lets a writer that expects ISequentialStream write into a part's IPrintWriteStream. Writes pass
 * straight through, and the part stream is closed exactly once: by CloseTarget, or otherwise when
 * the last reference goes.
 */
#include "printwritestreamtoseqstream.h"

PrintWriteStreamToSeqStream::PrintWriteStreamToSeqStream(IPrintWriteStream* target) : _target(target)
{
    if (target == nullptr) throw HRESULT(E_POINTER);
    target->AddRef();
}

PrintWriteStreamToSeqStream::~PrintWriteStreamToSeqStream()
{
    // Ensures a part whose caller never called CloseTarget is still closed.
    if (!_closed) _target->Close();
    _target->Release();
}

HRESULT PrintWriteStreamToSeqStream::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_ISequentialStream)) return E_NOINTERFACE;
    *ppv = static_cast<ISequentialStream*>(this);
    AddRef();
    return S_OK;
}

ULONG PrintWriteStreamToSeqStream::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&_refCount)); }

ULONG PrintWriteStreamToSeqStream::Release()
{
    const LONG count = InterlockedDecrement(&_refCount);
    // The count comes from InterlockedDecrement, never from the freed object.
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

HRESULT PrintWriteStreamToSeqStream::Read(void*, ULONG, ULONG*) { return E_NOTIMPL; }

HRESULT PrintWriteStreamToSeqStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten)
{
    return _target->WriteBytes(pv, cb, pcbWritten);
}

HRESULT PrintWriteStreamToSeqStream::CloseTarget()
{
    // Marked first, so the destructor does not close again even when Close fails.
    _closed = true;
    return _target->Close();
}
