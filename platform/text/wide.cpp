// The wide-character C runtime functions over UTF-16 WCHAR text.
#include "platform/text/wide.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

// Saturation and range checks compare against this 32-bit limit, not against the host's long.
constexpr std::uint64_t kUnsignedLongMax = 0xFFFFFFFFu;  // long is 32-bit on Windows
constexpr std::int64_t kLongMax = 0x7FFFFFFF;
constexpr std::int64_t kLongMin = -kLongMax - 1;

bool IsSpace(WCHAR c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// 99 is above every valid base, so any non-digit ends the digit loop.
int DigitValue(WCHAR c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'z') return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
    return 99;
}

// What the strto* family parses: the magnitude (saturated past 2^32), its sign and where the
// number ended. Answers false when there is no number (end is then the start).
struct ParsedInteger {
    std::uint64_t magnitude = 0;
    bool negative = false;
    // Set once the magnitude passes 2^32; accumulation stops there, so the 64-bit value cannot
    // wrap however many digits follow.
    bool saturated = false;
    const WCHAR* end = nullptr;
};

bool ParseInteger(const WCHAR* s, int base, ParsedInteger& out)
{
    out.end = s;
    // An invalid base or a null string leaves end at s and parses nothing.
    if (!s || base < 0 || base == 1 || base > 36) return false;
    const WCHAR* p = s;
    while (IsSpace(*p)) ++p;
    if (*p == u'+' || *p == u'-') out.negative = *p++ == u'-';
    // The prefix counts only when a hex digit follows: "0xg" in base 16 parses just "0", and end
    // points at the 'x'.
    const bool hexPrefix = p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && DigitValue(p[2]) < 16;
    if ((base == 0 || base == 16) && hexPrefix) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        // With base 0, a leading zero selects octal, so "017" is 15.
        base = *p == u'0' ? 8 : 10;
    }
    const WCHAR* digits = p;
    for (; DigitValue(*p) < base; ++p) {
        if (!out.saturated) {
            out.magnitude = out.magnitude * base + DigitValue(*p);
            if (out.magnitude > kUnsignedLongMax + 1) out.saturated = true;
        }
    }
    // With no digits, end stays at s even when whitespace or a sign was skipped.
    if (p == digits) return false;
    out.end = p;
    return true;
}

template <typename T>
void StoreEnd(WCHAR** end, const T* position)
{
    if (end) *end = const_cast<WCHAR*>(position);
}

// Compares up to n units, ASCII letters folded to lower case when foldCase is set.
int CompareUnits(const WCHAR* a, const WCHAR* b, size_t n, bool foldCase)
{
    // Units compare as unsigned 16-bit values; a shared terminator ends the comparison as equal,
    // and n of SIZE_MAX means no bound.
    for (size_t i = 0; i < n; ++i) {
        const WCHAR x = foldCase ? towlower(a[i]) : a[i];
        const WCHAR y = foldCase ? towlower(b[i]) : b[i];
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
    return 0;
}

// Copies text into a part buffer of _wsplitpath_s; false when it does not fit.
bool StorePart(WCHAR* part, size_t partSize, const WCHAR* text, size_t length)
{
    if (!part) return true;
    // The part needs a unit for the terminator, so its length must be below partSize.
    if (length >= partSize) return false;
    for (size_t i = 0; i < length; ++i) part[i] = text[i];
    part[length] = 0;
    return true;
}

void ClearPart(WCHAR* part, size_t partSize)
{
    if (part && partSize > 0) part[0] = 0;
}

bool IsSeparator(WCHAR c) { return c == u'\\' || c == u'/'; }

}  // namespace

size_t wcslen(const WCHAR* s)
{
    size_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

size_t wcsnlen(const WCHAR* s, size_t maxCount)
{
    size_t n = 0;
    while (n < maxCount && s[n] != 0) ++n;
    return n;
}

int wcscmp(const WCHAR* a, const WCHAR* b) { return CompareUnits(a, b, SIZE_MAX, false); }
int wcsncmp(const WCHAR* a, const WCHAR* b, size_t n) { return CompareUnits(a, b, n, false); }
int _wcsicmp(const WCHAR* a, const WCHAR* b) { return CompareUnits(a, b, SIZE_MAX, true); }
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n) { return CompareUnits(a, b, n, true); }

const WCHAR* wcschr(const WCHAR* s, WCHAR c)
{
    // c is tested before the terminator check, so searching for 0 answers the terminator's
    // address.
    for (;; ++s) {
        if (*s == c) return s;
        if (*s == 0) return nullptr;
    }
}

WCHAR* wcschr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcschr(static_cast<const WCHAR*>(s), c)); }

const WCHAR* wcsrchr(const WCHAR* s, WCHAR c)
{
    const WCHAR* found = nullptr;
    for (;; ++s) {
        if (*s == c) found = s;
        if (*s == 0) return found;
    }
}

WCHAR* wcsrchr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcsrchr(static_cast<const WCHAR*>(s), c)); }

const WCHAR* wcsstr(const WCHAR* s, const WCHAR* sub)
{
    const size_t subLength = wcslen(sub);
    // An empty sub matches at once and answers s.
    for (; *s != 0 || subLength == 0; ++s) {
        if (wcsncmp(s, sub, subLength) == 0) return s;
    }
    return nullptr;
}

WCHAR* wcsstr(WCHAR* s, const WCHAR* sub) { return const_cast<WCHAR*>(wcsstr(static_cast<const WCHAR*>(s), sub)); }

unsigned long wcstoul(const WCHAR* s, WCHAR** end, int base)
{
    ParsedInteger parsed;
    const bool found = ParseInteger(s, base, parsed);
    StoreEnd(end, parsed.end);
    if (!found) {
        // errno is set only for a bad base; a string with no digits answers 0 and leaves errno
        // alone.
        if (base < 0 || base == 1 || base > 36) errno = EINVAL;
        return 0;
    }
    if (parsed.magnitude > kUnsignedLongMax) {
        errno = ERANGE;
        return kUnsignedLongMax;
    }
    // A negative value wraps as the C library's does.
    return parsed.negative ? (kUnsignedLongMax + 1 - parsed.magnitude) & kUnsignedLongMax : parsed.magnitude;
}

long wcstol(const WCHAR* s, WCHAR** end, int base)
{
    ParsedInteger parsed;
    const bool found = ParseInteger(s, base, parsed);
    StoreEnd(end, parsed.end);
    if (!found) {
        if (base < 0 || base == 1 || base > 36) errno = EINVAL;
        return 0;
    }
    // The negative limit is 2^31, so "-2147483648" fits while "2147483648" saturates to kLongMax
    // with ERANGE.
    const std::int64_t limit = parsed.negative ? -kLongMin : kLongMax;
    if (parsed.magnitude > static_cast<std::uint64_t>(limit)) {
        errno = ERANGE;
        return parsed.negative ? kLongMin : kLongMax;
    }
    const auto magnitude = static_cast<std::int64_t>(parsed.magnitude);
    return static_cast<long>(parsed.negative ? -magnitude : magnitude);
}

double wcstod(const WCHAR* s, WCHAR** end)
{
    // end starts at s, which is what a string with no number reports.
    StoreEnd(end, s);
    if (!s) return 0.0;
    const WCHAR* p = s;
    while (IsSpace(*p)) ++p;
    bool negative = false;
    if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
    auto format = std::chars_format::general;
    if (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && DigitValue(p[2]) < 16) {
        p += 2;
        format = std::chars_format::hex;
    }
    // The number is ASCII; parse it independently of the process locale.
    std::string ascii;
    // The copy stops at the first non-ASCII unit or the terminator, and its offsets match those
    // from p.
    for (const WCHAR* q = p; *q > 0 && *q < 0x80; ++q) ascii.push_back(static_cast<char>(*q));
    // from_chars accepts a leading '-', so a second sign is refused here; a leading '+' is left
    // for from_chars.
    if (ascii.empty() || ascii[0] == '-') return 0.0;  // no second sign
    double value = 0.0;
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value, format);
    if (result.ec == std::errc::invalid_argument) return 0.0;
    // The index where from_chars stopped maps back to the same offset from p, past any "0x"
    // prefix.
    StoreEnd(end, p + (result.ptr - ascii.data()));
    if (result.ec == std::errc::result_out_of_range) {
        errno = ERANGE;
        // from_chars leaves the value alone on range errors; answer what strtod would.
        const bool tiny = [&] {
            for (const char* c = ascii.data(); c != result.ptr; ++c) {
                const char marker = format == std::chars_format::hex ? 'p' : 'e';
                if (*c == marker || *c == marker - ('a' - 'A')) return c[1] == '-';
            }
            return false;
        }();
        value = tiny ? 0.0 : HUGE_VAL;
    }
    return negative ? -value : value;
}

// Parses as wcstol in base 10, so an out-of-range value saturates instead of wrapping.
int _wtoi(const WCHAR* s) { return s ? static_cast<int>(wcstol(s, nullptr, 10)) : 0; }

// Only ASCII letters change case; every other unit is answered as it is.
WCHAR towlower(WCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c + (u'a' - u'A')) : c; }
WCHAR towupper(WCHAR c) { return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - (u'a' - u'A')) : c; }

int lstrlenW(const WCHAR* s) { return s ? static_cast<int>(wcslen(s)) : 0; }

int wcsncpy_s(WCHAR* dest, size_t destSize, const WCHAR* src, size_t count)
{
    if (!dest || destSize == 0) return EINVAL;
    if (!src) {
        dest[0] = 0;
        return EINVAL;
    }
    // count bounds the units read from src, so src need not be terminated within count.
    size_t length = wcsnlen(src, count);
    bool cut = false;
    // With destSize 4, src "hello" and count _TRUNCATE, dest becomes "hel" and the call answers
    // STRUNCATE; any other count empties dest and answers ERANGE.
    if (length >= destSize) {
        if (count != _TRUNCATE) {
            dest[0] = 0;
            return ERANGE;
        }
        length = destSize - 1;
        cut = true;
    }
    for (size_t i = 0; i < length; ++i) dest[i] = src[i];
    dest[length] = 0;
    return cut ? STRUNCATE : 0;
}

int wcscpy_s(WCHAR* dest, size_t destSize, const WCHAR* src)
{
    if (!dest || destSize == 0) return EINVAL;
    if (!src) {
        dest[0] = 0;
        return EINVAL;
    }
    // Reading at most destSize units bounds the scan; a length of destSize leaves no room for the
    // terminator.
    const size_t length = wcsnlen(src, destSize);
    if (length >= destSize) {
        dest[0] = 0;
        return ERANGE;
    }
    for (size_t i = 0; i < length; ++i) dest[i] = src[i];
    dest[length] = 0;
    return 0;
}

int wcscat_s(WCHAR* dest, size_t destSize, const WCHAR* src)
{
    if (!dest || destSize == 0) return EINVAL;
    // existing equals destSize only when dest holds no terminator within its size.
    const size_t existing = wcsnlen(dest, destSize);
    if (!src || existing == destSize) {
        dest[0] = 0;
        return EINVAL;
    }
    const int result = wcscpy_s(dest + existing, destSize - existing, src);
    // On failure the whole destination is emptied, including the text it held before.
    if (result != 0) dest[0] = 0;
    return result;
}

int _wsplitpath_s(const WCHAR* path, WCHAR* drive, size_t driveSize, WCHAR* dir, size_t dirSize, WCHAR* fname,
                  size_t fnameSize, WCHAR* ext, size_t extSize)
{
    const auto clearAll = [&] {
        ClearPart(drive, driveSize);
        ClearPart(dir, dirSize);
        ClearPart(fname, fnameSize);
        ClearPart(ext, extSize);
    };
    // A part is either absent (null, size 0) or a buffer with room.
    const auto badPart = [](const WCHAR* part, size_t size) { return (part == nullptr) != (size == 0); };
    if (!path || badPart(drive, driveSize) || badPart(dir, dirSize) || badPart(fname, fnameSize) ||
        badPart(ext, extSize)) {
        clearAll();
        return EINVAL;
    }

    const WCHAR* rest = path;
    size_t driveLength = 0;
    // Testing path[0] first keeps path[1] from being read past an empty path's terminator.
    if (path[0] != 0 && path[1] == u':') {
        driveLength = 2;
        rest = path + 2;
    }
    const WCHAR* nameStart = rest;
    for (const WCHAR* p = rest; *p != 0; ++p) {
        // The directory runs through the last separator, so "C:\\a\\b.tar.gz" gives "\\a\\" and
        // the name "b.tar.gz".
        if (IsSeparator(*p)) nameStart = p + 1;
    }
    const WCHAR* nameEnd = nameStart + wcslen(nameStart);
    const WCHAR* extStart = nameEnd;
    for (const WCHAR* p = nameStart; p != nameEnd; ++p) {
        // The extension starts at the name's last dot, giving "b.tar" and ".gz"; with no dot it is
        // empty.
        if (*p == u'.') extStart = p;
    }

    // A part that does not fit clears every part and answers ERANGE.
    if (!StorePart(drive, driveSize, path, driveLength) ||
        !StorePart(dir, dirSize, rest, static_cast<size_t>(nameStart - rest)) ||
        !StorePart(fname, fnameSize, nameStart, static_cast<size_t>(extStart - nameStart)) ||
        !StorePart(ext, extSize, extStart, static_cast<size_t>(nameEnd - extStart))) {
        clearAll();
        return ERANGE;
    }
    return 0;
}

int _wmakepath_s(WCHAR* path, size_t size, const WCHAR* drive, const WCHAR* dir, const WCHAR* fname, const WCHAR* ext)
{
    if (!path || size == 0) return EINVAL;
    std::u16string result;
    // Only the drive's first unit is used, with ':' added after it.
    if (drive && drive[0] != 0) {
        result.push_back(drive[0]);
        result.push_back(u':');
    }
    if (dir && dir[0] != 0) {
        result.append(dir);
        // For example, drive "C", dir "\\a", fname "b" and ext "txt" give "C:\\a\\b.txt"; a
        // separator is added only when dir does not end in one.
        if (!IsSeparator(result.back())) result.push_back(u'\\');
    }
    if (fname) result.append(fname);
    if (ext && ext[0] != 0) {
        if (ext[0] != u'.') result.push_back(u'.');
        result.append(ext);
    }
    // The path is built in full first, so a path that is too long leaves path empty rather than
    // partly written.
    if (result.size() >= size) {
        path[0] = 0;
        return ERANGE;
    }
    result.copy(path, result.size());
    path[result.size()] = 0;
    return 0;
}
