/*
 * Tests WideToUTF8 over a CHeapWString: the bytes and length GetBuffer returns, with no terminator
 * counted, the lines it logs to the RecordingLogger on success and on failure, null out-pointers,
 * converting the source again after it changes, and the exception thrown when it is built on a
 * null source.
 */
#include "widetoutf8.h"

#include <string>

#include <gtest/gtest.h>

#include "recordinglogger.h"

namespace {

using WideToUTF8Test = RecordingLoggerTest;

TEST_F(WideToUTF8Test, ConvertsWithoutTerminator)
{
    struct Case {
        const WCHAR* text;
        std::string expected;
    } const cases[] = {
        {u"abc", "abc"},
        {u"\x20AC", "\xE2\x82\xAC"},
        {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {u"a\x00E9z", "a\xC3\xA9z"},
    };
    for (const Case& c : cases) {
        CHeapWString source(c.text);
        WideToUTF8 converter(&source);
        const char* bytes = nullptr;
        ULONG length = 0;
        ASSERT_EQ(converter.GetBuffer(&bytes, &length), S_OK);
        // The string is built from the length, so a terminator counted in it would show up as an
        // extra byte.
        EXPECT_EQ(std::string(bytes, length), c.expected);
    }
}

TEST_F(WideToUTF8Test, LogsOnlyTheExitLineOnSuccess)
{
    CHeapWString source(u"x");
    WideToUTF8 converter(&source);
    const char* bytes = nullptr;
    ULONG length = 0;
    ASSERT_EQ(converter.GetBuffer(&bytes, &length), S_OK);
    // Success logs one Exit line for GetBuffer with return code 0.
    ASSERT_EQ(logger->lines.size(), 1u);
    EXPECT_EQ(logger->lines[0].level, u"Exit");
    EXPECT_EQ(logger->lines[0].function, u"WideToUTF8::GetBuffer");
    EXPECT_EQ(logger->lines[0].text, u"Return code 0x00000000\n");
}

TEST_F(WideToUTF8Test, EmptyTextFails)
{
    // Covers both empty text and a string that was never assigned.
    for (CHeapWString source : {CHeapWString(u""), CHeapWString()}) {
        WideToUTF8 converter(&source);
        const char* bytes = "untouched";
        ULONG length = 7;
        EXPECT_EQ(converter.GetBuffer(&bytes, &length), E_FAIL);
        // On failure both outputs are reset, replacing the "untouched" marker and the length 7.
        EXPECT_EQ(bytes, nullptr);
        EXPECT_EQ(length, 0u);
    }
    // Each failing call logs an Exception line and then an Exit line, so two calls give four.
    ASSERT_EQ(logger->lines.size(), 4u);
    EXPECT_EQ(logger->lines[0].level, u"Exception");
    // rfind with a start position of 0 checks whether the text begins with the prefix.
    EXPECT_EQ(logger->lines[0].text.rfind(u"EXCEPTION HRESULT = 0x80004005 caught at ", 0), 0u);
    EXPECT_NE(logger->lines[0].text.find(u"widetoutf8.cpp\n"), std::u16string::npos);
    EXPECT_EQ(logger->lines[1].text, u"Return code 0x80004005\n");
}

TEST_F(WideToUTF8Test, OutPointersAreRequired)
{
    CHeapWString source(u"abc");
    WideToUTF8 converter(&source);
    const char* bytes = nullptr;
    ULONG length = 0;
    EXPECT_EQ(converter.GetBuffer(nullptr, &length), E_POINTER);
    EXPECT_EQ(converter.GetBuffer(&bytes, nullptr), E_POINTER);
}

TEST_F(WideToUTF8Test, FollowsTheSourceBetweenCalls)
{
    CHeapWString source(u"one");
    WideToUTF8 converter(&source);
    const char* bytes = nullptr;
    ULONG length = 0;
    ASSERT_EQ(converter.GetBuffer(&bytes, &length), S_OK);
    EXPECT_EQ(std::string(bytes, length), "one");
    // The converter keeps a pointer to the source, not a copy of it, so the next GetBuffer
    // converts the new text.
    source = u"three";
    ASSERT_EQ(converter.GetBuffer(&bytes, &length), S_OK);
    EXPECT_EQ(std::string(bytes, length), "three");
}

TEST(WideToUTF8ConstructionTest, NullSourceThrowsPlainE_POINTER)
{
    HRESULT thrown = S_OK;
    try {
        // Catches a plain HRESULT rather than a CXDException, which is what this constructor is
        // expected to throw.
        WideToUTF8 converter(nullptr);
    } catch (HRESULT caught) {
        thrown = caught;
    }
    EXPECT_EQ(thrown, E_POINTER);
}

}  // namespace
