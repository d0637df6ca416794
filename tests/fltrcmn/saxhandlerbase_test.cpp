/*
 * Checks SaxHandlerBase's static helpers and its COM behaviour: escaping of the five markup
 * characters in a BSTR, writing a CHeapWString to a print stream as UTF-8, and the interface
 * answers, reference counts and trace line of one handler.
 */
#include <gtest/gtest.h>

#include "fakestreams.h"
#include "recordinglogger.h"
#include "saxhandlerbase.h"

namespace {

TEST(SaxHandlerBase, EscapesMarkupCharacters)
{
    struct Case {
        const char16_t* text;
        const char16_t* escaped;
    } cases[] = {
        {u"a&b<\"c\">'d'", u"a&amp;b&lt;&quot;c&quot;&gt;&apos;d&apos;"},
        {u"&amp;", u"&amp;amp;"},
        {u"plain", u"plain"},
    };
    for (const Case& c : cases) {
        BSTR text = SysAllocString(c.text);
        ASSERT_EQ(SaxHandlerBase::EscapeEntity(&text), S_OK);
        EXPECT_EQ(std::u16string(text), c.escaped);
        SysFreeString(text);
    }
    BSTR empty = SysAllocString(u"");
    // The pointer is kept so the test can check that text needing no escape keeps the same BSTR
    // and is not reallocated.
    BSTR same = empty;
    EXPECT_EQ(SaxHandlerBase::EscapeEntity(&empty), S_OK);
    EXPECT_EQ(empty, same);
    SysFreeString(empty);
    EXPECT_EQ(SaxHandlerBase::EscapeEntity(nullptr), E_POINTER);
}

TEST(SaxHandlerBase, WritesUtf8InOneCall)
{
    testsupport::FakeWriteStream stream;
    CHeapWString text(u"\u20ac<a/>");
    EXPECT_EQ(SaxHandlerBase::WriteToPrintStream(&text, &stream), S_OK);
    // U+20AC becomes the three bytes E2 82 AC, and writes equal to 1 shows the whole text went to
    // the stream in one Write call.
    EXPECT_EQ(stream.data, "\xE2\x82\xAC<a/>");
    EXPECT_EQ(stream.writes, 1);

    CHeapWString empty(u"");
    // Empty text fails without calling Write, so the count stays at 1.
    EXPECT_EQ(SaxHandlerBase::WriteToPrintStream(&empty, &stream), E_FAIL);
    EXPECT_EQ(stream.writes, 1);
    EXPECT_EQ(SaxHandlerBase::WriteToPrintStream(&text, nullptr), E_POINTER);

    // A stream that takes only part of the text is reported, not ignored.
    stream.limit = 2;
    EXPECT_TRUE(FAILED(SaxHandlerBase::WriteToPrintStream(&text, &stream)));
}

TEST_F(RecordingLoggerTest, SaxHandlerBaseAnswersItsInterfaces)
{
    auto* handler = new SaxHandlerBase();
    void* out = nullptr;
    EXPECT_EQ(handler->QueryInterface(IID_ISAXContentHandler, &out), S_OK);
    EXPECT_EQ(handler->QueryInterface(IID_IStream, &out), E_NOINTERFACE);
    EXPECT_EQ(handler->startElement(nullptr, 0, nullptr, 0, nullptr, 0, nullptr), S_OK);
    // The handler starts with one reference and the successful query added one, so the first
    // Release returns 1 and the second returns 0; the refused query added none.
    EXPECT_EQ(handler->Release(), 1u);
    EXPECT_EQ(handler->Release(), 0u);
    bool traced = false;
    // The logger keeps every line, so the test looks for the query's trace line among all of them
    // rather than at a fixed position.
    for (const LoggedLine& line : logger->lines) traced |= line.text == u"Request processed for REFIID ISAXContentHandler\n";
    EXPECT_TRUE(traced);
}

}  // namespace
