/*
 * Checks the platform formatting functions and the printf-family counting and bounded forms
 * against expected text. The table tests run every format while the case array is built, then
 * compare, printing the format of any mismatch. Wide arguments in narrow output come out as UTF-8,
 * and narrow arguments in wide output are read as UTF-8. The other tests cover counting without a
 * buffer, cutting into a small buffer, the -1 that the bounded _s forms return when they cut, and
 * formats that must be refused, %n among them.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>

namespace {

using platform::text::FormatNarrowString;
using platform::text::FormatWideString;
using platform::text::ToUtf8;

// The format is kept with each case so that a failure names it.
#define WIDE_CASE(expected, format, ...) {format, expected, FormatWideString(format, __VA_ARGS__)}
// The actual result is computed inside the aggregate initialiser, so every call has run before any
// comparison.
#define NARROW_CASE(expected, format, ...) {format, expected, FormatNarrowString(format, __VA_ARGS__)}

// Size prefixes cut the value to their width, so 65537 as %hd and 257 as %hhu both print 1. A
// negative * width such as -4 left-justifies. A precision turns off zero fill, so %05.2d of 12
// pads with spaces.
TEST(TextFormat, WideFormatConversions)
{
    struct Case {
        const char16_t* format;
        std::u16string expected;
        std::u16string actual;
    } cases[] = {
        WIDE_CASE(u"[abc]", u"[%s]", u"abc"),
        WIDE_CASE(u"abc", u"%hs", "abc"),
        WIDE_CASE(u"abc", u"%ls", u"abc"),
        WIDE_CASE(u"abc", u"%S", "abc"),
        WIDE_CASE(u"abc", u"%ws", u"abc"),
        WIDE_CASE(u"caf\u00e9 \U0001F600", u"%hs", "caf\xc3\xa9 \xf0\x9f\x98\x80"),
        WIDE_CASE(u"\U0001F600!", u"%s!", u"\U0001F600"),
        WIDE_CASE(u"(null)|(null)", u"%s|%hs", static_cast<const WCHAR*>(nullptr), static_cast<const char*>(nullptr)),
        WIDE_CASE(u"0000BEEF", u"%08X", 0xBEEFu),
        WIDE_CASE(u"0000beef", u"%08x", 0xBEEFu),
        WIDE_CASE(u"PID=0X01A4 ", u"PID=%#06X ", 420u),
        WIDE_CASE(u"0x1a4", u"%#x", 420u),
        WIDE_CASE(u"0", u"%#x", 0u),
        WIDE_CASE(u"4294967295", u"%lu", static_cast<DWORD>(0xFFFFFFFFu)),
        WIDE_CASE(u"-1", u"%ld", static_cast<LONG>(-1)),
        WIDE_CASE(u"4294967295", u"%u", -1),
        WIDE_CASE(u"-42", u"%d", -42),
        WIDE_CASE(u"-2147483648", u"%i", INT32_MIN),
        WIDE_CASE(u"  -42", u"%5d", -42),
        WIDE_CASE(u"-42  |", u"%-5d|", -42),
        WIDE_CASE(u"-0042", u"%05d", -42),
        WIDE_CASE(u"+5| 5", u"%+d|% d", 5, 5),
        WIDE_CASE(u"  007", u"%5.3d", 7),
        WIDE_CASE(u"[]", u"[%.0d]", 0),
        WIDE_CASE(u"   12", u"%05.2d", 12),
        WIDE_CASE(u"7   |", u"%*d|", -4, 7),
        WIDE_CASE(u"       abc", u"%10s", u"abc"),
        WIDE_CASE(u"abc       |", u"%-10s|", u"abc"),
        WIDE_CASE(u"ab", u"%.2s", u"abcdef"),
        WIDE_CASE(u"    ab", u"%*.*s", 6, 2, u"abcdef"),
        WIDE_CASE(u"-9000000000", u"%I64d", static_cast<LONGLONG>(-9000000000LL)),
        WIDE_CASE(u"18446744073709551615", u"%I64u", UINT64_MAX),
        WIDE_CASE(u"123456789abc", u"%llx", 0x123456789ABCULL),
        WIDE_CASE(u"00000123456789AB", u"%016I64X", 0x123456789ABULL),
        WIDE_CASE(u"18446744073709551615|18446744073709551615", u"%Iu|%zu", SIZE_MAX, SIZE_MAX),
        WIDE_CASE(u"1|1", u"%hd|%hhu", 65537, 257),
        WIDE_CASE(u"10|010", u"%o|%#o", 8, 8),
        WIDE_CASE(u"W|n|m", u"%c|%hc|%C", u'W', 'n', 'm'),
        WIDE_CASE(u"3.14|-003.500", u"%.2f|%08.3f", 3.14159, -3.5),
        WIDE_CASE(u"1.234568e+04|1E-05", u"%e|%G", 12345.678, 0.00001),
        WIDE_CASE(u"  inf", u"%05f", INFINITY),
        WIDE_CASE(u"0000000000001234", u"%p", reinterpret_cast<void*>(0x1234)),
        WIDE_CASE(u"100%", u"%d%%", 100),
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << ToUtf8(c.format);
}

// An unpaired surrogate becomes U+FFFD. A precision that would split a surrogate pair drops the
// whole pair. Widths count UTF-8 bytes, so é, two bytes, gets one space of padding under %3ls.
TEST(TextFormat, NarrowFormatConversions)
{
    struct Case {
        const char* format;
        std::string expected;
        std::string actual;
    } cases[] = {
        NARROW_CASE("[abc]", "[%s]", "abc"),
        NARROW_CASE("abc", "%hs", "abc"),
        NARROW_CASE("caf\xc3\xa9 \xf0\x9f\x98\x80", "%ls", u"caf\u00e9 \U0001F600"),
        NARROW_CASE("abc", "%S", u"abc"),
        NARROW_CASE("\xef\xbf\xbd", "%ls", u"\xD800"),           // an unpaired surrogate
        NARROW_CASE("a", "%.2ls", u"a\U0001F600"),                // the pair cut by the precision is left out
        NARROW_CASE(" \xc3\xa9", "%3ls", u"\u00e9"),             // the width counts bytes
        NARROW_CASE("\xe2\x82\xac|x", "%lc|%c", u'\u20AC', 'x'),
        NARROW_CASE("TID=0X0010 ", "TID=%#06X ", 16u),
        NARROW_CASE("   Sequala ", "%10s ", "Sequala"),
        NARROW_CASE("-9000000000|-9000000000", "%I64d|%lld", -9000000000LL, -9000000000LL),
        NARROW_CASE("(null)", "%ls", static_cast<const WCHAR*>(nullptr)),
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.format;
}

// Wraps FormatWide in a variadic call so tests can pass arguments as to printf; the va_list is
// ended before the result is returned.
int FormatWideInto(WCHAR* buffer, size_t capacity, const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = platform::text::FormatWide(buffer, capacity, format, args);
    va_end(args);
    return result;
}

int BoundedWide(WCHAR* buffer, size_t size, size_t count, const WCHAR* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = _vsnwprintf_s(buffer, size, count, format, args);
    va_end(args);
    return result;
}

// Counting gives the full length without writing anything: "ab-12" is 5, é is 2 UTF-8 bytes, and a
// width of 100000 counts in full.
TEST(TextFormat, CountingModeReportsFullLength)
{
    EXPECT_EQ(_scwprintf(u"%s-%d", u"ab", 12), 5);
    EXPECT_EQ(_scprintf("%ls", u"\u00e9"), 2);  // bytes of the UTF-8 form
    EXPECT_EQ(FormatWideInto(nullptr, 0, u"%08X", 1u), 8);
    EXPECT_EQ(_scwprintf(u"%*d", 100000, 1), 100000);
}

// A capacity holds capacity - 1 characters plus the terminator, yet the result stays the full
// length 8. Capacity 5 keeps "abcd", and the '#' fill at buffer[capacity] shows nothing was
// written beyond the capacity.
TEST(TextFormat, TruncationCutsAndTerminates)
{
    struct Case {
        size_t capacity;
        int expectedResult;
        std::u16string expectedText;
    } cases[] = {
        {9, 8, u"abcdefgh"},
        {8, 8, u"abcdefg"},
        {5, 8, u"abcd"},
        {1, 8, u""},
    };
    for (const Case& c : cases) {
        WCHAR buffer[16];
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(FormatWideInto(buffer, c.capacity, u"%s%s", u"abcd", u"efgh"), c.expectedResult) << c.capacity;
        EXPECT_EQ(std::u16string(buffer), c.expectedText) << c.capacity;
        EXPECT_EQ(buffer[c.capacity], u'#') << "wrote past capacity " << c.capacity;
    }
}

// With _TRUNCATE, size 6 leaves room for 5 of the 6 characters, so "abc12" comes back with -1,
// while size 7 fits them all. A count of 3 also cuts and answers -1; a count of 6 equals the
// length and answers 6.
TEST(TextFormat, BoundedRuntimeFormsAnswerMinusOneWhenCut)
{
    struct Case {
        size_t size;
        size_t count;
        int expectedResult;
        std::u16string expectedText;
    } cases[] = {
        {10, _TRUNCATE, 6, u"abc123"},
        {7, _TRUNCATE, 6, u"abc123"},
        {6, _TRUNCATE, -1, u"abc12"},
        {10, 3, -1, u"abc"},
        {10, 6, 6, u"abc123"},
    };
    for (const Case& c : cases) {
        WCHAR buffer[16];
        EXPECT_EQ(BoundedWide(buffer, c.size, c.count, u"abc%d", 123), c.expectedResult) << c.size << "/" << c.count;
        EXPECT_EQ(std::u16string(buffer), c.expectedText) << c.size << "/" << c.count;
    }
    WCHAR wide[4];
    // Four WCHARs hold "123" and its terminator, and the cut answers -1.
    EXPECT_EQ(swprintf_s(wide, 4, u"%d", 12345), -1);
    EXPECT_EQ(std::u16string(wide), u"123");
    char narrow[8];
    EXPECT_EQ(sprintf_s(narrow, sizeof narrow, "%s=%d", "k", 7), 3);
    EXPECT_STREQ(narrow, "k=7");
}

// Both the counting form and the writing form refuse each format with -1, and the writing form
// leaves an empty string. %n never stores, so written stays 0, and FormatWideString returns an
// empty string for it.
TEST(TextFormat, InvalidFormatsAreRefused)
{
    int written = 0;
    for (const char16_t* format : {u"%n", u"abc%", u"%q", u"%99999999999d"}) {
        EXPECT_EQ(_scwprintf(format, &written), -1) << ToUtf8(format);
        WCHAR buffer[8] = u"keep";
        EXPECT_EQ(FormatWideInto(buffer, 8, format, &written), -1) << ToUtf8(format);
        EXPECT_EQ(buffer[0], u'\0') << ToUtf8(format);
    }
    EXPECT_EQ(written, 0);
    EXPECT_EQ(FormatWideString(u"x%n", &written), u"");
}

}  // namespace
