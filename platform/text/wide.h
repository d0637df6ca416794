// The wide-character C runtime functions that the filters use, over UTF-16 WCHAR text, and
// conversions between UTF-16 and UTF-8.
#pragma once

#include <cerrno>
#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/com/hresult.h"

// C runtime (WCHAR overloads of the usual names).
size_t wcslen(const WCHAR* s);
size_t wcsnlen(const WCHAR* s, size_t maxCount);
int wcscmp(const WCHAR* a, const WCHAR* b);
int wcsncmp(const WCHAR* a, const WCHAR* b, size_t n);
int _wcsicmp(const WCHAR* a, const WCHAR* b);    // ASCII letters compared case-insensitively
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n);
const WCHAR* wcschr(const WCHAR* s, WCHAR c);
WCHAR* wcschr(WCHAR* s, WCHAR c);
const WCHAR* wcsrchr(const WCHAR* s, WCHAR c);
WCHAR* wcsrchr(WCHAR* s, WCHAR c);
const WCHAR* wcsstr(const WCHAR* s, const WCHAR* sub);
WCHAR* wcsstr(WCHAR* s, const WCHAR* sub);
// Numbers keep the 32-bit range of Windows' long: wcstoul saturates at 0xFFFFFFFF, wcstol at
// 0x7FFFFFFF / -0x80000000 (errno ERANGE). wcstod reads "." as the decimal point whatever the
// locale.
unsigned long wcstoul(const WCHAR* s, WCHAR** end, int base);
long wcstol(const WCHAR* s, WCHAR** end, int base);
double wcstod(const WCHAR* s, WCHAR** end);
int _wtoi(const WCHAR* s);
WCHAR towlower(WCHAR c);  // ASCII letters only
WCHAR towupper(WCHAR c);
int lstrlenW(const WCHAR* s);

// Bounded copies as the secure C runtime does them: 0 on success, EINVAL for a null or empty
// destination or a null source, ERANGE when the text does not fit; on failure the destination
// is emptied. wcsncpy_s with count _TRUNCATE copies what fits instead and answers STRUNCATE
// when it had to cut.
constexpr size_t _TRUNCATE = static_cast<size_t>(-1);
constexpr int STRUNCATE = 80;
int wcscpy_s(WCHAR* dest, size_t destSize, const WCHAR* src);
int wcsncpy_s(WCHAR* dest, size_t destSize, const WCHAR* src, size_t count);
int wcscat_s(WCHAR* dest, size_t destSize, const WCHAR* src);

// Splits a Windows path ("C:\dir\name.ext", "/" accepted too) into drive, directory (with its
// trailing separator), base name and extension (with its dot). Any out pointer may be null with
// a size of 0. Answers 0, or ERANGE when a part does not fit (all parts are then emptied).
int _wsplitpath_s(const WCHAR* path, WCHAR* drive, size_t driveSize, WCHAR* dir, size_t dirSize, WCHAR* fname,
                  size_t fnameSize, WCHAR* ext, size_t extSize);
int _wmakepath_s(WCHAR* path, size_t size, const WCHAR* drive, const WCHAR* dir, const WCHAR* fname, const WCHAR* ext);

// Code page conversion (CP_UTF8; CP_ACP is taken as UTF-8 as well). With cbMultiByte or
// cchWideChar 0 the call answers the size needed. A length of -1 converts through the
// terminator, which is then counted. Invalid input (an unpaired surrogate, ill-formed UTF-8)
// becomes U+FFFD, or fails with ERROR_NO_UNICODE_TRANSLATION under WC_ERR_INVALID_CHARS /
// MB_ERR_INVALID_CHARS. Answers 0 on failure with the last error set (ERROR_INSUFFICIENT_BUFFER,
// ERROR_INVALID_PARAMETER, ERROR_NO_UNICODE_TRANSLATION). CP_UTF8 takes no default character
// (ERROR_INVALID_PARAMETER); for CP_ACP usedDefaultChar tells whether a replacement was made.
constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int cchWideChar, char* multiByte,
                        int cbMultiByte, const char* defaultChar, BOOL* usedDefaultChar);
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* multiByte, int cbMultiByte, WCHAR* wide,
                        int cchWideChar);

namespace platform::text {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
std::string ToUtf8(const WCHAR* text);  // null gives ""
// UTF-8 to UTF-16; an invalid sequence becomes U+FFFD.
std::u16string FromUtf8(std::string_view text);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view text);
// The same conversions appended to (or replacing) a string kept for reuse; ASCII, which markup
// nearly all is, is copied unit for unit.
void AppendUtf8(std::string& out, std::u16string_view text);
void AssignUtf16(std::u16string& out, std::string_view text);

}  // namespace platform::text

// A wide string literal as WCHAR text: L"..." is 32-bit on this system, u"..." is UTF-16.
#define WIDE(s) u##s
