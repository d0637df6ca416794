// The user's locale for the launcher. With an OS-facts profile in use (XPSDRV_PROFILE) the
// locale is the profile's; without one it comes from LANG ("de_AT.UTF-8" gives 0x0c07), and
// en_US (1033) when LANG names no locale this layer knows.
#pragma once

#include <string>

#include "platform/com/hresult.h"
#include "platform/win32/osfacts.h"

using LANGID = WORD;
using LCTYPE = DWORD;

constexpr LCTYPE LOCALE_SISO639LANGNAME = 0x59;
constexpr LCTYPE LOCALE_SISO3166CTRYNAME = 0x5A;

// The user's language id by the rule above.
LANGID GetUserDefaultLangID();
// The two ISO names of a locale this layer knows; answers the characters copied with the
// terminator, or the size needed when cchData is 0. 0 (ERROR_INVALID_PARAMETER) for an unknown
// locale or another item, ERROR_INSUFFICIENT_BUFFER when the buffer is too small.
int GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData);

namespace platform::win32 {
// The locale named by a POSIX locale text ("fr_CA.UTF-8", "de"); 0 when unknown.
LCID LocaleFromPosixName(const std::string& name);
}  // namespace platform::win32
