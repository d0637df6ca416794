// The launcher's narrow (ANSI) string: the standard string with formatting, case-insensitive
// comparison, trimming, substrings, search and replace. Case rules are the classic C locale's:
// only ASCII letters change case; bytes 128-255 are neither letters nor white space.
#pragma once

#include <cstdarg>
#include <string>
#include <type_traits>

#include "platform/com/types.h"

class CStdStr;

// Compares the texts with both sides lowered (ASCII only); the result is the difference of the
// first differing lowered bytes taken as signed 8-bit values, so bytes 128-255 sort before ASCII.
// A null text counts as empty. The texts are walked by character in the ANSI code page, or in
// `codePage`: the second byte of a double-byte character is no letter and is compared as it is.
int CompareStringsNoCase(const char* a, const char* b);
int CompareStringsNoCase(const char* a, const char* b, UINT codePage);

namespace stdstr_detail {
// What a formatting argument becomes on its way to the C-style argument list: strings pass
// their text, everything else passes itself.
template <typename T>
inline decltype(auto) Pass(const T& value)
{
    if constexpr (std::is_base_of_v<std::string, T>)
        return value.c_str();
    else
        return (value);
}
}  // namespace stdstr_detail

class CStdStr : public std::string {
public:
    CStdStr() = default;
    // A pointer value of 0xFFFF or less (null, or a resource number passed as text) gives the
    // empty string.
    CStdStr(const char* text);  // NOLINT: implicit, as the standard string's
    CStdStr(const char* text, size_type count) : std::string(text, count) {}
    CStdStr(size_type count, char c) : std::string(count, c) {}
    CStdStr(const std::string& text) : std::string(text) {}  // NOLINT
    CStdStr(std::string&& text) : std::string(std::move(text)) {}  // NOLINT
    CStdStr(const CStdStr&) = default;
    CStdStr(CStdStr&&) = default;
    template <typename It>
    CStdStr(It first, It last) : std::string(first, last)
    {
    }

    CStdStr& operator=(const CStdStr& other);
    CStdStr& operator=(CStdStr&&) = default;
    CStdStr& operator=(const std::string& other);
    // Null empties the string; text inside the string itself is taken from that point to its end.
    CStdStr& operator=(const char* text);
    CStdStr& operator=(char c);
    CStdStr& Assign(const char* text) { return *this = text; }

    using std::string::operator+=;
    // Null appends nothing; text inside the string itself is appended correctly.
    CStdStr& operator+=(const char* text);

    CStdStr Left(int count) const;
    CStdStr Right(int count) const;
    CStdStr Mid(int first, int count) const;
    CStdStr Mid(int first) const;

    // Positions or -1. A null text is searched as the empty text.
    int Find(const char* text, int start = 0) const;
    int FindFirst(const char* text) const { return Find(text, 0); }
    // Last position at or before start (-1: from the end).
    int ReverseFind(const char* text, int start = -1) const;

    int CompareNoCase(const char* text) const { return CompareStringsNoCase(c_str(), text); }

    // Replaces the whole content with the formatted output (Windows printf semantics); outputs
    // beyond 43008 characters are cut there.
    void FormatV(const char* format, va_list args);
    template <typename... Args>
    void Format(const char* format, const Args&... args)
    {
        FormatArgs(format, stdstr_detail::Pass(args)...);
    }

    // Every occurrence, left to right; inserted text is never searched again. Answers the count.
    int Replace(const char* oldText, const char* newText);
    int Replace(char oldChar, char newChar);

    CStdStr& TrimLeft();
    CStdStr& TrimRight();
    CStdStr& Trim() { return TrimRight().TrimLeft(); }
    // ASCII letters only, by character in the ANSI code page (see CompareStringsNoCase).
    CStdStr& MakeLower();
    CStdStr& MakeUpper();

private:
    void FormatArgs(const char* format, ...);
};

CStdStr operator+(const CStdStr& a, const char* b);
CStdStr operator+(const CStdStr& a, const CStdStr& b);
CStdStr operator+(const char* a, const CStdStr& b);
CStdStr operator+(const CStdStr& a, const std::string& b);
CStdStr operator+(const std::string& a, const CStdStr& b);
CStdStr operator+(const CStdStr& a, std::string&& b);
CStdStr operator+(std::string&& a, const CStdStr& b);
CStdStr operator+(const CStdStr& a, char b);
CStdStr operator+(char a, const CStdStr& b);

// Classic-locale character classes used across the engine.
bool IsClassicSpace(char c);
char ClassicLower(char c);
char ClassicUpper(char c);
