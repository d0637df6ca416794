/*
 * Keeps the reference count with interlocked operations, so calls from several threads do not lose
 * counts, and deletes the object when the count falls to zero. QueryInterface answers only
 * IUnknown, through the object's own proxy.
 */
#include "xfunknown.h"

#include "xfclassname.h"
#include "xfdebugtrace.h"

XFUnknown::XFUnknown() : _unknownProxy(std::make_unique<IUnknownProxy<XFUnknown>>(this)) {}

XFUnknown::~XFUnknown() = default;

HRESULT XFUnknown::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) {
        XFDebugTrace("XFUnknown::QueryInterface", "ppv is NULL, returning E_INVALIDARG\n");
        return E_INVALIDARG;
    }
    if (IsEqualIID(riid, IID_IUnknown)) {
        XFDebugTrace("XFUnknown::QueryInterface", "riid == IID_IUnknown\n");
        _unknownProxy->AddRef();
        *ppv = static_cast<IUnknown*>(_unknownProxy.get());
        return S_OK;
    }
    XFDebugTrace("XFUnknown::QueryInterface", "riid not supported, returning E_NOINTERFACE\n");
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG XFUnknown::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&_refCount)); }

ULONG XFUnknown::Release()
{
    // The decremented value is used rather than _refCount, which is gone after the delete: a count
    // of 1 becomes 0, the object is deleted and 0 is returned.
    LONG count = InterlockedDecrement(&_refCount);
    if (count == 0) {
        XFDebugTrace("XFUnknown::Release", "Reference count reached zero for object of type: %s\n",
                     XFClassName(typeid(*this)).c_str());
        // Deletes through the virtual destructor, so the subclass and every proxy it owns go too.
        delete this;
    }
    return static_cast<ULONG>(count);
}
