// A UTF-16LE text file's bytes, byte-order mark first, as the launcher's files come from Windows.
#pragma once

#include <string>

inline std::string Utf16File(const std::u16string& text)
{
    std::string bytes("\xFF\xFE");
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}
