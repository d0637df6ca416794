// Case of ASCII letters only, whatever the C library's locale: profile names, locale codes and
// file-name suffixes compare this way. Names in a code page that may be double-byte (registry
// keys, paths) change case by character instead (dbcs.h).
#pragma once

#include <string>
#include <string_view>

namespace platform::text {

inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string AsciiLower(std::string text)
{
    for (char& c : text) c = AsciiLower(c);
    return text;
}

inline std::string AsciiUpper(std::string text)
{
    for (char& c : text) c = AsciiUpper(c);
    return text;
}

// Whether text ends with suffix, which is given in lower case.
inline bool EndsWithNoCase(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size()) return false;
    text.remove_prefix(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (AsciiLower(text[i]) != suffix[i]) return false;
    return true;
}

}  // namespace platform::text
