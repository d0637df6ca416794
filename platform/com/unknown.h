// IUnknown, the root of every COM-style interface, and IClassFactory.
#pragma once

#include <type_traits>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

DECLARE_INTERFACE_IID(IUnknown, "00000000-0000-0000-C000-000000000046");
DECLARE_INTERFACE_IID(IClassFactory, "00000001-0000-0000-C000-000000000046");
DECLARE_INTERFACE_IID(IDispatch, "00020400-0000-0000-C000-000000000046");

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    template <typename Q>
    HRESULT QueryInterface(Q** pp)
    {
        return QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
    }

protected:
    ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(BOOL fLock) = 0;

protected:
    ~IClassFactory() = default;
};

// The automation interface is only needed as a type here; nothing is invoked through it.
struct IDispatch : IUnknown {
protected:
    ~IDispatch() = default;
};

#define IID_PPV_ARGS(pp) __uuidof(std::remove_pointer_t<std::remove_pointer_t<decltype(pp)>>), reinterpret_cast<void**>(pp)
