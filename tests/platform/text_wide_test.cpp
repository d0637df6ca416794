/*
 * Exercises the UTF-16/UTF-8 helpers next to the Windows conversion calls, and the C runtime's
 * wide-string routines for splitting paths, parsing numbers, comparing and making bounded copies.
 * Table-driven tests pass the same inputs through the helpers and the API so that both are held to
 * the same answers. Error cases check the return value together with GetLastError or errno, and
 * each test clears that code before the call it inspects.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cerrno>
#include <string>

namespace {

using platform::text::FromUtf8;
using platform::text::IsValidUtf8;
using platform::text::ToUtf8;

TEST(TextUtf, RoundTripsValidText)
{
    struct Case {
        std::u16string wide;
        std::string utf8;
    } cases[] = {
        {u"", ""},
        {u"plain ASCII", "plain ASCII"},
        {u"caf\u00e9", "caf\xc3\xa9"},
        {u"\u20ac 5", "\xe2\x82\xac 5"},
        {u"\U0001F600\U0010FFFF", "\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"},  // surrogate pairs
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToUtf8(c.wide), c.utf8);
        EXPECT_EQ(FromUtf8(c.utf8), c.wide) << c.utf8;
        EXPECT_TRUE(IsValidUtf8(c.utf8)) << c.utf8;

        // With -1 as the length, the input is read up to its terminator and the terminator is
        // counted: "café" is 4 units and needs 5 bytes plus 1.
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, c.wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
        ASSERT_EQ(bytes, static_cast<int>(c.utf8.size()) + 1) << c.utf8;  // the terminator counts
        // Filled with '#' so that any byte the call fails to write shows up in the comparison.
        std::string narrow(bytes, '#');
        EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, c.wide.c_str(), -1, narrow.data(), bytes, nullptr, nullptr), bytes);
        EXPECT_EQ(narrow, c.utf8 + '\0');

        // The surrogate-pair case turns 8 bytes into 4 UTF-16 units, plus the terminator, giving
        // 5.
        const int units = MultiByteToWideChar(CP_UTF8, 0, c.utf8.c_str(), -1, nullptr, 0);
        ASSERT_EQ(units, static_cast<int>(c.wide.size()) + 1) << c.utf8;
        std::u16string wide(units, u'#');
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, c.utf8.c_str(), -1, wide.data(), units), units);
        EXPECT_EQ(wide, c.wide + u'\0');
    }
}

TEST(TextUtf, InvalidInputBecomesReplacementCharacters)
{
    // U+FFFD, the replacement character, as UTF-8 bytes.
    const std::string fffd = "\xef\xbf\xbd";
    struct Utf16Case {
        std::u16string wide;
        std::string expected;
    } utf16Cases[] = {
        {u"a\xD800" u"b", "a" + fffd + "b"},  // high surrogate without its pair
        {u"\xDC00", fffd},                    // low surrogate alone
        {u"x\xD83D", "x" + fffd},             // pair cut by the end
    };
    for (const Utf16Case& c : utf16Cases) {
        EXPECT_EQ(ToUtf8(c.wide), c.expected);
        // Cleared so the check below sees the code that this call sets rather than one left over
        // from earlier.
        SetLastError(0);
        // With WC_ERR_INVALID_CHARS the API refuses the same input the helper repairs, returning 0
        // instead of substituting replacement characters.
        EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, c.wide.data(), static_cast<int>(c.wide.size()),
                                      nullptr, 0, nullptr, nullptr),
                  0);
        EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    }

    // Each maximal ill-formed subsequence becomes one U+FFFD.
    struct Utf8Case {
        std::string utf8;
        std::u16string expected;
    } utf8Cases[] = {
        {"a\xe2\x82", u"a\uFFFD"},                          // truncated sequence
        {"\xc0\xaf", u"\uFFFD\uFFFD"},                      // overlong form
        {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
        {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\xe2\x28\xa1", u"\uFFFD(\uFFFD"},                 // bad continuation
        {"\xff", u"\uFFFD"},
    };
    for (const Utf8Case& c : utf8Cases) {
        // "\xe2\x82" is one cut-off prefix and so becomes one replacement. \xc0 can start no valid
        // sequence, so "\xc0\xaf" becomes two. \xed cannot be followed by \xa0, so each of the
        // three bytes of the encoded surrogate becomes its own replacement.
        EXPECT_EQ(FromUtf8(c.utf8), c.expected) << c.utf8;
        EXPECT_FALSE(IsValidUtf8(c.utf8)) << c.utf8;
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.utf8.data(), static_cast<int>(c.utf8.size()),
                                      nullptr, 0),
                  0);
        EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    }
}

TEST(TextUtf, ConversionReportsBufferAndParameterErrors)
{
    char small[3];
    SetLastError(0);
    // The four units of "café" need 5 bytes, more than the 3 given, so the call writes nothing and
    // fails with an insufficient-buffer code.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"caf\u00e9", 4, small, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    WCHAR wide[4];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, wide, 4), 0);  // nothing to convert
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    BOOL usedDefault = TRUE;
    SetLastError(0);
    // For CP_UTF8 the used-default pointer must be null; the same call on the ANSI code page
    // accepts it and reports that no default character was needed.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, small, 3, nullptr, &usedDefault), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"a", 1, small, 3, nullptr, &usedDefault), 1);
    EXPECT_FALSE(usedDefault);
}

TEST(TextWide, SplitPathIntoParts)
{
    struct Case {
        const char16_t* path;
        std::u16string drive, dir, fname, ext;
    } cases[] = {
        {u"C:\\dir\\sub\\name.ext", u"C:", u"\\dir\\sub\\", u"name", u".ext"},
        {u"C:\\dir.d\\name", u"C:", u"\\dir.d\\", u"name", u""},
        {u"dir/name.tar.gz", u"", u"dir/", u"name.tar", u".gz"},
        {u"\\\\server\\share\\f.txt", u"", u"\\\\server\\share\\", u"f", u".txt"},
        {u"name", u"", u"", u"name", u""},
        {u"C:", u"C:", u"", u"", u""},
    };
    // A UNC path has no drive, so "\\server\share\" goes whole into dir; "name.tar.gz" splits at
    // its last dot only.
    for (const Case& c : cases) {
        // drive gets 3 units: a letter, the colon and the terminator.
        WCHAR drive[3], dir[MAX_PATH], fname[MAX_PATH], ext[MAX_PATH];
        ASSERT_EQ(_wsplitpath_s(c.path, drive, 3, dir, MAX_PATH, fname, MAX_PATH, ext, MAX_PATH), 0) << ToUtf8(c.path);
        EXPECT_EQ(std::u16string(drive), c.drive) << ToUtf8(c.path);
        EXPECT_EQ(std::u16string(dir), c.dir) << ToUtf8(c.path);
        EXPECT_EQ(std::u16string(fname), c.fname) << ToUtf8(c.path);
        EXPECT_EQ(std::u16string(ext), c.ext) << ToUtf8(c.path);

        WCHAR joined[MAX_PATH];
        // Joining the parts must give back the exact input, which shows the split neither loses
        // nor adds anything.
        ASSERT_EQ(_wmakepath_s(joined, MAX_PATH, drive, dir, fname, ext), 0);
        EXPECT_EQ(std::u16string(joined), c.path);
    }
}

TEST(TextWide, SplitPathRejectsSmallAndInconsistentBuffers)
{
    WCHAR dir[MAX_PATH] = u"x", fname[4] = u"x", ext[8] = u"x";
    // fname holds 4 units but "name" needs 5 with its terminator, so the call fails with ERANGE
    // and clears every buffer it was given.
    EXPECT_EQ(_wsplitpath_s(u"C:\\dir\\name.ext", nullptr, 0, dir, MAX_PATH, fname, 4, ext, 8), ERANGE);
    EXPECT_EQ(dir[0], u'\0');  // every part emptied
    EXPECT_EQ(fname[0], u'\0');
    EXPECT_EQ(ext[0], u'\0');

    EXPECT_EQ(_wsplitpath_s(u"a.b", nullptr, 0, nullptr, 0, fname, 4, nullptr, 0), 0);  // only the name wanted
    EXPECT_EQ(std::u16string(fname), u"a");
    // A null drive with a non-zero size is inconsistent and refused.
    EXPECT_EQ(_wsplitpath_s(u"a.b", nullptr, 3, nullptr, 0, fname, 4, nullptr, 0), EINVAL);
    EXPECT_EQ(_wsplitpath_s(nullptr, nullptr, 0, nullptr, 0, fname, 4, nullptr, 0), EINVAL);

    WCHAR path[6];
    // The joined path is longer than 6 units, so the call fails and leaves an empty string.
    EXPECT_EQ(_wmakepath_s(path, 6, u"C", u"dir", u"name", u"ext"), ERANGE);
    EXPECT_EQ(path[0], u'\0');
}

TEST(TextWide, ParsesNumbersWithWindowsRanges)
{
    struct Case {
        const char16_t* text;
        int base;
        unsigned long expected;
        size_t consumed;
        bool overflow;
    } unsignedCases[] = {
        {u"123", 10, 123, 3, false},
        {u"  0x1Az", 0, 26, 6, false},
        {u"1A", 16, 26, 2, false},
        {u"017", 0, 15, 3, false},
        {u"-1", 10, 0xFFFFFFFFul, 2, false},
        {u"4294967295", 10, 0xFFFFFFFFul, 10, false},
        {u"4294967296", 10, 0xFFFFFFFFul, 10, true},
        {u"0x", 16, 0, 1, false},
        {u"abc", 10, 0, 0, false},
        {u"", 10, 0, 0, false},
    };
    for (const Case& c : unsignedCases) {
        WCHAR* end = nullptr;
        // errno is cleared because wcstoul only sets it on overflow.
        errno = 0;
        EXPECT_EQ(wcstoul(c.text, &end, c.base), c.expected) << ToUtf8(c.text);
        // For "  0x1Az" in base 0 the spaces are skipped, 0x selects hex, and parsing stops at z
        // after 6 units, giving 26. "017" in base 0 is octal 15. "-1" is negated as unsigned,
        // giving the 32-bit maximum. "0x" in base 16 consumes only the 0, and with no digits at
        // all end stays at the start.
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed) << ToUtf8(c.text);
        EXPECT_EQ(errno == ERANGE, c.overflow) << ToUtf8(c.text);
    }
    // Out-of-range values are clamped to the 32-bit long limits in both directions.
    EXPECT_EQ(wcstol(u"-2147483649", nullptr, 10), -2147483647L - 1);
    EXPECT_EQ(wcstol(u"2147483648", nullptr, 10), 2147483647L);
    // Leading white space is skipped and parsing stops at the first non-digit.
    EXPECT_EQ(_wtoi(u" -42x"), -42);

    WCHAR* end = nullptr;
    EXPECT_DOUBLE_EQ(wcstod(u" -3.25e2x", &end), -325.0);
    EXPECT_EQ(*end, u'x');
}

TEST(TextWide, ComparesSearchesAndCopies)
{
    // Case folding makes "abc" compare below "ABD" just as "abc" is below "abd".
    EXPECT_EQ(_wcsicmp(u"Content.XML", u"content.xml"), 0);
    EXPECT_LT(_wcsicmp(u"abc", u"ABD"), 0);
    EXPECT_LT(wcscmp(u"a", u"ab"), 0);
    EXPECT_EQ(_wcsnicmp(u"PREFIXrest", u"prefixREST", 6), 0);

    const WCHAR* path = u"a\\b\\c.d";
    EXPECT_EQ(wcsrchr(path, u'\\'), path + 3);
    EXPECT_EQ(wcsstr(path, u"c.d"), path + 4);
    // An empty needle matches at the start of the string.
    EXPECT_EQ(wcsstr(path, u""), path);
    EXPECT_EQ(wcsstr(path, u"x"), nullptr);

    WCHAR dest[4];
    EXPECT_EQ(wcscpy_s(dest, 4, u"abc"), 0);
    // With no room for "d" the call fails with ERANGE and empties dest rather than leaving "abc".
    EXPECT_EQ(wcscat_s(dest, 4, u"d"), ERANGE);
    EXPECT_EQ(dest[0], u'\0');
    EXPECT_EQ(wcscpy_s(dest, 4, u"abcd"), ERANGE);
    EXPECT_EQ(dest[0], u'\0');
    EXPECT_EQ(wcsncpy_s(dest, 4, u"abcdef", 2), 0);
    EXPECT_EQ(std::u16string(dest), u"ab");
    // _TRUNCATE copies the 3 characters that fit and reports STRUNCATE instead of an error.
    EXPECT_EQ(wcsncpy_s(dest, 4, u"abcdef", _TRUNCATE), STRUNCATE);
    EXPECT_EQ(std::u16string(dest), u"abc");
}

}  // namespace
