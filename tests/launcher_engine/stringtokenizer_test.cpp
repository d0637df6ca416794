#include <gtest/gtest.h>

#include <vector>

#include "scopedprofile.h"
#include "stringtokenizer.h"

namespace {

std::vector<CStdStr> Tokens(const char* text, char separator, unsigned flags)
{
    StringTokenizer tokenizer(text, separator, flags);
    std::vector<CStdStr> tokens;
    tokenizer.Split(tokens);
    return tokens;
}

TEST(StringTokenizer, SplitsByTheRulesOfEachFlag)
{
    struct Case {
        const char* text;
        char separator;
        unsigned flags;
        std::vector<CStdStr> expected;
    };
    const Case cases[] = {
        {"a;;b", ';', 0, {"a", "", "b"}},
        {"a;", ';', 0, {"a"}},
        {" a ; b ", ';', 0, {" a", "b "}},
        {" a ; b ", ';', 2, {"a", "b "}},
        {"\"x;y\";z", ';', 1, {"x;y", "z"}},
        {"'a;b", ';', 1, {"'a", "b"}},
        {"\"x;y\";z", ';', 0, {"\"x", "y\"", "z"}},
        {"a\\;b;c", ';', 4, {"a;b", "c"}},
        {"a\\;;b", ';', 4, {"a;", "b"}},
        {"a\\;b", ';', 0, {"a\\", "b"}},
        {"1.2.10", '.', 0, {"1", "2", "10"}},
        {"\"C:\\Program Files\\Setup.exe\" /s", ' ', 1, {"C:\\Program Files\\Setup.exe", "/s"}},
        {"\"\"", ';', 1, {""}},
        {"", ';', 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Tokens(c.text, c.separator, c.flags), c.expected) << c.text;
}

// In a double-byte code page the text is split by character: the second byte of 表 (0x95 0x5C) is
// no backslash that escapes the separator after it, nor is any second byte a separator.
TEST(StringTokenizer, DoubleByteCharactersStayWhole)
{
    ScopedProfile japanese("codepage=932\n");
    const std::string hyo = "\x95\x5C";
    EXPECT_EQ(Tokens((hyo + ";x").c_str(), ';', StringTokenizer::kEscapedSeparators), (std::vector<CStdStr>{hyo, "x"}));
    EXPECT_EQ(Tokens(("a\\;" + hyo + "\\;b").c_str(), ';', StringTokenizer::kEscapedSeparators),
              (std::vector<CStdStr>{"a;" + hyo + ";b"}));
    // A separator that is the second byte of a character (ソ is 0x83 0x5C) does not split it.
    const std::string so = "\x83\x5C";
    EXPECT_EQ(Tokens(("C:\\" + so + "\\x").c_str(), '\\', 0), (std::vector<CStdStr>{"C:", so, "x"}));
}

TEST(StringTokenizer, NextTokenAnswersFalseOnceNothingRemains)
{
    StringTokenizer tokenizer(CStdStr("x"), ';', 0);
    CStdStr token("stale");
    EXPECT_TRUE(tokenizer.HasMore());
    EXPECT_TRUE(tokenizer.NextToken(token));
    EXPECT_EQ(token, "x");
    EXPECT_FALSE(tokenizer.NextToken(token));
    EXPECT_EQ(token, "");
    StringTokenizer blanks("   ", ';', 2);
    EXPECT_FALSE(blanks.NextToken(token));
}

}  // namespace
