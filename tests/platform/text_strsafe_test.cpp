/*
 * Checks the bounded copy, append, length and print routines of the strsafe interface against
 * small fixed-size buffers. Each case fills a short array, calls one routine and compares both the
 * returned HRESULT and what is left in the buffer. The expected results pin down three things:
 * truncation, where the buffer ends terminated and holds as much as fits; the refusal of zero,
 * null, oversized or unterminated buffers; and the difference between counts in characters (Cch)
 * and in bytes (Cb).
 */
#include <gtest/gtest.h>

#include <strsafe.h>

#include <string>

namespace {

TEST(TextStrsafe, CopiesAndAppendsWithTruncation)
{
    enum class Op { Copy, CopyN, Cat, CatN };
    struct Case {
        Op op;
        const char16_t* initial;
        const char16_t* source;
        size_t count;  // for the N forms
        HRESULT expectedResult;
        std::u16string expectedText;
    } cases[] = {
        {Op::Copy, u"", u"abcd", 0, S_OK, u"abcd"},
        {Op::Copy, u"", u"abcde", 0, STRSAFE_E_INSUFFICIENT_BUFFER, u"abcd"},
        {Op::Copy, u"old", nullptr, 0, S_OK, u""},
        {Op::CopyN, u"", u"abcdef", 3, S_OK, u"abc"},
        {Op::CopyN, u"", u"abcdef", 5, STRSAFE_E_INSUFFICIENT_BUFFER, u"abcd"},
        {Op::Cat, u"ab", u"cd", 0, S_OK, u"abcd"},
        {Op::Cat, u"ab", u"cde", 0, STRSAFE_E_INSUFFICIENT_BUFFER, u"abcd"},
        {Op::CatN, u"ab", u"cdef", 1, S_OK, u"abc"},
        {Op::CatN, u"ab", u"cdef", 3, STRSAFE_E_INSUFFICIENT_BUFFER, u"abcd"},
    };
    // dest holds 5 units, which is 4 characters plus the terminator, so a 5-character source such
    // as "abcde" is cut to "abcd" and reported as an insufficient buffer.
    for (const Case& c : cases) {
        WCHAR dest[5];
        // Seeds dest with the case's starting text so the Cat forms have something to append to;
        // the Copy forms overwrite it.
        StringCchCopyW(dest, 5, c.initial);
        // E_FAIL is never an expected result, so a case whose op reached no branch fails the check
        // below.
        HRESULT hr = E_FAIL;
        switch (c.op) {
        case Op::Copy: hr = StringCchCopyW(dest, 5, c.source); break;
        case Op::CopyN: hr = StringCchCopyNW(dest, 5, c.source, c.count); break;
        case Op::Cat: hr = StringCchCatW(dest, 5, c.source); break;
        case Op::CatN: hr = StringCchCatNW(dest, 5, c.source, c.count); break;
        }
        EXPECT_EQ(hr, c.expectedResult) << static_cast<int>(c.op) << " " << platform::text::ToUtf8(c.source);
        EXPECT_EQ(std::u16string(dest), c.expectedText) << static_cast<int>(c.op);
    }
}

TEST(TextStrsafe, RejectsInvalidBuffers)
{
    WCHAR dest[4] = u"abc";
    EXPECT_EQ(StringCchCopyW(dest, 0, u"x"), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(StringCchCopyW(nullptr, 4, u"x"), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(StringCchCopyW(dest, STRSAFE_MAX_CCH + 1, u"x"), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(StringCchCatW(dest, 3, u"x"), STRSAFE_E_INVALID_PARAMETER);  // not terminated within its size
    EXPECT_EQ(std::u16string(dest), u"abc");

    // Starts at 99 so the failing call further down can be seen resetting the length to 0.
    size_t length = 99;
    EXPECT_EQ(StringCchLengthW(u"abc", 4, &length), S_OK);
    EXPECT_EQ(length, 3u);
    // A limit of 3 leaves no room for the terminator of "abc", so the string does not end within
    // the limit.
    EXPECT_EQ(StringCchLengthW(u"abc", 3, &length), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(StringCchLengthA(nullptr, 3, &length), STRSAFE_E_INVALID_PARAMETER);
}

TEST(TextStrsafe, PrintfTruncatesAndReports)
{
    struct Case {
        size_t cch;
        HRESULT expectedResult;
        std::u16string expectedText;
    } cases[] = {
        {7, S_OK, u"key=42"},
        {6, STRSAFE_E_INSUFFICIENT_BUFFER, u"key=4"},
        {1, STRSAFE_E_INSUFFICIENT_BUFFER, u""},
    };
    for (const Case& c : cases) {
        WCHAR dest[8];
        // "key=42" needs 7 units with its terminator, so at cch 6 one digit is dropped and at cch
        // 1 only the terminator fits; %hs takes a narrow string inside the wide format.
        EXPECT_EQ(StringCchPrintfW(dest, c.cch, u"%hs=%d", "key", 42), c.expectedResult) << c.cch;
        EXPECT_EQ(std::u16string(dest), c.expectedText) << c.cch;
    }

    WCHAR dest[8] = u"keep";
    // %n is refused, and the buffer is still emptied rather than left holding "keep".
    EXPECT_EQ(StringCchPrintfW(dest, 8, u"%n", nullptr), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(dest[0], u'\0');
    EXPECT_EQ(StringCbPrintfW(dest, 6, u"%s", u"abcd"), STRSAFE_E_INSUFFICIENT_BUFFER);  // 6 bytes: 3 units
    EXPECT_EQ(std::u16string(dest), u"ab");
    // sizeof dest is 16 bytes, exactly the 7 characters plus the terminator.
    EXPECT_EQ(StringCbCopyW(dest, sizeof dest, u"abcdefg"), S_OK);

    char narrow[6];
    // The wide text becomes 5 UTF-8 bytes; a limit of 5 keeps 4 of them, which splits the last
    // two-byte character.
    EXPECT_EQ(StringCchPrintfA(narrow, 5, "%ls", u"\u00e9t\u00e9"), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_STREQ(narrow, "\xc3\xa9t\xc3");  // a byte-wise cut, as the C runtime makes it
    EXPECT_EQ(StringCchCopyA(narrow, sizeof narrow, "abcde"), S_OK);
    // narrow is 6 bytes and already holds "abcde" and its terminator, so one more byte has no
    // room.
    EXPECT_EQ(StringCchCatA(narrow, sizeof narrow, "f"), STRSAFE_E_INSUFFICIENT_BUFFER);
}

}  // namespace
