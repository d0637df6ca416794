/*
 * Tests CHeapAString: AssignWide stores UTF-8 and replaces an unpaired surrogate, capacity goes
 * from 0 to 128 and then doubles, and formatted appends refuse %n.
 */
#include <gtest/gtest.h>

#include <string>

#include "heapastring.h"

namespace {

TEST(CHeapAString, HoldsTheNarrowFormOfWideText)
{
    std::u16string lone = u"x";
    // This low surrogate follows no high one, so it has no UTF-8 form.
    lone.push_back(char16_t(0xDC00));
    struct Case {
        std::u16string wide;
        std::string narrow;
    } cases[] = {
        {u"plain", "plain"},
        {u"caf\u00e9 \u20ac\U0001F600", "caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80"},
        {lone, "x\xEF\xBF\xBD"},  // no narrow form: replaced, the call still succeeds
        {u"", ""},
    };
    for (const Case& c : cases) {
        CHeapAString text;
        EXPECT_EQ(text.AssignWide(c.wide.c_str()), S_OK);
        EXPECT_EQ(std::string(text.GetString()), c.narrow);
        EXPECT_EQ(text.GetLength(), c.narrow.size());
    }
}

TEST(CHeapAString, GrowsByDoublingFrom128)
{
    CHeapAString text;
    EXPECT_EQ(text.GetCapacity(), 0u);
    EXPECT_STREQ(text.GetString(), "");
    ASSERT_EQ(text.Append("ab"), S_OK);
    EXPECT_EQ(text.GetCapacity(), 128u);
    const std::string more(200, 'c');
    ASSERT_EQ(text.Append(more.c_str(), more.size()), S_OK);
    // 202 characters and a terminator exceed 128, so the capacity doubles to 256.
    EXPECT_EQ(text.GetCapacity(), 256u);
    ASSERT_EQ(text.AppendFormat("%10s|%#06X", "id", 420u), S_OK);
    EXPECT_EQ(std::string(text.GetString()), "ab" + more + "        id|0X01A4");
    EXPECT_EQ(text.AppendFormat("%n", nullptr), E_INVALIDARG);  // refused, nothing appended
    // "        id|0X01A4" adds 17: %10s pads to 10, | adds 1, and %#06X gives 6.
    EXPECT_EQ(text.GetLength(), 2 + more.size() + 17);
    text.Free();
    EXPECT_EQ(text.GetCapacity(), 0u);
}

}  // namespace
