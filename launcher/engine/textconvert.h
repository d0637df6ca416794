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
