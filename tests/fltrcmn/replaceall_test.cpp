/*
 * Checks ReplaceAll on CHeapWString: the count it returns, the text it leaves behind, how the
 * capacity grows or is kept, and arguments that are empty, null or point into the string itself.
 */
#include "replaceall.h"

#include <string>

#include <gtest/gtest.h>

#include "thrownhresult.h"

namespace {

TEST(ReplaceAllTest, ReplacesEveryOccurrenceOnce)
{
    // Each row is one call: the text to start from, the find and replace arguments, the text
    // expected afterwards and the count ReplaceAll must return.
    struct Case {
        const WCHAR* text;
        const WCHAR* find;
        const WCHAR* replace;
        const WCHAR* expected;
        int count;
    } const cases[] = {
        {u"a&&b", u"&", u"&amp;", u"a&amp;&amp;b", 2},
        {u"&", u"&", u"&amp;", u"&amp;", 1},
        {u"a&amp;b&amp;", u"&amp;", u"&", u"a&b&", 2},  // shorter replacement
        {u"aaaa", u"aa", u"b", u"bb", 2},               // occurrences do not overlap
        {u"aaa", u"aa", u"", u"a", 1},
        {u"xyz", u"q", u"Q", u"xyz", 0},
        {u"", u"&", u"&amp;", u"", 0},
        {u"abc", u"", u"X", u"abc", 0},                 // an empty find replaces nothing
        {u"abc", nullptr, u"X", u"abc", 0},
        {u"a-b-c", u"-", nullptr, u"abc", 2},           // a null replace removes
        {u"<a>", u"<", u"&lt;", u"&lt;a>", 1},
    };
    for (const Case& c : cases) {
        CHeapWString s(c.text);
        // The length of the starting text is printed with a failure, so it shows which row failed.
        EXPECT_EQ(ReplaceAll(s, c.find, c.replace), c.count) << std::u16string(c.text).size();
        EXPECT_EQ(std::u16string(s.GetString()), c.expected);
    }
}

TEST(ReplaceAllTest, GrowsTheBlockAsNeeded)
{
    CHeapWString s(std::u16string(100, u'&').c_str());
    EXPECT_EQ(ReplaceAll(s, u"&", u"&amp;"), 100);
    EXPECT_EQ(s.GetLength(), 500);
    // 100 ampersands become 100 five-character entities, so 500 characters, and the expected
    // capacity for that is 512.
    EXPECT_EQ(s.GetCapacity(), 512u);
    std::u16string expected;
    for (int i = 0; i < 100; ++i) expected += u"&amp;";
    EXPECT_EQ(std::u16string(s.GetString()), expected);
}

TEST(ReplaceAllTest, KeepsCapacityWhenShrinking)
{
    CHeapWString s(u"a&amp;b");
    s.Reserve(1000);
    EXPECT_EQ(ReplaceAll(s, u"&amp;", u"&"), 1);
    EXPECT_EQ(std::u16string(s.GetString()), u"a&b");
    // Shrinking from 7 to 3 characters keeps the block grown by Reserve(1000), whose expected
    // capacity is 1024.
    EXPECT_EQ(s.GetCapacity(), 1024u);
}

TEST(ReplaceAllTest, FindAndReplaceMayBeTheStringsOwnText)
{
    CHeapWString s(u"abab");
    // Find points at the tail "ab" and replace at the whole "abab", both inside s, so ReplaceAll
    // must use them as they were before s changes: each "ab" becomes "abab", giving "abababab".
    EXPECT_EQ(ReplaceAll(s, s.GetString() + 2, s.GetString()), 2);  // "ab" by "abab"
    EXPECT_EQ(std::u16string(s.GetString()), u"abababab");
}

TEST(ReplaceAllTest, NeverAssignedStringReadsEmpty)
{
    // Default-constructed, so the string has never held any text.
    CHeapWString s;
    EXPECT_EQ(ReplaceAll(s, u"&", u"&amp;"), 0);
    EXPECT_EQ(s.GetLength(), 0);
}

}  // namespace
