// Conversions between the launcher's narrow ANSI texts and wide (UTF-16) texts. Every text these
// return is new and released by the caller with delete[].
#pragma once

#include "platform/com/hresult.h"
#include "stdstr.h"

// Null for a null text.
char* WideToAnsi(const WCHAR* text);
WCHAR* AnsiToWide(const char* text);
WCHAR* AnsiToWide(const CStdStr& text);
// A NUL-terminated copy (length + 1 bytes).
char* CopyToHeap(const CStdStr& text);
CStdStr CStdStrFromWide(const WCHAR* text);

// Narrow text between code pages (0 is the system ANSI code page); a code page that iconv does
// not know leaves the system's in its place.
std::string WideInCodePage(const std::u16string& text, UINT codePage);
CStdStr Recoded(const CStdStr& text, UINT fromCodePage, UINT toCodePage);
