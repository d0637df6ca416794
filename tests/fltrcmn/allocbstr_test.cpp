/*
 * Checks that AllocBSTR returns a separate BSTR with the same text and length, for empty and
 * non-empty input, and throws E_OUTOFMEMORY for null.
 */
#include "allocbstr.h"

#include <string>

#include <gtest/gtest.h>

#include "thrownhresult.h"

namespace {

TEST(AllocBSTRTest, CopiesText)
{
    for (const WCHAR* text : {u"", u"abc"}) {
        BSTR copy = AllocBSTR(text);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, text);
        EXPECT_EQ(std::u16string(copy), text);
        EXPECT_EQ(SysStringLen(copy), std::u16string(text).size());
        SysFreeString(copy);
    }
}

TEST(AllocBSTRTest, NullTextIsOutOfMemory) { EXPECT_EQ(ThrownHResult([] { AllocBSTR(nullptr); }), E_OUTOFMEMORY); }

}  // namespace
