// Narrow "ANSI" text of the launcher: bytes in a Windows code page, converted through iconv.
// The process's ANSI code page is the OS-facts profile's (default 1252); 65001 is UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/hresult.h"

namespace platform::text {

// The code page that narrow launcher text is in.
UINT AnsiCodePage();

// ANSI to UTF-16. Bytes that the code page does not define become U+FFFD. False when the code
// page is unknown to iconv.
bool AnsiToUtf16(std::string_view text, UINT codePage, std::u16string& out);
// UTF-16 to ANSI. Characters without a form in the code page become "?" (usedDefault tells).
bool Utf16ToAnsi(std::u16string_view text, UINT codePage, std::string& out, bool* usedDefault = nullptr);

// With the process's code page; a code page iconv lacks leaves the bytes as they are.
std::u16string AnsiToUtf16(std::string_view text);
std::string Utf16ToAnsi(std::u16string_view text, bool* usedDefault = nullptr);
// File names: ANSI paths become UTF-8 at the file call, and names read back become ANSI.
std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);

}  // namespace platform::text
