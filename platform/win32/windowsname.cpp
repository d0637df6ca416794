#include "platform/win32/windowsname.h"

#include <algorithm>

#include "platform/text/ansi.h"
#include "platform/text/wide.h"

namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }

}  // namespace

std::string platform::win32::WindowsFormOfName(std::string_view nativeName)
{
    const bool backslash = nativeName.find('\\') != std::string_view::npos;
    const bool ascii = std::all_of(nativeName.begin(), nativeName.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!backslash && (ascii || platform::text::AnsiCodePage() == CP_UTF8)) return std::string(nativeName);
    // Character by character, each converted on its own: a conversion of the whole that meets
    // characters without a form costs the converter a new start at each of them.
    const std::u16string wide = platform::text::FromUtf8(nativeName);
    std::string form;
    for (std::size_t at = 0; at < wide.size();) {
        const std::size_t units = IsHighSurrogate(wide[at]) && at + 1 < wide.size() ? 2 : 1;
        const std::u16string_view character(wide.data() + at, units);
        at += units;
        if (character == u"\\") {
            form += '?';
            continue;
        }
        bool usedDefault = false;
        std::string one = platform::text::Utf16ToAnsi(character, &usedDefault);
        form += !usedDefault && platform::text::AnsiToUtf16(one) == character ? one : std::string("?");
    }
    return form;
}

bool platform::win32::HoldsWildcard(std::string_view windowsPath)
{
    // "?" and "*" are ASCII characters that no second byte of a double-byte character takes.
    return windowsPath.find_first_of("?*") != std::string_view::npos;
}
