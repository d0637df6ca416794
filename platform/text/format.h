// printf-style formatting with Windows semantics.
//
// In a wide format "%s" is a wide string and "%hs" a narrow one; in a narrow format "%s" is narrow
// and "%ls"/"%S" wide ("%S" in a wide format is narrow). "%c" follows the same rule ("%hc",
// "%lc", "%C"). "%d %i %u %x %X %o" and their "l" forms are 32-bit; "%I64d", "%lld", "%I64u",
// "%llu", "%I64x", "%llx" are 64-bit; "%Id"/"%zu" are pointer-sized. Flags "-", "+", " ", "#",
// "0", width and precision (also "*") behave as in the C library; "%e %f %g %E %G %a" format a
// double; "%p" prints the pointer as 16 upper-case hex digits; "%%" is a percent sign. "%n" is
// refused (the call fails), as is an unknown conversion. A null string argument prints "(null)".
// A string or character of the other width is converted (narrow text is UTF-8); a precision on a
// string bounds the units read from the argument (UTF-16 units or bytes), so the argument need
// not be terminated within it.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/com/hresult.h"
#include "platform/text/wide.h"

namespace platform::text {

// Formats into buffer (capacity units including the terminator). Answers the number of units
// that the whole output has (without terminator), whether or not it fit; with a null buffer (or
// capacity 0) only counts. A truncated output is still terminated. Answers -1 for an invalid
// format.
int FormatWide(WCHAR* buffer, size_t capacity, const WCHAR* format, va_list args);
int FormatNarrow(char* buffer, size_t capacity, const char* format, va_list args);

std::u16string FormatWideString(const WCHAR* format, ...);
std::u16string FormatWideStringV(const WCHAR* format, va_list args);
// No printf format checking: the Windows forms ("%I64d", "%lu" of a DWORD, "%ls" of WCHAR text)
// are what this formatter is for.
std::string FormatNarrowString(const char* format, ...);
std::string FormatNarrowStringV(const char* format, va_list args);

}  // namespace platform::text

// The C runtime's counting functions: the characters the format produces (without terminator),
// -1 for an invalid format.
int _vscwprintf(const WCHAR* format, va_list args);
int _scwprintf(const WCHAR* format, ...);
int _vscprintf(const char* format, va_list args);
int _scprintf(const char* format, ...);

// Bounded formatting as the C runtime does it: answers the characters written, or -1 when the
// output did not fit (the buffer then holds as much as fits, terminated). count limits the
// characters written besides the terminator (_TRUNCATE: the buffer's room).
int _vsnwprintf_s(WCHAR* buffer, size_t sizeOfBuffer, size_t count, const WCHAR* format, va_list args);
int vswprintf_s(WCHAR* buffer, size_t sizeOfBuffer, const WCHAR* format, va_list args);
int swprintf_s(WCHAR* buffer, size_t sizeOfBuffer, const WCHAR* format, ...);
int _snwprintf_s(WCHAR* buffer, size_t sizeOfBuffer, size_t count, const WCHAR* format, ...);
int sprintf_s(char* buffer, size_t sizeOfBuffer, const char* format, ...);
int vsprintf_s(char* buffer, size_t sizeOfBuffer, const char* format, va_list args);
