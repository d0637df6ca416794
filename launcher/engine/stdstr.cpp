/*
 * Implements the narrow string on top of the standard string. Comparison and character classes
 * follow classic C rules, walked by ANSI character. Assignment and append cope with null and with
 * text taken from the string itself. Substring and search members clamp their arguments and answer
 * -1 instead of npos. Formatting tries a stack buffer first and formats into the string again only
 * for long output.
 */
#include "stdstr.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/text/dbcs.h"
#include "platform/text/format.h"

namespace {

// Rooms of the successive formatting tries: each adds 2048 characters more than the last added.
constexpr int kFormatRooms[] = {2048, 6144, 12288, 20480, 30720, 43008};
// Only the first and last rooms are used: the stack try and the cap on kept output.
constexpr int kFirstRoom = kFormatRooms[0];
constexpr int kLastRoom = kFormatRooms[std::size(kFormatRooms) - 1];

// Null counts here too, so CStdStr(nullptr) gives the empty string.
bool IsResourceNumber(const char* text) { return reinterpret_cast<std::uintptr_t>(text) <= 0xFFFF; }

}  // namespace

bool IsClassicSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

char ClassicLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

char ClassicUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

int CompareStringsNoCase(const char* a, const char* b) { return CompareStringsNoCase(a, b, platform::text::AnsiCodePage()); }

// For example, "Ab" against "aC" compares a with a, then b with c, and answers -1; a byte 0x80
// against a gives -128 - 97, so it sorts first.
int CompareStringsNoCase(const char* a, const char* b, UINT codePage)
{
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    // Up to the first difference both texts hold the same characters, so a byte is the second of
    // a double-byte character in both or in neither; as such it is no letter.
    bool secondByte = false;
    for (;; ++a, ++b) {
        auto la = static_cast<signed char>(secondByte ? *a : ClassicLower(*a));
        auto lb = static_cast<signed char>(secondByte ? *b : ClassicLower(*b));
        if (la != lb || la == 0) return la - lb;
        // Set only after a lead byte compared as a first byte, so a lead-byte value in the second
        // position never starts another pair.
        secondByte = !secondByte && IsDBCSLeadByteEx(codePage, static_cast<BYTE>(*a));
    }
}

CStdStr::CStdStr(const char* text)
{
    if (!IsResourceNumber(text)) std::string::assign(text);
}

CStdStr& CStdStr::operator=(const CStdStr& other)
{
    if (this != &other) std::string::assign(other);
    return *this;
}

CStdStr& CStdStr::operator=(const std::string& other)
{
    if (this != &other) std::string::assign(other);
    return *this;
}

CStdStr& CStdStr::operator=(const char* text)
{
    if (text == nullptr) {
        clear();
    } else if (text >= data() && text < data() + size()) {
        erase(0, static_cast<size_type>(text - data()));
        // The C string ends at the first NUL, which may lie before the stored end.
        resize(std::strlen(c_str()));
    } else {
        std::string::assign(text);
    }
    return *this;
}

CStdStr& CStdStr::operator=(char c)
{
    std::string::assign(1, c);
    return *this;
}

CStdStr& CStdStr::operator+=(const char* text)
{
    if (text == nullptr) return *this;
    // The end position is included, so a pointer to the terminating NUL also takes the copy path
    // and appends nothing.
    if (text >= data() && text <= data() + size()) {
        // Copy first: growing may move the text being appended.
        std::string copy(text);
        std::string::append(copy);
    } else {
        std::string::append(text);
    }
    return *this;
}

CStdStr CStdStr::Left(int count) const
{
    if (count <= 0) return {};
    // The count is clamped to the length: Left(10) of "abc" is "abc".
    return CStdStr(substr(0, std::min<size_type>(static_cast<size_type>(count), size())));
}

CStdStr CStdStr::Right(int count) const
{
    if (count <= 0) return {};
    size_type n = std::min<size_type>(static_cast<size_type>(count), size());
    return CStdStr(substr(size() - n));
}

CStdStr CStdStr::Mid(int first, int count) const
{
    if (first < 0) first = 0;
    if (count < 0) count = 0;
    // A start past the end gives empty; a start equal to the length gives empty through a zero
    // count.
    if (static_cast<size_type>(first) > size()) return {};
    size_type n = std::min<size_type>(static_cast<size_type>(count), size() - static_cast<size_type>(first));
    return CStdStr(substr(static_cast<size_type>(first), n));
}

CStdStr CStdStr::Mid(int first) const
{
    if (first < 0) first = 0;
    return Mid(first, static_cast<int>(size()) - first);
}

int CStdStr::Find(const char* text, int start) const
{
    if (start < 0) start = 0;
    size_type pos = find(text ? text : "", static_cast<size_type>(start));
    return pos == npos ? -1 : static_cast<int>(pos);
}

int CStdStr::ReverseFind(const char* text, int start) const
{
    // A negative start becomes npos, which searches from the end.
    size_type from = start < 0 ? npos : static_cast<size_type>(start);
    size_type pos = rfind(text ? text : "", from);
    return pos == npos ? -1 : static_cast<int>(pos);
}

void CStdStr::FormatV(const char* format, va_list args)
{
    // Most records fit the first try, which stays on the stack; a longer output is formatted once
    // more straight into the string, cut at the last try's room.
    char first[kFirstRoom + 1];
    va_list copy;
    // Each pass needs its own copy, since reading an argument list consumes it.
    va_copy(copy, args);
    int length = platform::text::FormatNarrow(first, sizeof first, format, copy);
    va_end(copy);
    if (length < 0) {
        clear();
        return;
    }
    // The return is taken as the full output length, not what fit: 5000 triggers a second pass
    // into 5001 bytes, and 50000 is kept as 43008.
    if (length <= kFirstRoom) {
        std::string::assign(first, static_cast<size_type>(length));
        return;
    }
    size_type kept = static_cast<size_type>(std::min(length, kLastRoom));
    // One byte more than kept holds the terminating NUL, dropped by the resize below.
    std::string whole(kept + 1, '\0');
    va_copy(copy, args);
    platform::text::FormatNarrow(whole.data(), whole.size(), format, copy);
    va_end(copy);
    whole.resize(kept);
    std::string::assign(std::move(whole));
}

void CStdStr::FormatArgs(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

int CStdStr::Replace(const char* oldText, const char* newText)
{
    if (oldText == nullptr || *oldText == 0) return 0;
    // Copies: either text may lie inside this string.
    std::string from(oldText);
    std::string to(newText ? newText : "");
    // Built anew in one pass: replacing in place moves the rest of the text at every occurrence.
    std::string result;
    int count = 0;
    size_type done = 0;
    // Searching resumes after each match, so "aXbXc" with X replaced by "--" gives "a--b--c" and
    // 2, and "aaa" with "aa" matches once.
    for (size_type pos; (pos = find(from, done)) != npos; done = pos + from.size()) {
        // Space is reserved only once a match exists; with no match nothing is allocated and the
        // string stays untouched.
        if (count == 0) result.reserve(size());
        result.append(*this, done, pos - done);
        result += to;
        ++count;
    }
    if (count == 0) return 0;
    result.append(*this, done, npos);
    std::string::swap(result);
    return count;
}

int CStdStr::Replace(char oldChar, char newChar)
{
    int count = 0;
    for (char& c : *this) {
        if (c == oldChar) {
            c = newChar;
            ++count;
        }
    }
    return count;
}

CStdStr& CStdStr::TrimLeft()
{
    size_type i = 0;
    while (i < size() && IsClassicSpace((*this)[i])) ++i;
    // Only classic white space is removed; bytes 128-255 stay.
    erase(0, i);
    return *this;
}

CStdStr& CStdStr::TrimRight()
{
    size_type n = size();
    while (n > 0 && IsClassicSpace((*this)[n - 1])) --n;
    erase(n);
    return *this;
}

CStdStr& CStdStr::MakeLower()
{
    std::string::operator=(platform::text::AsciiLowerByCharacter(std::move(*this)));
    return *this;
}

CStdStr& CStdStr::MakeUpper()
{
    std::string::operator=(platform::text::AsciiUpperByCharacter(std::move(*this)));
    return *this;
}

CStdStr operator+(const CStdStr& a, const char* b)
{
    CStdStr result(a);
    // A null right side appends nothing, so the copy of a comes back unchanged.
    result += b;
    return result;
}

CStdStr operator+(const CStdStr& a, const CStdStr& b)
{
    CStdStr result(a);
    result.append(b);
    return result;
}

CStdStr operator+(const char* a, const CStdStr& b)
{
    // Built through the const char* constructor, so a null or resource-number left side acts as
    // empty.
    CStdStr result(a);
    result.append(b);
    return result;
}

CStdStr operator+(const CStdStr& a, const std::string& b)
{
    CStdStr result(a);
    result.append(b);
    return result;
}

CStdStr operator+(const std::string& a, const CStdStr& b)
{
    CStdStr result(a);
    result.append(b);
    return result;
}

CStdStr operator+(const CStdStr& a, std::string&& b)
{
    CStdStr result(a);
    result.append(b);
    return result;
}

CStdStr operator+(std::string&& a, const CStdStr& b)
{
    CStdStr result(std::move(a));
    result.append(b);
    return result;
}

CStdStr operator+(const CStdStr& a, char b)
{
    CStdStr result(a);
    result.push_back(b);
    return result;
}

CStdStr operator+(char a, const CStdStr& b)
{
    CStdStr result(1, a);
    result.append(b);
    return result;
}
