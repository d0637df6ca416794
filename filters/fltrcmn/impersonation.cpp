/*
 * Reads the job user's token from the pipeline's property bag and sets it on the calling thread;
 * ThreadImpersonation records whether it set one, so Revert, called directly or by the destructor,
 * clears the thread token at most once per Impersonate.
 */
#include "impersonation.h"

HRESULT ReadUserToken(IPrintPipelinePropertyBag* bag, HANDLE* token)
{
    if (bag == nullptr || token == nullptr) return E_POINTER;
    *token = nullptr;
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = bag->GetProperty(platform::pipeline::kUserSecurityTokenProperty, &value);
    if (SUCCEEDED(hr)) {
        switch (value.vt) {
        case VT_UINT_PTR:
        case VT_INT_PTR:
        case VT_UI8:
        case VT_I8:
            *token = reinterpret_cast<HANDLE>(value.uintPtrVal);
            break;
        default:
            hr = E_INVALIDARG;
            break;
        }
    }
    VariantClear(&value);
    return hr;
}

namespace {
// A failed call that left no error code must still read as a failure.
HRESULT LastErrorResult()
{
    DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL;
}
}  // namespace

ThreadImpersonation::~ThreadImpersonation() { Revert(); }

HRESULT ThreadImpersonation::Impersonate(HANDLE token)
{
    if (!SetThreadToken(nullptr, token)) return LastErrorResult();
    _active = true;
    return S_OK;
}

HRESULT ThreadImpersonation::Revert()
{
    if (!_active) return S_OK;
    // Cleared before the call, so a failed revert is not tried again by the destructor.
    _active = false;
    if (!SetThreadToken(nullptr, nullptr)) return LastErrorResult();
    return S_OK;
}
