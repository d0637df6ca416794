#include "textconvert.h"

#include <cstring>
#include <string>

#include "platform/text/ansi.h"
#include "platform/text/wide.h"

namespace {

template <typename Char>
Char* NewCopy(const std::basic_string<Char>& text)
{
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
