// Reading the logger's configuration string: free text in which each setting is a key followed by
// a value in double quotes, such as TimeStamp="on" ComponentName="PosterDLL".
//
// The text is read from left to right as words and quoted values:
// - a word is a run of ASCII letters, digits and underscores;
// - a double quote that is not inside a value opens a value, which runs to the next double quote;
// - a value belongs to the last word that stands before its opening quote, after the previous
//   value; whatever else stands there (blanks, "=", punctuation, further words) is skipped. A value
//   with no word before it belongs to no key;
// - a value without a closing quote is ignored, so nothing past the end of the text is read.
// A key is thus found only as a whole word outside quotes: "Entry" does not match inside
// "EntryMarker", nor anywhere inside a quoted value. Keys compare case-sensitively. When a key is
// set more than once, its first setting wins: the configuration client puts the default string
// ahead of the other components' strings so that the default's settings take precedence.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <windows.h>

class ConfigString {
public:
    // A null text reads as empty. Throws std::bad_alloc when memory runs out.
    explicit ConfigString(const WCHAR* text);

    // The value of the key's first setting; null when the key is not set.
    const std::u16string* Find(std::u16string_view key) const noexcept;
    // A switch is on only when its first setting is exactly "on"; unset or any other value is off.
    bool IsOn(std::u16string_view key) const noexcept;

private:
    // First settings only. Looked up by key, so that a text with many settings is read in a time
    // that grows with its length only.
    std::map<std::u16string, std::u16string, std::less<>> m_settings;
};
