/*
 * Checks CStdStr and CompareStringsNoCase against exact expected outputs. The cases cover
 * construction from small pointer values, Format's growing buffer and its Windows conversion
 * specifiers, and case-insensitive comparison that steps over double-byte characters. They also
 * cover Replace, substring clamping, searching, trimming and assignment from the string's own
 * text. The double-byte cases need a code page, either passed in explicitly or set through a
 * ScopedProfile that lasts until the end of its test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "scopedprofile.h"
#include "stdstr.h"

namespace {

// Turns an integer into a char pointer that points at no text, so the constructor can be given
// values that look like small numbers.
const char* PointerValue(std::uintptr_t value) { return reinterpret_cast<const char*>(value); }

TEST(StdStr, SmallPointerValuesAreResourceNumbersAndGiveTheEmptyString)
{
    // Values 0, 1 and 0xFFFF must all give an empty string without any text being read, while a
    // pointer to real text is taken as usual.
    EXPECT_TRUE(CStdStr(PointerValue(0)).empty());
    EXPECT_TRUE(CStdStr(PointerValue(1)).empty());
    EXPECT_TRUE(CStdStr(PointerValue(0xFFFF)).empty());
    EXPECT_EQ(CStdStr("text"), "text");
}

// Outputs of a given length made of one repeated letter.
CStdStr FormatOfLength(int length)
{
    // Builds exactly length letters x and sends them through %s, so the formatted length should
    // equal the input length.
    std::string long_text(static_cast<std::size_t>(length), 'x');
    CStdStr result;
    result.Format("%s", long_text.c_str());
    return result;
}

TEST(StdStr, FormatGrowsThroughItsTriesAndCutsAtTheLast)
{
    struct Case {
        int length;
        std::size_t expected;
    };
    // 2048 and 2049 sit either side of one buffer size and 6145 lies past another. 43008 is the
    // longest result kept: 50000 letters come back cut to 43008.
    for (Case c : {Case{2048, 2048}, Case{2049, 2049}, Case{6145, 6145}, Case{43008, 43008}, Case{50000, 43008}}) {
        CStdStr s = FormatOfLength(c.length);
        EXPECT_EQ(s.size(), c.expected) << c.length;
        // Shows that no other byte entered the result, whichever try produced it and even after
        // the cut.
        EXPECT_EQ(s.find_first_not_of('x'), std::string::npos) << c.length;
    }
}

TEST(StdStr, FormatUsesWindowsConversionsAndPassesStringArguments)
{
    CStdStr name("IniFile");
    CStdStr s("old content");
    // name is a CStdStr passed straight into the variadic list for %s. %I64d takes a 64-bit value,
    // so 1 << 40 prints as 1099511627776, and %08x pads 0xABC to 00000abc. The old content is
    // replaced, not appended to.
    s.Format("%s:%d:%I64d:%08x:%s", name, -5, static_cast<long long>(1) << 40, 0xABCu, "end");
    EXPECT_EQ(s, "IniFile:-5:1099511627776:00000abc:end");
}

TEST(StdStr, CompareStringsNoCaseUsesSignedLoweredBytes)
{
    // Each byte is lowered and compared as a signed char. A high byte is therefore negative, so
    // "\xC9tude" sorts before "a", and "abc" sorts after "abc\xC9" because the terminator 0 is
    // greater than the negative byte.
    EXPECT_EQ(CompareStringsNoCase("ABC", "abc"), 0);
    EXPECT_LT(CompareStringsNoCase("abc", "abcd"), 0);
    EXPECT_LT(CompareStringsNoCase("\xC9tude", "a"), 0);
    EXPECT_GT(CompareStringsNoCase("abc", "abc\xC9"), 0);
    // D is lowered before comparing, so the terminator of "abc" meets d and gives less than.
    EXPECT_LT(CompareStringsNoCase("abc", "abcD"), 0);
    EXPECT_EQ(CStdStr("Setup").CompareNoCase("SETUP"), 0);
    // Only ASCII letters change case: 0xC9 and 0xE9 stay apart.
    EXPECT_NE(CompareStringsNoCase("\xC9", "\xE9"), 0);
}

// In a double-byte code page the second byte of a character is no letter: ェ (0x83 0x46) and
// デ (0x83 0x66) differ only in a byte that alone would be "F" and "f".
TEST(StdStr, CompareStringsNoCaseFoldsNoSecondByteOfACharacter)
{
    // Each case names its bytes, the code page used and the expected sign of the result.
    const struct {
        const char* what;
        UINT codePage;
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"ェ and デ (932)", 932, "x\x83\x46", "x\x83\x66", -1},
        {"ェ and デ in other case around them (932)", 932, "A\x83\x46z", "a\x83\x66Z", -1},
        {"the same character, letters around it in other case (932)", 932, "A\x83\x46z", "a\x83\x46Z", 0},
        {"a letter after a half-width katakana folds (932)", 932, "\xB1" "A", "\xB1" "a", 0},
        {"a letter after a whole character folds (932)", 932, "\x83\x46" "A", "\x83\x46" "a", 0},
        {"two characters with second bytes a and A (936)", 936, "\x81" "a", "\x81" "A", 1},
        {"the same bytes in 1252 are letters", 1252, "x\x83\x46", "x\x83\x66", 0},
        {"a lead byte that ends the text", 932, "x\x83", "x\x83\x66", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int order = CompareStringsNoCase(c.a, c.b, c.codePage);
        EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, c.sign);
        // Comparing the swapped pair and negating must give the very same value, not only the same
        // sign.
        EXPECT_EQ(-CompareStringsNoCase(c.b, c.a, c.codePage), order);
    }
    // Without a code page: the system's ANSI code page.
    ScopedProfile japanese("codepage=932\n");
    // With 932 active and no code page passed, 0x83 starts a character, so the second bytes are
    // not folded and differ. The X after a whole character still folds.
    EXPECT_NE(CStdStr("\x83\x46").CompareNoCase("\x83\x66"), 0);
    EXPECT_EQ(CStdStr("\x83\x46X").CompareNoCase("\x83\x46x"), 0);
    // MakeLower and MakeUpper change only the letters outside double-byte characters, leaving 0x46
    // and 0x66 as they are. Each call returns the string it changed, which the next call changes
    // again.
    CStdStr name("Ab\x83\x46Z\x83\x66");
    EXPECT_EQ(name.MakeLower(), "ab\x83\x46z\x83\x66");
    EXPECT_EQ(name.MakeUpper(), "AB\x83\x46Z\x83\x66");
}

TEST(StdStr, ReplaceNeverSearchesInsertedText)
{
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* expected;
        int count;
    };
    // Replace resumes after each inserted replacement, so "a" to "aa" on "aaa" gives six letters
    // and a count of 3 rather than growing without end. An empty or null pattern replaces nothing
    // and returns 0, and a null replacement deletes the match.
    const Case cases[] = {
        {"aaa", "a", "aa", "aaaaaa", 3},
        {"x\r\ny", "\n", "\r\n", "x\r\r\ny", 1},
        {"abcabc", "bc", "", "aa", 2},
        {"abc", "", "z", "abc", 0},
        {"abc", nullptr, "z", "abc", 0},
        {"abc", "b", nullptr, "ac", 1},
        {"abc", "x", "y", "abc", 0},
    };
    for (const Case& c : cases) {
        CStdStr s(c.text);
        EXPECT_EQ(s.Replace(c.from, c.to), c.count) << c.text;
        EXPECT_EQ(s, c.expected) << c.text;
    }
    CStdStr s("a\\b\\c");
    // The character overload also returns how many characters it replaced.
    EXPECT_EQ(s.Replace('\\', '/'), 2);
    EXPECT_EQ(s, "a/b/c");
}

TEST(StdStr, SubstringsClampTheirBounds)
{
    CStdStr abc("abc");
    // A start past the end gives an empty result, and a negative start becomes 0 with the count
    // kept, so Mid(-2, 2) is "ab". A negative count gives an empty result, and Left and Right cap
    // the count at the length.
    EXPECT_EQ(abc.Mid(5, 3), "");
    EXPECT_EQ(abc.Mid(-2, 2), "ab");
    EXPECT_EQ(abc.Mid(1, -1), "");
    EXPECT_EQ(abc.Mid(1), "bc");
    EXPECT_EQ(abc.Mid(3), "");
    EXPECT_EQ(abc.Left(10), "abc");
    EXPECT_EQ(abc.Left(0), "");
    EXPECT_EQ(abc.Right(2), "bc");
    EXPECT_EQ(abc.Right(-1), "");
}

TEST(StdStr, FindAndReverseFind)
{
    CStdStr s("a\\b\\c");
    // Find returns a 0-based index or -1. ReverseFind with -1 searches from the end, while 2 stops
    // short of the backslash at 3 and finds the one at 1. A null pattern gives the length, 5.
    EXPECT_EQ(s.Find("\\", 0), 1);
    EXPECT_EQ(s.Find("\\", 2), 3);
    EXPECT_EQ(s.Find("z", 0), -1);
    EXPECT_EQ(s.FindFirst("b"), 2);
    EXPECT_EQ(s.ReverseFind("\\", -1), 3);
    EXPECT_EQ(s.ReverseFind("\\", 2), 1);
    EXPECT_EQ(s.ReverseFind("z", -1), -1);
    EXPECT_EQ(s.ReverseFind(nullptr, -1), 5);
}

TEST(StdStr, TrimmingUsesTheClassicWhiteSpaceSet)
{
    // Trimming removes space, tab, newline, vertical tab, form feed and carriage return, but not
    // the byte 0xA0. MakeLower likewise leaves high bytes unchanged.
    CStdStr s(" \t\n\v\f\rvalue \r\n");
    EXPECT_EQ(s.TrimLeft().TrimRight(), "value");
    CStdStr nbsp("\xA0value");
    EXPECT_EQ(nbsp.TrimLeft(), "\xA0value");
    CStdStr mixed("Ab\xC9z");
    EXPECT_EQ(mixed.MakeLower(), "ab\xC9z");
}

TEST(StdStr, AssignmentAndAppendHandleTheirOwnText)
{
    CStdStr s("hello world");
    // Assigning a pointer into the string's own buffer, and appending the string to itself, must
    // give the same text as separate sources would. A null pointer assigns an empty string and
    // appends nothing.
    s = s.c_str() + 6;
    EXPECT_EQ(s, "world");
    s = static_cast<const char*>(nullptr);
    EXPECT_EQ(s, "");
    CStdStr t("abc");
    t += t.c_str();
    EXPECT_EQ(t, "abcabc");
    t += static_cast<const char*>(nullptr);
    EXPECT_EQ(t, "abcabc");
    const CStdStr& same = t;  // named apart, so that no compiler takes the test for a slip
    t = same;
    EXPECT_EQ(t, "abcabc");
    // Each of the three forms of + builds a new string, with a C string allowed on either side.
    EXPECT_EQ(CStdStr("a") + "b", "ab");
    EXPECT_EQ("a" + CStdStr("b"), "ab");
    EXPECT_EQ(CStdStr("a") + CStdStr("b"), "ab");
}

}  // namespace
