/*
 * Walks narrow text one character at a time. IsDBCSLeadByteEx knows the lead bytes of 932, 936,
 * 949 and 950, and every other page counts as one byte per character. AnsiCharLength is the single
 * step that every search, trim and case change uses. Each walk starts at a character boundary,
 * usually the start of the text, because a second byte may equal an ASCII byte such as "\".
 */
#include "platform/text/dbcs.h"

#include <algorithm>
#include <utility>

#include "platform/text/asciicase.h"

namespace {

bool InSet(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

template <typename Change>
std::string ChangeSingleBytes(std::string text, UINT codePage, Change change)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = platform::text::AnsiCharLength(text, at, codePage);
        if (length == 1) text[at] = change(text[at]);
        at += length;
    }
    return text;
}

}  // namespace

BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar)
{
    switch (CodePage) {
    case 932: return (TestChar >= 0x81 && TestChar <= 0x9F) || (TestChar >= 0xE0 && TestChar <= 0xFC);
    case 936:
    case 949:
    case 950: return TestChar >= 0x81 && TestChar <= 0xFE;
    default: return FALSE;
    }
}

BOOL IsDBCSLeadByte(BYTE TestChar) { return IsDBCSLeadByteEx(platform::text::AnsiCodePage(), TestChar); }

namespace platform::text {

std::size_t AnsiCharLength(std::string_view text, std::size_t at, UINT codePage)
{
    // A lead byte in the last position has no partner, so it counts as one byte.
    return at + 1 < text.size() && IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[at])) ? 2 : 1;
}

std::size_t FindAnsiCharOf(std::string_view text, std::string_view set, std::size_t from, UINT codePage)
{
    for (std::size_t at = from; at < text.size(); at += AnsiCharLength(text, at, codePage))
        if (InSet(set, text[at])) return at;
    return std::string_view::npos;
}

std::size_t FindLastAnsiCharOf(std::string_view text, std::string_view set, UINT codePage)
{
    std::size_t found = std::string_view::npos;
    for (std::size_t at = 0; at < text.size(); at += AnsiCharLength(text, at, codePage))
        if (InSet(set, text[at])) found = at;
    return found;
}

bool EndsWithAnsiChar(std::string_view text, char c, UINT codePage)
{
    if (text.empty() || text.back() != c) return false;
    // Only a walk from the start tells whether the last byte is a character of its own.
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t length = AnsiCharLength(text, at, codePage);
        // In 932 the text 0x95 0x5C ends in "\", but the walk finds a two-byte character ending
        // there, so the answer is false.
        if (at + length == text.size()) return length == 1;
        at += length;
    }
    return false;
}

std::size_t LengthWithoutTrailingAnsiChar(std::string_view text, char c, std::size_t keep, UINT codePage)
{
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = AnsiCharLength(text, at, codePage);
        at += length;
        // end marks the end of the last character that is not a trailing `c`, or that lies within
        // `keep`. For "C:\" with c "\" the result is 2 when keep is 0 and 3 when keep is 3.
        if (length != 1 || text[at - 1] != c || at <= keep) end = at;
    }
    return std::max(end, std::min(keep, text.size()));
}

std::string AsciiLowerByCharacter(std::string text, UINT codePage)
{
    return ChangeSingleBytes(std::move(text), codePage, [](char c) { return AsciiLower(c); });
}

std::string AsciiUpperByCharacter(std::string text, UINT codePage)
{
    return ChangeSingleBytes(std::move(text), codePage, [](char c) { return AsciiUpper(c); });
}

}  // namespace platform::text
