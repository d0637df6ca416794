/*
 * A logger that answers only to IFilterLogger and IUnknown and counts its references with
 * interlocked operations, deleting itself when the count falls to zero.
 */
#include "dummylogger.h"

// The constructor takes a reference for whoever creates the object.
DummyLogger::DummyLogger() { AddRef(); }

HRESULT DummyLogger::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IFilterLogger) || IsEqualIID(riid, IID_IUnknown)) {
        *ppv = static_cast<IFilterLogger*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG DummyLogger::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&_refCount)); }

ULONG DummyLogger::Release()
{
    LONG count = InterlockedDecrement(&_refCount);
    // The count returned is the one this call produced, so the object is never read after delete.
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}
