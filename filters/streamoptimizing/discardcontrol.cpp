/*
 * Implements the discard-control part as a COM object holding two URIs, the sentinel page and the
 * part to discard, which GetDiscardProperties hands out as new BSTR copies. The setters replace
 * the stored URIs from narrow, wide or CHeapWString text.
 */
#include "discardcontrol.h"

#include "dllentry.h"
#include "methodlog.h"

DiscardControl::DiscardControl()
{
    // The single reference that construction starts with is counted in ModuleObjectCount, like
    // every later one.
    InterlockedIncrement(&ModuleObjectCount);
}

DiscardControl::~DiscardControl() = default;

HRESULT DiscardControl::QueryInterface(REFIID riid, void** out)
{
    constexpr const WCHAR* kName = u"DiscardControl::QueryInterface";
    HRESULT hr = S_OK;
    try {
        if (out == nullptr) throw HRESULT(E_POINTER);
        *out = nullptr;
        if (IsEqualIID(riid, __uuidof(IPartDiscardControl))) {
            ModuleLogger->LogTrace(kName, u"Request processed for REFIID IID_IPartDiscardControl\n");
        } else if (IsEqualIID(riid, IID_IUnknown)) {
            ModuleLogger->LogTrace(kName, u"Request processed for REFIID IID_IUnknown\n");
        } else {
            throw HRESULT(E_NOINTERFACE);
        }
        *out = static_cast<IPartDiscardControl*>(this);
        AddRef();
    } catch (HRESULT caught) {
        // Failures here are routine answers to callers probing for interfaces: trace level only.
        hr = caught;
        // E_NOINTERFACE is not logged at all; other thrown results, such as E_POINTER for a null
        // out, are.
        if (hr != E_NOINTERFACE) ModuleLogger->LogTrace(kName, kCaughtHResultFormat, hr, __LINE__, WIDE_FILE);
    } catch (...) {
        hr = E_UNEXPECTED;
        ModuleLogger->LogTrace(kName, kCaughtUnexpectedFormat, __LINE__, WIDE_FILE);
    }
    return hr;
}

ULONG DiscardControl::AddRef()
{
    // ModuleObjectCount rises with every reference and falls with every Release, so it moves in
    // step with _refCount.
    InterlockedIncrement(&ModuleObjectCount);
    return InterlockedIncrement(&_refCount);
}

ULONG DiscardControl::Release()
{
    const ULONG count = InterlockedDecrement(&_refCount);
    if (count != 0) {
        InterlockedDecrement(&ModuleObjectCount);
        return count;
    }
    // Only reached once the count has dropped to 0; nothing of the object is touched after the
    // delete.
    ModuleLogger->LogTrace(u"DiscardControl::Release", u"DiscardControl reference count is %u, deleting object\n", count);
    InterlockedDecrement(&ModuleObjectCount);
    delete this;
    return 0;
}

HRESULT DiscardControl::GetDiscardProperties(BSTR* sentinelPage, BSTR* partToDiscard)
{
    constexpr const WCHAR* kName = u"DiscardControl::GetDiscardProperties";
    if (sentinelPage == nullptr || partToDiscard == nullptr) return LogMethodExit(kName, E_POINTER);
    *sentinelPage = SysAllocString(_sentinelPage.GetString());
    *partToDiscard = SysAllocString(_partToDiscard.GetString());
    HRESULT hr = S_OK;
    // Both copies are attempted before either is checked, so a failure of one frees the other;
    // SysFreeString ignores a null BSTR.
    if (*sentinelPage == nullptr || *partToDiscard == nullptr) {
        // A caller must never take a missing name for an empty one.
        SysFreeString(*sentinelPage);
        SysFreeString(*partToDiscard);
        *sentinelPage = nullptr;
        *partToDiscard = nullptr;
        hr = E_OUTOFMEMORY;
    }
    return LogMethodExit(kName, hr);
}

HRESULT DiscardControl::SetDiscardProperties(const char* sentinelPage, const char* partToDiscard)
{
    // A null text leaves its string unchanged; an equal text is not reassigned.
    if (sentinelPage != nullptr && _sentinelPage != sentinelPage) _sentinelPage = sentinelPage;
    if (partToDiscard != nullptr && _partToDiscard != partToDiscard) _partToDiscard = partToDiscard;
    return S_OK;
}

HRESULT DiscardControl::SetDiscardProperties(const WCHAR* sentinelPage, const WCHAR* partToDiscard)
{
    if (sentinelPage != nullptr && _sentinelPage != sentinelPage) _sentinelPage = sentinelPage;
    if (partToDiscard != nullptr && _partToDiscard != partToDiscard) _partToDiscard = partToDiscard;
    return S_OK;
}

HRESULT DiscardControl::SetDiscardProperties(const CHeapWString& sentinelPage, const CHeapWString& partToDiscard)
{
    // Both copies are made before either field changes. A copy that throws therefore leaves both
    // URIs as they were, and arguments that are the fields themselves are copied before they are
    // swapped out.
    CHeapWString sentinel(sentinelPage.GetString());
    CHeapWString part(partToDiscard.GetString());
    _sentinelPage.Swap(sentinel);
    _partToDiscard.Swap(part);
    return S_OK;
}
