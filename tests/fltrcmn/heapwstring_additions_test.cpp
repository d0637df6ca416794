/*
 * Tests CHeapWString's tokenizing, substrings, counted construction, left trimming, searching from
 * a position, narrow text conversion and case-insensitive compare, mostly through tables of cases
 * checked in a loop. Thrown errors are observed through ThrownHResult, which yields the HRESULT a
 * call threw. Several tests also check that a refused call leaves the string's text as it was.
 */
#include "heapwstring.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "thrownhresult.h"

namespace {

std::u16string Text(const CHeapWString& s) { return s.GetString(); }

// Every token up to and including the empty one that ends the text; fails the test instead of
// looping when the position never reaches -1.
std::vector<std::u16string> AllTokens(const CHeapWString& s, const WCHAR* delimiter)
{
    std::vector<std::u16string> tokens;
    int position = 0;
    // No case here has more than a few tokens, so reaching 100 calls means position never turned
    // negative.
    for (int calls = 0; position >= 0; ++calls) {
        if (calls > 100) {
            ADD_FAILURE() << "Tokenize does not reach the end";
            break;
        }
        // The last call returns an empty token and sets position to -1, which ends the loop.
        tokens.push_back(Text(s.Tokenize(delimiter, position)));
    }
    return tokens;
}

TEST(HeapWStringTokenizeTest, SkipsRunsOfDelimitersAndEndsWithAnEmptyToken)
{
    const CHeapWString s(u"A  b c");
    struct Step {
        const char16_t* token;
        int position;
    } const steps[] = {{u"A", 2}, {u"b", 5}, {u"c", 7}, {u"", -1}};
    int position = 0;
    for (const Step& step : steps) {
        EXPECT_EQ(Text(s.Tokenize(u" ", position)), step.token);
        EXPECT_EQ(position, step.position);
    }
    // Calling again with position -1 is refused with E_INVALIDARG rather than treated as a new
    // start.
    EXPECT_EQ(ThrownHResult([&] { s.Tokenize(u" ", position); }), E_INVALIDARG);
}

TEST(HeapWStringTokenizeTest, TokenSequences)
{
    // A run of delimiters yields no empty tokens between the tokens, but each text ends with one
    // empty token. An empty delimiter returns the whole text as one token, and empty or
    // all-delimiter text yields only the final empty token.
    struct Case {
        const char16_t* text;
        const char16_t* delimiter;
        std::vector<std::u16string> tokens;
    } const cases[] = {
        {u"a,,b,", u",", {u"a", u"b", u""}},
        {u",,lead", u",", {u"lead", u""}},
        {u"x, y, , z", u", ", {u"x", u"y", u"z", u""}},
        {u"", u" ", {u""}},
        {u"   ", u" ", {u""}},
        {u"whole text", u"", {u"whole text", u""}},
        {u"", u"", {u""}},
        {u"no delimiter", u";", {u"no delimiter", u""}},
    };
    for (const Case& c : cases) {
        // The message narrows each UTF-16 unit to a char, which reads correctly because every case
        // text is ASCII.
        EXPECT_EQ(AllTokens(CHeapWString(c.text), c.delimiter), c.tokens) << std::string(c.text, c.text + CHeapWString::StringLength(c.text));
    }
}

TEST(HeapWStringTokenizeTest, PositionPastTheEndAndBadArguments)
{
    const CHeapWString s(u"abc");
    // A start beyond the text gives an empty token and -1 at once, without throwing.
    int position = 10;
    EXPECT_EQ(Text(s.Tokenize(u",", position)), u"");
    EXPECT_EQ(position, -1);

    position = 0;
    // A null delimiter throws before position is touched, so it stays 0.
    EXPECT_EQ(ThrownHResult([&] { s.Tokenize(nullptr, position); }), E_INVALIDARG);
    EXPECT_EQ(position, 0);
}

TEST(HeapWStringMidTest, RangesWithinAndBeyondTheText)
{
    const CHeapWString s(u"hello");
    // Start may equal the length only with count 0, and start plus count must stay within 5. The
    // INT_MAX cases show that a sum that would overflow int is still refused.
    struct Case {
        int start;
        int count;
        const char16_t* expected;  // null: E_INVALIDARG
    } const cases[] = {
        {0, 5, u"hello"}, {5, 0, u""},       {1, 3, u"ell"},    {4, 1, u"o"},
        {1, 5, nullptr},  {-1, 1, nullptr},  {0, -1, nullptr},  {6, 0, nullptr},
        {2, INT_MAX, nullptr}, {INT_MAX, INT_MAX, nullptr},
    };
    for (const Case& c : cases) {
        if (c.expected == nullptr) {
            EXPECT_EQ(ThrownHResult([&] { s.Mid(c.start, c.count); }), E_INVALIDARG) << c.start << "," << c.count;
        } else {
            EXPECT_EQ(Text(s.Mid(c.start, c.count)), c.expected) << c.start << "," << c.count;
        }
    }
    // Mid builds a new string, so the source keeps its text after every call, including the
    // refused ones.
    EXPECT_EQ(Text(s), u"hello");
}

TEST(HeapWStringCountConstructorTest, TakesAtMostCountCharacters)
{
    struct Case {
        const char16_t* text;
        int count;
        const char16_t* expected;
    } const cases[] = {{u"abcdef", 3, u"abc"}, {u"ab", 5, u"ab"}, {u"abc", 0, u""}};
    // The count caps the copy, and a count above the length stops at the terminator: "ab" with 5
    // gives "ab".
    for (const Case& c : cases) EXPECT_EQ(Text(CHeapWString(c.text, c.count)), c.expected) << c.count;
    EXPECT_EQ(ThrownHResult([] { CHeapWString(u"abc", -1); }), E_INVALIDARG);
}

TEST(HeapWStringTrimLeftTest, RemovesLeadingWideWhiteSpaceOnly)
{
    // ASCII controls and the listed Unicode space separators are removed, while U+00A0, U+2007,
    // U+202F and U+0085 are kept. Trailing white space stays.
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    } const cases[] = {
        {u" \t\n\v\f\rx y ", u"x y "},
        {u"\u1680\u2000\u2006\u2008\u200A\u2028\u2029\u205F\u3000a", u"a"},
        {u"\u00A0a", u"\u00A0a"},  // no-break spaces are not white space
        {u"\u2007a", u"\u2007a"},
        {u"\u202Fa", u"\u202Fa"},
        {u"\u0085a", u"\u0085a"},
        {u"   ", u""},
        {u"", u""},
        {u"x  ", u"x  "},
    };
    for (const Case& c : cases) {
        CHeapWString s(c.text);
        CHeapWString& result = s.TrimLeft();
        // TrimLeft works in place and returns the same object, so calls can be chained.
        EXPECT_EQ(&result, &s);
        EXPECT_EQ(Text(s), c.expected);
    }
}

TEST(HeapWStringFindMemberTest, SearchesFromAPosition)
{
    const CHeapWString s(u"abcabc");
    // The search includes the start index: "bc" from 2 is found at 4. A start past the end, a
    // negative start or a null pattern gives -1 instead of throwing.
    struct Case {
        const char16_t* text;
        int start;
        int expected;
    } const cases[] = {
        {u"bc", 0, 1}, {u"bc", 2, 4}, {u"bc", 5, -1}, {u"abc", 3, 3}, {u"c", 7, -1},
        {u"a", -1, -1}, {u"x", 0, -1}, {nullptr, 0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(s.Find(c.text, c.start), c.expected) << c.start;
}

struct NarrowCase {
    std::string narrow;
    std::u16string wide;
};

// The loop adds 2 bytes and 1 unit per pass, so the long case is 600 bytes that should give 300
// units.
std::vector<NarrowCase> NarrowCases()
{
    std::string manyBytes;
    std::u16string manyCharacters;
    for (int i = 0; i < 300; ++i) {
        manyBytes += "\xC3\xA9";
        manyCharacters += u'\u00E9';
    }
    return {
        {"plain ASCII", u"plain ASCII"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xE2\x82\xAC 5", u"\u20AC 5"},
        {"\xF0\x9F\x98\x80!", u"\U0001F600!"},  // four bytes, one surrogate pair
        {"a\xFF" "b", u"a\uFFFDb"},              // not UTF-8: replaced, not cut off
        {manyBytes, manyCharacters},
    };
}

TEST(HeapWStringNarrowTest, ConstructAssignAndCompare)
{
    // Each pair goes through construction, operator=, AssignNarrow and the comparisons. The
    // assignments start from other text, so a stale result would show.
    for (const NarrowCase& c : NarrowCases()) {
        const char* narrow = c.narrow.c_str();
        EXPECT_EQ(Text(CHeapWString(narrow)), c.wide) << c.narrow;

        CHeapWString assigned(u"old text");
        assigned = narrow;
        EXPECT_EQ(Text(assigned), c.wide) << c.narrow;

        CHeapWString viaAssign(u"old text");
        viaAssign.AssignNarrow(narrow);
        EXPECT_EQ(Text(viaAssign), c.wide) << c.narrow;

        EXPECT_TRUE(assigned.EqualsNarrow(narrow)) << c.narrow;
        EXPECT_TRUE(assigned == narrow);
        EXPECT_FALSE(assigned != narrow);
        EXPECT_TRUE(assigned != "something else");
    }
}

TEST(HeapWStringNarrowTest, ComparisonIsExact)
{
    const CHeapWString s(u"caf\u00E9");
    // Matching is exact: differing case, a prefix and a longer text all compare unequal.
    EXPECT_FALSE(s.EqualsNarrow("CAF\xC3\x89"));
    EXPECT_FALSE(s.EqualsNarrow("caf"));
    EXPECT_FALSE(s.EqualsNarrow("caf\xC3\xA9 "));
}

TEST(HeapWStringNarrowTest, NullAndEmptyText)
{
    const char* const none = nullptr;
    CHeapWString s(u"keep");
    // Null narrow text throws E_FAIL for comparison and for operator=, but AssignNarrow ignores it
    // and keeps the old text.
    EXPECT_EQ(ThrownHResult([&] { s.EqualsNarrow(none); }), E_FAIL);
    EXPECT_EQ(ThrownHResult([&] { s = none; }), E_FAIL);
    s.AssignNarrow(none);
    EXPECT_EQ(Text(s), u"keep");

    s.AssignNarrow("");
    EXPECT_EQ(Text(s), u"");
    CHeapWString t(u"keep");
    t = "";
    EXPECT_EQ(Text(t), u"");
    EXPECT_TRUE(t.EqualsNarrow(""));

    // Constructing from null creates no block, so GetHeader throws E_PENDING, as it does for a
    // default-constructed string.
    const CHeapWString fromNull(none);
    EXPECT_EQ(ThrownHResult([&] { fromNull.GetHeader(); }), E_PENDING);
}

TEST(HeapWStringCopyNarrowTest, ConvertsExactlyLengthSingleByteCharacters)
{
    // Capacity counts wide characters including the terminator. A capacity of 4 fits "abc", 3
    // leaves an empty string and fails, and 2 fails before writing. A multi-byte text converts to
    // fewer characters than length, which gives E_FAIL and an empty result.
    struct Case {
        size_t capacity;
        const char* text;
        size_t length;
        HRESULT expected;
        const char16_t* result;  // the destination afterwards; "#" when nothing was written
    } const cases[] = {
        {10, "abc", 3, S_OK, u"abc"},
        {4, "abc", 3, S_OK, u"abc"},
        {10, "abcdef", 3, S_OK, u"abc"},
        {3, "abc", 3, E_FAIL, u""},                              // no room for the terminator
        {2, "abc", 3, STRSAFE_E_INSUFFICIENT_BUFFER, u"#"},
        {10, "caf\xC3\xA9", 5, E_FAIL, u""},                     // multi-byte: fewer characters
        {10, nullptr, 3, S_OK, u"#"},
        {10, "abc", 0, S_OK, u"#"},
    };
    for (const Case& c : cases) {
        // The buffer is '#' with a terminator at index 1, so an untouched buffer reads as "#".
        std::u16string destination(12, u'#');
        destination[1] = 0;
        EXPECT_EQ(ThrownHResult([&] { CHeapWString::CopyNarrow(destination.data(), c.capacity, c.text, c.length); }),
                  c.expected)
            << c.capacity << " " << c.length;
        EXPECT_EQ(std::u16string(destination.c_str()), c.result) << c.capacity << " " << c.length;
    }
    // Only a null destination is E_INVALIDARG; a null source or a zero length is accepted and
    // writes nothing.
    EXPECT_EQ(ThrownHResult([] { CHeapWString::CopyNarrow(nullptr, 10, "abc", 3); }), E_INVALIDARG);
}

TEST(HeapWStringCompareNoCaseTest, IgnoresTheCaseOfAsciiLetters)
{
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int sign;
    } const cases[] = {
        {u"/Documents/1/Pages/1.fpage", u"/DOCUMENTS/1/pages/1.FPAGE", 0},
        {u"abc", u"ABD", -1},
        {u"b", u"A", 1},
        {u"", u"", 0},
        {u"a", u"", 1},
        {u"", u"a", -1},
    };
    for (const Case& c : cases) {
        const int result = CHeapWString::CompareNoCase(c.a, c.b);
        // Only the sign is compared, so any magnitude of a negative or positive result passes.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << std::string(c.a, c.a + CHeapWString::StringLength(c.a));
    }
    EXPECT_NE(CHeapWString::CompareNoCase(u"\u00E9", u"\u00C9"), 0);  // only ASCII letters fold
    // A null argument on either side throws E_FAIL.
    EXPECT_EQ(ThrownHResult([] { CHeapWString::CompareNoCase(u"a", nullptr); }), E_FAIL);
    EXPECT_EQ(ThrownHResult([] { CHeapWString::CompareNoCase(nullptr, u"a"); }), E_FAIL);
}

}  // namespace
