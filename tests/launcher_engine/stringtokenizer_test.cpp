#include <gtest/gtest.h>

#include <vector>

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
