// The part that tells the stages after the filter that a part of the job may be discarded once
// they have reached a sentinel page. Sent on as a part of no known kind, just before the sentinel
// page.
//
// Every reference of a live discard-control part counts in the plug-in's ModuleObjectCount, so
// that the unload query answers S_FALSE exactly while one lives; later stages may add and drop
// references on their own threads, hence the interlocked counts and strings that never change
// once the part was sent.
#pragma once

#include <filterpipeline.h>

#include "heapwstring.h"

class DiscardControl : public IPartDiscardControl {
public:
    // One reference, counted in ModuleObjectCount; both URIs empty.
    DiscardControl();
    DiscardControl(const DiscardControl&) = delete;
    DiscardControl& operator=(const DiscardControl&) = delete;

    // IPartDiscardControl and IUnknown; E_NOINTERFACE (out set to null) otherwise.
    HRESULT QueryInterface(REFIID riid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    // New BSTR copies of the sentinel page URI and the URI of the part to discard, which the caller
    // frees. E_POINTER for a missing out-pointer; E_OUTOFMEMORY (and both null) when a copy cannot
    // be made.
    HRESULT GetDiscardProperties(BSTR* sentinelPage, BSTR* partToDiscard) override;

    virtual ~DiscardControl();

    // Replace both URIs; a string that cannot be allocated is thrown as CXDException. The narrow
    // and wide forms assign each text only when it differs from the current one (a null text
    // changes nothing).
    virtual HRESULT SetDiscardProperties(const char* sentinelPage, const char* partToDiscard);
    virtual HRESULT SetDiscardProperties(const WCHAR* sentinelPage, const WCHAR* partToDiscard);
    virtual HRESULT SetDiscardProperties(const CHeapWString& sentinelPage, const CHeapWString& partToDiscard);

private:
    volatile ULONG _refCount = 1;
    CHeapWString _sentinelPage;
    CHeapWString _partToDiscard;
};
