/*
 * Converts text between narrow ANSI and UTF-16 through the platform text helpers. Pointer results
 * come from NewCopy as new arrays the caller frees with delete[]; CStdStrFromWide frees its
 * intermediate itself. Code page 0 resolves to the system ANSI code page, and a conversion that
 * fails in a named page falls back to the system default conversion.
 */
#include "textconvert.h"

#include <cstring>
#include <string>

#include "platform/text/ansi.h"
#include "platform/text/wide.h"

namespace {

template <typename Char>
Char* NewCopy(const std::basic_string<Char>& text)
{
    // One extra unit for the terminator, which basic_string::copy does not write.
    auto* copy = new Char[text.size() + 1];
    text.copy(copy, text.size());
    copy[text.size()] = 0;
    return copy;
}

}  // namespace

char* WideToAnsi(const WCHAR* text)
{
    if (text == nullptr) return nullptr;
    return NewCopy(platform::text::Utf16ToAnsi(std::u16string_view(text, wcslen(text))));
}

WCHAR* AnsiToWide(const char* text)
{
    if (text == nullptr) return nullptr;
    return NewCopy(platform::text::AnsiToUtf16(text));
}

WCHAR* AnsiToWide(const CStdStr& text) { return NewCopy(platform::text::AnsiToUtf16(text)); }

char* CopyToHeap(const CStdStr& text) { return NewCopy<char>(text); }

CStdStr CStdStrFromWide(const WCHAR* text)
{
    char* ansi = WideToAnsi(text);
    CStdStr result(ansi);
    delete[] ansi;
    return result;
}

namespace {

UINT Resolved(UINT codePage) { return codePage == 0 ? platform::text::AnsiCodePage() : codePage; }

}  // namespace

std::string WideInCodePage(const std::u16string& text, UINT codePage)
{
    std::string narrow;
    // On failure, the default conversion of the system code page replaces the result.
    if (!platform::text::Utf16ToAnsi(text, Resolved(codePage), narrow)) narrow = platform::text::Utf16ToAnsi(text);
    return narrow;
}

CStdStr Recoded(const CStdStr& text, UINT fromCodePage, UINT toCodePage)
{
    // Pages equal after resolving, such as 0 and the system page, return the text unchanged.
    if (Resolved(fromCodePage) == Resolved(toCodePage)) return text;
    std::u16string wide;
    if (!platform::text::AnsiToUtf16(text, Resolved(fromCodePage), wide)) wide = platform::text::AnsiToUtf16(text);
    return CStdStr(WideInCodePage(wide, toCodePage));
}
