/*
 * Implements the VARIANT lifetime and conversion helpers over the tagged union declared in the
 * header. VariantInit zeroes a variant and VariantClear releases what it owns before
 * re-initialising it. VariantCopy and VariantChangeType build their result in a local VARIANT
 * first, and only then clear the destination and overwrite it, so a failure leaves the destination
 * as it was. Conversion goes through a single signed 64-bit integer from ToInteger, except for the
 * floating, boolean and unsigned 64-bit cases that format text themselves.
 */
#include "platform/com/variant.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/text/wide.h"

void VariantInit(VARIANT* pvarg)
{
    if (pvarg == nullptr) return;
    // Zeroing the whole struct also clears the reserved words and every union byte, so no stale
    // pointer survives a clear.
    std::memset(pvarg, 0, sizeof *pvarg);
    pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* pvarg)
{
    if (pvarg == nullptr) return E_INVALIDARG;
    // Only values held directly are released; a VT_BYREF variant is just reset, and nothing it
    // points to is freed.
    if ((pvarg->vt & VT_BYREF) == 0) {
        switch (pvarg->vt) {
        case VT_BSTR:
            SysFreeString(pvarg->bstrVal);
            break;
        case VT_UNKNOWN:
            if (pvarg->punkVal) pvarg->punkVal->Release();
            break;
        case VT_DISPATCH:
            if (pvarg->pdispVal) pvarg->pdispVal->Release();
            break;
        default:
            break;
        }
    }
    VariantInit(pvarg);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc)
{
    if (pvargDest == nullptr || pvargSrc == nullptr) return E_INVALIDARG;
    // Copying a variant onto itself returns at once and changes nothing.
    if (pvargDest == pvargSrc) return S_OK;
    // The bitwise copy covers every plain value; only the owned members below are replaced or
    // given a reference of their own.
    VARIANT copy = *pvargSrc;
    if ((copy.vt & VT_BYREF) == 0) {
        if (copy.vt == VT_BSTR && pvargSrc->bstrVal != nullptr) {
            // Allocating by the stored length keeps embedded nulls and the exact length of the
            // source string.
            copy.bstrVal = SysAllocStringLen(pvargSrc->bstrVal, SysStringLen(pvargSrc->bstrVal));
            if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
        } else if (copy.vt == VT_UNKNOWN && copy.punkVal) {
            copy.punkVal->AddRef();
        } else if (copy.vt == VT_DISPATCH && copy.pdispVal) {
            copy.pdispVal->AddRef();
        }
    }
    // The old destination is released only after the copy is complete.
    VariantClear(pvargDest);
    *pvargDest = copy;
    return S_OK;
}

namespace {

// Widens any integer, boolean, floating or decimal-string variant to a signed 64-bit value; a
// VT_BOOL true becomes -1, the VARIANT_TRUE value.
bool ToInteger(const VARIANT& v, long long& out)
{
    switch (v.vt) {
    case VT_I1: out = v.cVal; return true;
    case VT_UI1: out = v.bVal; return true;
    case VT_I2: out = v.iVal; return true;
    case VT_UI2: out = v.uiVal; return true;
    case VT_I4: case VT_INT: out = v.lVal; return true;
    case VT_UI4: case VT_UINT: out = v.ulVal; return true;
    case VT_I8: case VT_INT_PTR: out = v.llVal; return true;
    case VT_UI8: case VT_UINT_PTR: out = static_cast<long long>(v.ullVal); return true;
    case VT_BOOL: out = v.boolVal ? -1 : 0; return true;
    // Floating values are truncated toward zero: 2.9 gives 2 and -2.9 gives -2.
    case VT_R4: out = static_cast<long long>(v.fltVal); return true;
    case VT_R8: out = static_cast<long long>(v.dblVal); return true;
    case VT_BSTR: {
        if (v.bstrVal == nullptr) return false;
        std::string text = platform::text::ToUtf8(v.bstrVal);
        char* end = nullptr;
        errno = 0;
        out = std::strtoll(text.c_str(), &end, 10);
        // The whole text must be digits in range: "42" gives 42, while "42x", an empty string and
        // an out-of-range number (errno set) all fail.
        return end != text.c_str() && *end == 0 && errno == 0;
    }
    default:
        return false;
    }
}

}  // namespace

HRESULT VariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, USHORT /*wFlags*/, VARTYPE vt)
{
    if (pvargDest == nullptr || pvarSrc == nullptr) return E_INVALIDARG;
    VARIANT result;
    VariantInit(&result);
    if (pvarSrc->vt == vt) {
        HRESULT hr = VariantCopy(&result, pvarSrc);
        if (FAILED(hr)) return hr;
    } else if (vt == VT_BSTR) {
        std::string text;
        if (pvarSrc->vt == VT_R8 || pvarSrc->vt == VT_R4) {
            // std::to_string formats with six decimals, so 1.5 becomes "1.500000".
            text = std::to_string(pvarSrc->vt == VT_R8 ? pvarSrc->dblVal : pvarSrc->fltVal);
        } else if (pvarSrc->vt == VT_BOOL) {
            text = pvarSrc->boolVal ? "True" : "False";
        } else {
            long long n;
            if (!ToInteger(*pvarSrc, n)) return DISP_E_TYPEMISMATCH;
            // Unsigned 64-bit values are formatted from ullVal, so the largest value prints as
            // 18446744073709551615 rather than the -1 that ToInteger's cast would give.
            text = (pvarSrc->vt == VT_UI8 || pvarSrc->vt == VT_UINT_PTR) ? std::to_string(pvarSrc->ullVal) : std::to_string(n);
        }
        std::u16string wide = platform::text::FromUtf8(text);
        result.vt = VT_BSTR;
        result.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        if (result.bstrVal == nullptr) return E_OUTOFMEMORY;
    } else {
        long long n;
        if (!ToInteger(*pvarSrc, n)) return DISP_E_TYPEMISMATCH;
        result.vt = vt;
        switch (vt) {
        case VT_I4: case VT_INT: result.lVal = static_cast<LONG>(n); break;
        case VT_UI4: case VT_UINT: result.ulVal = static_cast<ULONG>(n); break;
        case VT_I8: result.llVal = n; break;
        case VT_UI8: result.ullVal = static_cast<ULONGLONG>(n); break;
        case VT_BOOL: result.boolVal = n ? VARIANT_TRUE : VARIANT_FALSE; break;
        case VT_R8: result.dblVal = static_cast<double>(n); break;
        // Target types without a case here are refused, and pvargDest is left unchanged.
        default: return DISP_E_BADVARTYPE;
        }
    }
    // Reached only once result is complete; every failure above returns before the destination is
    // touched.
    VariantClear(pvargDest);
    *pvargDest = result;
    return S_OK;
}
