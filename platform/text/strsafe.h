// Bounded string functions in the manner of strsafe: every call that cannot finish within the
// buffer truncates, terminates and answers STRSAFE_E_INSUFFICIENT_BUFFER; a zero size or a null
// buffer is STRSAFE_E_INVALID_PARAMETER. Sizes are counted in characters (Cch) or bytes (Cb).
#pragma once

#include <cstdarg>

#include "platform/com/hresult.h"

constexpr size_t STRSAFE_MAX_CCH = 2147483647;

HRESULT StringCchCopyW(WCHAR* dest, size_t cchDest, const WCHAR* src);
HRESULT StringCchCopyNW(WCHAR* dest, size_t cchDest, const WCHAR* src, size_t cchToCopy);
HRESULT StringCchCatW(WCHAR* dest, size_t cchDest, const WCHAR* src);
HRESULT StringCchCatNW(WCHAR* dest, size_t cchDest, const WCHAR* src, size_t cchToAppend);
HRESULT StringCchLengthW(const WCHAR* psz, size_t cchMax, size_t* pcchLength);
HRESULT StringCchPrintfW(WCHAR* dest, size_t cchDest, const WCHAR* format, ...);
HRESULT StringCchVPrintfW(WCHAR* dest, size_t cchDest, const WCHAR* format, va_list args);
HRESULT StringCbCopyW(WCHAR* dest, size_t cbDest, const WCHAR* src);
HRESULT StringCbPrintfW(WCHAR* dest, size_t cbDest, const WCHAR* format, ...);

HRESULT StringCchCopyA(char* dest, size_t cchDest, const char* src);
HRESULT StringCchCopyNA(char* dest, size_t cchDest, const char* src, size_t cchToCopy);
HRESULT StringCchCatA(char* dest, size_t cchDest, const char* src);
HRESULT StringCchLengthA(const char* psz, size_t cchMax, size_t* pcchLength);
HRESULT StringCchPrintfA(char* dest, size_t cchDest, const char* format, ...);
HRESULT StringCchVPrintfA(char* dest, size_t cchDest, const char* format, va_list args);
