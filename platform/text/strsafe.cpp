// Bounded string copies, appends, lengths and formatting in the manner of strsafe.
#include "platform/text/strsafe.h"

#include "platform/text/format.h"

namespace {

template <typename CharT>
bool ValidDestination(CharT* dest, size_t cchDest)
{
    // The upper bound keeps every size below what an int or a signed count can hold.
    return dest != nullptr && cchDest > 0 && cchDest <= STRSAFE_MAX_CCH;
}

// Copies up to cchToCopy units of src (a null source is empty) into dest; truncates when the
// buffer is too small.
template <typename CharT>
HRESULT CopyN(CharT* dest, size_t cchDest, const CharT* src, size_t cchToCopy)
{
    if (!ValidDestination(dest, cchDest)) return STRSAFE_E_INVALID_PARAMETER;
    // An oversized count still leaves dest terminated, so a caller that ignores the error reads an
    // empty string.
    if (cchToCopy > STRSAFE_MAX_CCH) {
        dest[0] = 0;
        return STRSAFE_E_INVALID_PARAMETER;
    }
    size_t i = 0;
    if (src) {
        for (; i < cchToCopy && src[i] != 0; ++i) {
            // Only the terminator's unit is left: with cchDest 3 and src "abcd", dest becomes "ab"
            // and the call answers STRSAFE_E_INSUFFICIENT_BUFFER; "ab" itself fits exactly and
            // answers S_OK.
            if (i + 1 == cchDest) {
                dest[i] = 0;
                return STRSAFE_E_INSUFFICIENT_BUFFER;
            }
            dest[i] = src[i];
        }
    }
    // A null src skips the loop, so dest becomes empty and the call succeeds.
    dest[i] = 0;
    return S_OK;
}

// Appends up to cchToAppend units; the destination must be terminated within its size.
template <typename CharT>
HRESULT CatN(CharT* dest, size_t cchDest, const CharT* src, size_t cchToAppend)
{
    if (!ValidDestination(dest, cchDest)) return STRSAFE_E_INVALID_PARAMETER;
    size_t existing = 0;
    while (existing < cchDest && dest[existing] != 0) ++existing;
    // No terminator within cchDest: the destination is left untouched and the call fails.
    if (existing == cchDest) return STRSAFE_E_INVALID_PARAMETER;
    // The copy starts on the existing terminator, so on truncation the earlier text stays and the
    // appended part is cut.
    return CopyN(dest + existing, cchDest - existing, src, cchToAppend);
}

// A string is valid only if its terminator lies inside the first cchMax units; otherwise the
// length reported is 0.
template <typename CharT>
HRESULT Length(const CharT* psz, size_t cchMax, size_t* pcchLength)
{
    size_t length = 0;
    if (psz && cchMax > 0 && cchMax <= STRSAFE_MAX_CCH) {
        while (length < cchMax && psz[length] != 0) ++length;
        if (length < cchMax) {
            if (pcchLength) *pcchLength = length;
            return S_OK;
        }
    }
    if (pcchLength) *pcchLength = 0;
    return STRSAFE_E_INVALID_PARAMETER;
}

HRESULT PrintResult(int length, size_t cchDest)
{
    // A negative length is FormatWide's or FormatNarrow's -1 for an invalid format.
    if (length < 0) return STRSAFE_E_INVALID_PARAMETER;
    // The length excludes the terminator, so it must be below cchDest: "abc" with cchDest 3
    // answers STRSAFE_E_INSUFFICIENT_BUFFER and leaves "ab".
    return static_cast<size_t>(length) < cchDest ? S_OK : STRSAFE_E_INSUFFICIENT_BUFFER;
}

}  // namespace

HRESULT StringCchCopyW(WCHAR* dest, size_t cchDest, const WCHAR* src) { return CopyN(dest, cchDest, src, STRSAFE_MAX_CCH); }

HRESULT StringCchCopyNW(WCHAR* dest, size_t cchDest, const WCHAR* src, size_t cchToCopy)
{
    return CopyN(dest, cchDest, src, cchToCopy);
}

HRESULT StringCchCatW(WCHAR* dest, size_t cchDest, const WCHAR* src) { return CatN(dest, cchDest, src, STRSAFE_MAX_CCH); }

HRESULT StringCchCatNW(WCHAR* dest, size_t cchDest, const WCHAR* src, size_t cchToAppend)
{
    // The count is checked here so that the call returns before CatN scans or writes dest.
    return cchToAppend > STRSAFE_MAX_CCH ? STRSAFE_E_INVALID_PARAMETER : CatN(dest, cchDest, src, cchToAppend);
}

HRESULT StringCchLengthW(const WCHAR* psz, size_t cchMax, size_t* pcchLength) { return Length(psz, cchMax, pcchLength); }

HRESULT StringCchVPrintfW(WCHAR* dest, size_t cchDest, const WCHAR* format, va_list args)
{
    if (!ValidDestination(dest, cchDest)) return STRSAFE_E_INVALID_PARAMETER;
    return PrintResult(platform::text::FormatWide(dest, cchDest, format, args), cchDest);
}

HRESULT StringCchPrintfW(WCHAR* dest, size_t cchDest, const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    // The va_list is consumed by the call, so it is ended here and used only once.
    const HRESULT hr = StringCchVPrintfW(dest, cchDest, format, args);
    va_end(args);
    return hr;
}

HRESULT StringCbCopyW(WCHAR* dest, size_t cbDest, const WCHAR* src)
{
    // The byte size is rounded down to whole WCHARs; a cbDest of 1 gives 0 characters and fails as
    // an invalid parameter.
    return StringCchCopyW(dest, cbDest / sizeof(WCHAR), src);
}

HRESULT StringCbPrintfW(WCHAR* dest, size_t cbDest, const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    // The same rounding as StringCbCopyW; the formatting and its errors are those of
    // StringCchVPrintfW.
    const HRESULT hr = StringCchVPrintfW(dest, cbDest / sizeof(WCHAR), format, args);
    va_end(args);
    return hr;
}

HRESULT StringCchCopyA(char* dest, size_t cchDest, const char* src) { return CopyN(dest, cchDest, src, STRSAFE_MAX_CCH); }

HRESULT StringCchCopyNA(char* dest, size_t cchDest, const char* src, size_t cchToCopy)
{
    return CopyN(dest, cchDest, src, cchToCopy);
}

HRESULT StringCchCatA(char* dest, size_t cchDest, const char* src) { return CatN(dest, cchDest, src, STRSAFE_MAX_CCH); }

HRESULT StringCchLengthA(const char* psz, size_t cchMax, size_t* pcchLength) { return Length(psz, cchMax, pcchLength); }

HRESULT StringCchVPrintfA(char* dest, size_t cchDest, const char* format, va_list args)
{
    if (!ValidDestination(dest, cchDest)) return STRSAFE_E_INVALID_PARAMETER;
    return PrintResult(platform::text::FormatNarrow(dest, cchDest, format, args), cchDest);
}

HRESULT StringCchPrintfA(char* dest, size_t cchDest, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const HRESULT hr = StringCchVPrintfA(dest, cchDest, format, args);
    va_end(args);
    return hr;
}
