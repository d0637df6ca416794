// The root of the framework's objects: a virtual reference-counting protocol and the IUnknown
// proxy. An object starts with no reference; the QueryInterface that hands it out gives it its
// first, and the last Release through any of its proxies deletes it.
#pragma once

#include <memory>

#include "xfproxies.h"

class XFUnknown {
public:
    XFUnknown();
    virtual ~XFUnknown();
    XFUnknown(const XFUnknown&) = delete;
    XFUnknown& operator=(const XFUnknown&) = delete;

    // IUnknown (the same proxy whichever proxy of the object is asked); anything else
    // E_NOINTERFACE. Subclasses answer their own interfaces first and fall back to this.
    virtual HRESULT QueryInterface(REFIID riid, void** ppv);
    virtual ULONG AddRef();
    virtual ULONG Release();

private:
    volatile LONG _refCount = 0;
    std::unique_ptr<IUnknownProxy<XFUnknown>> _unknownProxy;
};
