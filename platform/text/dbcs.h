// Narrow text in a double-byte code page (932 Japanese, 936 Simplified Chinese, 949 Korean, 950
// Traditional Chinese): a lead byte starts a character of two bytes, and the second byte may be
// any byte from 0x40 on, the "\" (0x5C) among them in 932, 936 and 950. A path in such a page is
// split and joined only at characters, as the Windows calls do; a byte-wise search for "\" would
// cut a character such as 表 (0x95 0x5C) in two. Other code pages have one byte per character.
// Case is changed by character too: the second byte of ェ (0x83 0x46) is that of "F", and folded
// it would make デ (0x83 0x66).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/com/hresult.h"
#include "platform/text/ansi.h"

// Whether the byte starts a two-byte character in the code page.
BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);
// The same in the ANSI code page.
BOOL IsDBCSLeadByte(BYTE TestChar);

namespace platform::text {

// The bytes of the character that starts at `at` (a character boundary): 2 for a lead byte with a
// byte after it, else 1.
std::size_t AnsiCharLength(std::string_view text, std::size_t at, UINT codePage);

// The first character of `set` (ASCII characters) at or after `from`, which must be a character
// boundary; npos when there is none.
std::size_t FindAnsiCharOf(std::string_view text, std::string_view set, std::size_t from = 0,
                           UINT codePage = AnsiCodePage());
// The last character of `set` in the text; npos when there is none.
std::size_t FindLastAnsiCharOf(std::string_view text, std::string_view set, UINT codePage = AnsiCodePage());
// Whether the text's last character is `c` (an ASCII character), not the second byte of another.
bool EndsWithAnsiChar(std::string_view text, char c, UINT codePage = AnsiCodePage());
// The length of the text without the characters `c` (an ASCII character) that end it, found in
// one walk; `keep` bytes at its start stay whatever they are.
std::size_t LengthWithoutTrailingAnsiChar(std::string_view text, char c, std::size_t keep = 0,
                                          UINT codePage = AnsiCodePage());

// The text with each ASCII letter that is a character of its own in lower (upper) case; the
// second byte of a double-byte character stays as it is.
std::string AsciiLowerByCharacter(std::string text, UINT codePage = AnsiCodePage());
std::string AsciiUpperByCharacter(std::string text, UINT codePage = AnsiCodePage());

}  // namespace platform::text
