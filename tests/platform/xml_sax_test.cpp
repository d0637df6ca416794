/*
 * Tests a SAX reader created from CLSID_SAXXMLReader60 by parsing small documents and comparing
 * what reaches its handlers. RecordingHandler turns each content event into one line of text in
 * `events` and joins all character data in `text`. It can return kHandlerFailure for the event
 * whose line starts with `failAt`. RecordingErrorHandler keeps the messages and the last code it
 * is given. SaxReaderTest's SetUp creates the reader and registers both handlers before any parse,
 * and ParseText and ParseBytes hand the reader a BSTR or a TrickleStream. The tests check event
 * order, attribute access, UTF-8 delivery, limits on expansion and markup, encodings, and that a
 * failure of the handler, the stream or the input ends the parse with the right result.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "xml_test_support.h"

namespace {

using xmltest::U8;
using xmltest::Var;
using xmltest::W;

// A failing HRESULT, since its top bit is set, that the reader never produces itself. Tests can
// therefore tell a handler's own failure apart from the reader's codes such as XML_E_PARSEERROR.
constexpr HRESULT kHandlerFailure = static_cast<HRESULT>(0x80041234u);

// Writes every event as one line of text; can fail the event whose line starts with failAt. With
// utf8 set it takes elements and text in UTF-8 and writes the same lines for them.
class RecordingHandler final : public ISAXContentHandler, public ISAXUtf8ElementHandler {
public:
    // While false, QueryInterface refuses ISAXUtf8ElementHandler, so the reader has to deliver
    // elements and text through the UTF-16 callbacks.
    bool utf8 = false;
    int utf8Events = 0;  // the events that came in UTF-8
    std::vector<std::string> events;
    // Compared as a prefix of each recorded line; an empty value never fails anything.
    std::string failAt;
    std::string text;  // all character data, joined
    // Counts every piece of character data, including pieces that add no line to `events`. This is
    // how tests see that long text was split.
    int characterCalls = 0;
    // Set only by the first startElement, and read by tests after parse has returned.
    CComPtr<ISAXAttributes> firstAttributes;  // kept past its event, as some handlers do

    // IUnknown and ISAXContentHandler are always answered, but the UTF-8 interface only with
    // `utf8` set. This is the switch that steers the reader onto one path or the other.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISAXContentHandler)) {
            *ppv = static_cast<ISAXContentHandler*>(this);
            return S_OK;
        }
        if (utf8 && IsEqualIID(riid, IID_ISAXUtf8ElementHandler)) {
            *ppv = static_cast<ISAXUtf8ElementHandler*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed and nothing is freed, because each handler lives in a fixture or in a
    // test's array and outlives every reader that holds it.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    // Only whether a locator came is recorded, which is why every expected event list begins with
    // "locator".
    HRESULT putDocumentLocator(ISAXLocator* locator) override { return Record(locator ? "locator" : "no locator"); }
    HRESULT startDocument() override { return Record("startDocument"); }
    HRESULT endDocument() override { return Record("endDocument"); }
    HRESULT startPrefixMapping(const WCHAR* prefix, int cchPrefix, const WCHAR* uri, int cchUri) override
    {
        return Record("startPrefixMapping " + U8(prefix, cchPrefix) + "=" + U8(uri, cchUri));
    }
    HRESULT endPrefixMapping(const WCHAR* prefix, int cchPrefix) override
    {
        return Record("endPrefixMapping " + U8(prefix, cchPrefix));
    }
    HRESULT startElement(const WCHAR* uri, int cchUri, const WCHAR* local, int cchLocal, const WCHAR* qname,
        int cchQName, ISAXAttributes* attributes) override
    {
        // Reads one element past the counted length to check that the reader puts a terminator
        // there, even though the length alone marks the end of the name.
        EXPECT_EQ(qname[cchQName], 0);  // terminated as a courtesy
        std::string line = "startElement {" + U8(uri, cchUri) + "}" + U8(local, cchLocal) + " " + U8(qname, cchQName);
        // Stays 0 if getLength fails, so the loop then adds nothing to the line.
        int count = 0;
        attributes->getLength(&count);
        for (int i = 0; i < count; ++i) {
            const WCHAR *attributeUri, *attributeLocal, *attributeQName, *value;
            int uriLength, localLength, qnameLength, valueLength;
            // Each attribute is appended as qname{uri}local=value; for example p:a='1' under
            // xmlns:p='urn:p' becomes " p:a{urn:p}a=1".
            attributes->getName(
                i, &attributeUri, &uriLength, &attributeLocal, &localLength, &attributeQName, &qnameLength);
            attributes->getValue(i, &value, &valueLength);
            line += " " + U8(attributeQName, qnameLength) + "{" + U8(attributeUri, uriLength) + "}" +
                U8(attributeLocal, localLength) + "=" + U8(value, valueLength);
        }
        // Only the first element's collection is kept; later elements never replace it. That lets
        // a test check that it still describes that element after the parse has moved on.
        if (!firstAttributes) firstAttributes = attributes;
        return Record(line);
    }
    HRESULT endElement(const WCHAR*, int, const WCHAR*, int, const WCHAR* qname, int cchQName) override
    {
        return Record("endElement " + U8(qname, cchQName));
    }
    HRESULT characters(const WCHAR* chars, int cchChars) override
    {
        EXPECT_EQ(chars[cchChars], 0);
        ++characterCalls;
        text += U8(chars, cchChars);
        // rfind at position 0 is a prefix test. A run of calls records a single "characters" line,
        // so the number of pieces never changes `events`. For example, "text" arriving in three
        // pieces gives one line, `text` "text" and characterCalls 3, while later pieces can still
        // fail through FailureFor.
        if (events.empty() || events.back().rfind("characters", 0) != 0) return Record("characters");
        return FailureFor("characters");
    }
    HRESULT startElementUtf8(std::string_view uri, std::string_view local, std::string_view qname,
        const SaxUtf8Attribute* attributes, size_t count) override
    {
        ++utf8Events;
        // Builds the same line layout as the UTF-16 startElement, so both kinds of handler produce
        // equal event lists for one document.
        std::string line = "startElement {" + std::string(uri) + "}" + std::string(local) + " " + std::string(qname);
        for (size_t i = 0; i < count; ++i) {
            const SaxUtf8Attribute& a = attributes[i];
            line += " " + std::string(a.qualifiedName) + "{" + std::string(a.uri) + "}" + std::string(a.localName) + "=" +
                std::string(a.value);
        }
        return Record(line);
    }
    HRESULT endElementUtf8(std::string_view, std::string_view, std::string_view qname) override
    {
        ++utf8Events;
        return Record("endElement " + std::string(qname));
    }
    HRESULT charactersUtf8(std::string_view chars) override
    {
        // Counted as both a UTF-8 event and a character piece, and otherwise handled exactly like
        // characters, so joined text and events match the UTF-16 handler.
        ++utf8Events;
        ++characterCalls;
        text += chars;
        if (events.empty() || events.back().rfind("characters", 0) != 0) return Record("characters");
        return FailureFor("characters");
    }
    HRESULT ignorableWhitespace(const WCHAR*, int) override { return Record("ignorableWhitespace"); }
    HRESULT processingInstruction(const WCHAR* target, int cchTarget, const WCHAR* data, int cchData) override
    {
        return Record("processingInstruction " + U8(target, cchTarget) + " " + U8(data, cchData));
    }
    HRESULT skippedEntity(const WCHAR* name, int cchName) override
    {
        return Record("skippedEntity " + U8(name, cchName));
    }

private:
    // Fails only when failAt is non-empty and starts the line. For example, "startElement {}stop"
    // matches "startElement {}stop stop" but not "startElement {}r r".
    HRESULT FailureFor(const std::string& line) const
    {
        return !failAt.empty() && line.rfind(failAt, 0) == 0 ? kHandlerFailure : S_OK;
    }
    // The line is recorded before the result is chosen, so a failing event is always the last
    // entry, which the failure tests depend on.
    HRESULT Record(const std::string& line)
    {
        events.push_back(line);
        return FailureFor(line);
    }
};

// Keeps the message and code of each error and fatal error and ignores warnings. It returns S_OK,
// so the reader alone decides whether to go on.
class RecordingErrorHandler final : public ISAXErrorHandler {
public:
    std::vector<std::string> messages;
    HRESULT code = S_OK;

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISAXErrorHandler) ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT error(ISAXLocator*, const WCHAR* message, HRESULT hr) override { return Record(message, hr); }
    HRESULT fatalError(ISAXLocator*, const WCHAR* message, HRESULT hr) override { return Record(message, hr); }
    HRESULT ignorableWarning(ISAXLocator*, const WCHAR*, HRESULT) override { return S_OK; }

private:
    // The one-argument U8 reads the message up to its terminator.
    HRESULT Record(const WCHAR* message, HRESULT hr)
    {
        messages.push_back(U8(message));
        // Only the most recent code is kept; tests reset it before each document.
        code = hr;
        return S_OK;
    }
};

class SaxReaderTest : public ::testing::Test {
protected:
    // An ASSERT in SetUp ends the test before its body runs if the reader or either handler cannot
    // be set up.
    void SetUp() override
    {
        ASSERT_EQ(reader.CoCreateInstance(CLSID_SAXXMLReader60), S_OK);
        ASSERT_EQ(reader->putContentHandler(&handler), S_OK);
        ASSERT_EQ(reader->putErrorHandler(&errors), S_OK);
    }
    // The document goes in as a BSTR in a VARIANT that Var frees after parse returns. As text it
    // is already characters, so an encoding declared inside it is not applied.
    HRESULT ParseText(const std::string& xml) { return reader->parse(Var(W(xml)).v); }
    // The default step is 1 << 20 = 1048576 bytes per read, so most documents arrive in a single
    // read; tests pass smaller steps to split characters and markup.
    HRESULT ParseBytes(const std::string& bytes, ULONG step = 1u << 20)
    {
        CComPtr<ISequentialStream> stream;
        // Attach adopts the stream's initial reference; Var adds one for the call, and both are
        // dropped when this function returns.
        stream.Attach(new xmltest::TrickleStream(bytes, step));
        return reader->parse(Var(stream).v);
    }

    RecordingHandler handler;
    RecordingErrorHandler errors;
    // Declared after the handlers because members are destroyed in reverse order, which releases
    // the reader before the objects it points to.
    CComPtr<ISAXXMLReader> reader;  // released first: it holds the handlers
};

TEST_F(SaxReaderTest, DeliversEventsInDocumentOrder)
{
    ASSERT_EQ(ParseText("<?xml version='1.0'?><?setup fast?>"
                        "<r xmlns='urn:d' xmlns:p='urn:p' p:a='1' b='2'><p:c>t</p:c><e/></r>"),
        S_OK);
    // The default namespace maps with an empty prefix. Declarations come as attributes in the
    // xmlns namespace, ahead of plain ones. Mappings start before their element and end after it,
    // in the same order.
    const std::vector<std::string> expected = {
        "locator",
        "startDocument",
        "processingInstruction setup fast",
        "startPrefixMapping =urn:d",
        "startPrefixMapping p=urn:p",
        "startElement {urn:d}r r xmlns{http://www.w3.org/2000/xmlns/}xmlns=urn:d "
        "xmlns:p{http://www.w3.org/2000/xmlns/}p=urn:p p:a{urn:p}a=1 b{}b=2",
        "startElement {urn:p}c p:c",
        "characters",
        "endElement p:c",
        "startElement {urn:d}e e",
        "endElement e",
        "endElement r",
        "endPrefixMapping ",
        "endPrefixMapping p",
        "endDocument",
    };
    // Compares the whole list, so any extra, missing or reordered event fails.
    EXPECT_EQ(handler.events, expected);
    EXPECT_TRUE(errors.messages.empty());
}

TEST_F(SaxReaderTest, LongTextArrivesInPiecesThatJoinToTheOriginal)
{
    // Multi-byte characters and references land on read and chunk boundaries.
    std::string original;
    // Each repetition mixes 2-byte and 4-byte UTF-8 sequences with the three characters that need
    // escaping; the loop stops at the first length of 300000 or more.
    while (original.size() < 300000)
        original += "caf\xC3\xA9 \xF0\x9F\x98\x80 <&> ";
    std::string escaped;
    // Only <, & and > are escaped, each growing to 4 or 5 bytes, so references also fall across
    // read boundaries.
    for (char c : original)
        escaped += c == '<' ? "&lt;" : c == '&' ? "&amp;" : c == '>' ? "&gt;" : std::string(1, c);
    // 4093 is odd, so read boundaries land at shifting offsets inside sequences and references.
    ASSERT_EQ(ParseBytes("<t>" + escaped + "</t>", 4093), S_OK);
    EXPECT_GT(handler.characterCalls, 1);
    // Equality after joining shows that no byte was lost or repeated where the pieces meet.
    EXPECT_EQ(handler.text, original);
}

TEST_F(SaxReaderTest, ReportsNamespaceDeclarationsAsAttributesFirst)
{
    ASSERT_EQ(ParseText("<r a='1' xmlns:x='urn:x' b='2' xmlns='urn:d' x:c='3'/>"), S_OK);
    ISAXAttributes* attributes = handler.firstAttributes;
    ASSERT_NE(attributes, nullptr);
    // Declarations first, in document order, and then plain attributes, in document order.
    const char* expectedOrder[] = {"xmlns:x", "xmlns", "a", "b", "x:c"};
    int count = 0;
    ASSERT_EQ(attributes->getLength(&count), S_OK);
    ASSERT_EQ(count, 5);
    for (int i = 0; i < count; ++i) {
        const WCHAR* name;
        int length;
        ASSERT_EQ(attributes->getQName(i, &name, &length), S_OK);
        EXPECT_EQ(U8(name, length), expectedOrder[i]);
    }

    struct Lookup {
        std::u16string uri, local;
        HRESULT result;
        std::string value;
    } lookups[] = {
        {u"", u"a", S_OK, "1"}, {u"urn:x", u"c", S_OK, "3"}, {u"http://www.w3.org/2000/xmlns/", u"x", S_OK, "urn:x"},
        {u"http://www.w3.org/2000/xmlns/", u"xmlns", S_OK, "urn:d"},
        {u"", u"c", E_INVALIDARG, ""},  // c is in a namespace
        {u"", u"x", E_INVALIDARG, ""},  // a declaration is not a plain attribute
    };
    for (const Lookup& lookup : lookups) {
        const WCHAR* value = nullptr;
        int length = 0;
        // On a mismatch the lookup's uri and local name are written to the failure message.
        EXPECT_EQ(attributes->getValueFromName(lookup.uri.c_str(), int(lookup.uri.size()), lookup.local.c_str(),
                      int(lookup.local.size()), &value, &length),
            lookup.result)
            << U8(lookup.uri) << " " << U8(lookup.local);
        if (lookup.result == S_OK) {
            EXPECT_EQ(U8(value, length), lookup.value);
        }
    }
    const WCHAR* value = nullptr;
    int length = 0;
    EXPECT_EQ(attributes->getValueFromQName(u"x:c", 3, &value, &length), S_OK);
    EXPECT_EQ(U8(value, length), "3");
    int index = -1;
    // The index is 1 because declarations lead: xmlns:x is at 0 and xmlns at 1.
    EXPECT_EQ(attributes->getIndexFromQName(u"xmlns", 5, &index), S_OK);
    EXPECT_EQ(index, 1);
    // Index 5 is one past the last of five attributes.
    EXPECT_EQ(attributes->getValue(5, &value, &length), E_INVALIDARG);
}

// A handler that takes its elements in UTF-8 is told what a UTF-16 one is told, event for event:
// prefixed names, declarations first, expanded and multi-byte values, text in pieces, and a
// failure of its own ending the parse.
TEST(SaxReaderUtf8, ElementsInUtf8AreTheEventsInUtf16)
{
    std::string longText;
    // About 20000 bytes with references and multi-byte characters, so that with 4093-byte reads
    // the text comes in several pieces on both paths.
    while (longText.size() < 20000)
        longText += "caf\xC3\xA9 \xF0\x9F\x98\x80 &lt;&amp;&gt; ";
    struct Case {
        std::string xml;
        std::string failAt;
    } cases[] = {
        {"<?xml version='1.0'?><?setup fast?><r xmlns='urn:d' xmlns:p='urn:p' p:a='1' b='2'><p:c>t</p:c><e/></r>", ""},
        {"<r a='1' xmlns:x='urn:x' b='2' xmlns='urn:d' x:c='3'><x:y x:z='&#xE9;' xmlns:q='urn:q' q:w=''/></r>", ""},
        {"<!DOCTYPE r [<!ENTITY e 'x&#38;#38;y'>]><r v='1&amp;2&lt;3 &e; &#x41;&#10;&quot;' w='\t tab' "
         "u='\xC3\xA9\xF0\x9F\x98\x80&amp;\xE2\x82\xAC'>&e;</r>",
            ""},
        {"<t a='\xF0\x9F\x98\x80'>" + longText + "</t>", ""},
        {"<r><p:c xmlns:p='urn:p'/><d/></r>", "startElement {urn:p}c"},
        {"<r><c/><d/></r>", "endElement c"},
        {"<r>text</r>", "characters"},
    };
    // Each case is parsed twice, each time with a fresh reader and handler. Index 0 takes UTF-16
    // and index 1 takes UTF-8.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml.substr(0, 120));
        HRESULT results[2] = {};
        RecordingHandler handlers[2];
        for (int utf8 = 0; utf8 < 2; ++utf8) {
            handlers[utf8].utf8 = utf8 == 1;
            handlers[utf8].failAt = c.failAt;
            CComPtr<ISAXXMLReader> reader;
            ASSERT_EQ(reader.CoCreateInstance(CLSID_SAXXMLReader60), S_OK);
            ASSERT_EQ(reader->putContentHandler(&handlers[utf8]), S_OK);
            CComPtr<ISequentialStream> stream;
            stream.Attach(new xmltest::TrickleStream(c.xml, 4093));
            results[utf8] = reader->parse(Var(stream).v);
        }
        // The handler's failure, when a case sets one, must be the parse result; otherwise the
        // parse must succeed.
        EXPECT_EQ(results[0], c.failAt.empty() ? S_OK : kHandlerFailure);
        EXPECT_EQ(results[1], results[0]);
        // The UTF-8 handler writes the same line format, so equal lists mean the same events in
        // the same order with the same names and values.
        EXPECT_EQ(handlers[1].events, handlers[0].events);
        EXPECT_EQ(handlers[1].text, handlers[0].text);
        // Proves that the UTF-8 path was really taken by one handler and refused by the other.
        EXPECT_GT(handlers[1].utf8Events, 0);
        EXPECT_EQ(handlers[0].utf8Events, 0);
    }
}

TEST_F(SaxReaderTest, AttributesKeptByAHandlerKeepTheirValues)
{
    ASSERT_EQ(ParseText("<r first='1'><c second='2' third='3'/></r>"), S_OK);
    int count = 0;
    // After the parse, the kept collection still reports the first element's single attribute, not
    // the two of the later child.
    handler.firstAttributes->getLength(&count);
    ASSERT_EQ(count, 1);
    const WCHAR* value;
    int length;
    ASSERT_EQ(handler.firstAttributes->getValueFromQName(u"first", 5, &value, &length), S_OK);
    EXPECT_EQ(U8(value, length), "1");
}

TEST_F(SaxReaderTest, ExpandsReferencesInAttributeValues)
{
    // In the entity literal, &#38; becomes & when it is declared, so e's text is x&#38;y, which
    // expands to x&y. A literal tab in a value is normalized to a space, giving two spaces in w,
    // while &#10; stays a newline.
    ASSERT_EQ(ParseText("<!DOCTYPE r [<!ENTITY e 'x&#38;#38;y'>]>"
                        "<r v='1&amp;2&lt;3 &e; &#x41;&#10;&quot;' w='\t tab'/>"),
        S_OK);
    // Index 2 follows "locator" and "startDocument".
    EXPECT_EQ(handler.events[2], "startElement {}r r v{}v=1&2<3 x&y A\n\" w{}w=  tab");
}

TEST_F(SaxReaderTest, AHandlerFailureEndsTheParseWithItsResult)
{
    struct Case {
        const char* failAt;
        std::string xml;
    } cases[] = {
        {"startDocument", "<r><stop/><late/></r>"},
        {"startElement {}stop", "<r><stop/><late/></r>"},
        {"endElement stop", "<r><stop/><late/></r>"},
        {"characters", "<r>text<late/></r>"},
        {"startPrefixMapping", "<r xmlns:p='urn:p'><late/></r>"},
        {"endDocument", "<r/>"},
        // Inside an entity's content, which libxml2 parses in a context of its own.
        {"startElement {}stop", "<!DOCTYPE r [<!ENTITY e '<stop/>after'>]><r>&e;<late/></r>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failAt);
        // The fixture's handler is reused across cases, so its events are cleared and its failure
        // prefix is replaced each time.
        handler.events.clear();
        handler.failAt = c.failAt;
        EXPECT_EQ(ParseText(c.xml), kHandlerFailure);
        ASSERT_FALSE(handler.events.empty());
        // The failing event must be the last one recorded; any later line means the parse went on.
        EXPECT_EQ(handler.events.back().rfind(c.failAt, 0), 0u) << "an event followed the failure";
        // Never cleared in this loop, so this checks that no case's failure reached the error
        // handler.
        EXPECT_TRUE(errors.messages.empty());
    }
}

TEST_F(SaxReaderTest, MalformedDocumentsFailAndReachTheErrorHandler)
{
    const char* documents[] = {
        "<r><c></r>",  // mismatched end tag
        "<r>",  // cut short
        "",  // empty
        "<a/><b/>",  // two document elements
        "<p:r/>",  // undeclared prefix
        "<r a='1' a='2'/>",  // repeated attribute
        "<r>&undeclared;</r>",  // unknown entity
        "<r>\xC3\x28</r>",  // not UTF-8
        "<r>\x01</r>",  // not an XML character
    };
    for (const char* document : documents) {
        SCOPED_TRACE(document);
        errors.messages.clear();
        errors.code = S_OK;
        // The default step delivers each document in a single read.
        EXPECT_EQ(ParseBytes(document), XML_E_PARSEERROR);
        // Exactly one message per malformed document, carrying the parse error code.
        ASSERT_EQ(errors.messages.size(), 1u);
        EXPECT_FALSE(errors.messages[0].empty());
        EXPECT_EQ(errors.code, XML_E_PARSEERROR);
    }
}

TEST_F(SaxReaderTest, LoadsNoExternalEntityOrDtd)
{
    xmltest::TempFolder folder;
    // Real files on disk, so a reader that loaded them would put the marker into text or attribute
    // values.
    const std::string secret = folder.Write("secret.txt", "SECRET");
    const std::string dtd = folder.Write("leak.dtd", "<!ENTITY leak 'SECRET'><!ATTLIST r d CDATA 'SECRET'>");
    const std::string documents[] = {
        "<!DOCTYPE r [<!ENTITY ext SYSTEM 'file://" + secret + "'>]><r>a&ext;b</r>",
        "<!DOCTYPE r [<!ENTITY ext SYSTEM '" + secret + "'>]><r>a&ext;b</r>",
        "<!DOCTYPE r SYSTEM 'file://" + dtd + "'><r>a&leak;b</r>",
        "<!DOCTYPE r [<!ENTITY % pe SYSTEM 'file://" + dtd + "'> %pe;]><r>a&leak;b</r>",
    };
    for (const std::string& document : documents) {
        SCOPED_TRACE(document);
        handler.events.clear();
        handler.text.clear();
        const HRESULT hr = ParseText(document);
        // Either result is accepted; what is tested is that the marker never reaches an event or
        // the text.
        EXPECT_TRUE(hr == S_OK || hr == XML_E_PARSEERROR) << std::hex << hr;
        for (const std::string& event : handler.events)
            EXPECT_EQ(event.find("SECRET"), std::string::npos) << event;
        EXPECT_EQ(handler.text.find("SECRET"), std::string::npos);
    }
    // A reference to an entity that is not loaded is reported as skipped.
    handler.events.clear();
    handler.text.clear();
    // The first document parses, and the reference to the unloaded entity leaves only "ab".
    ASSERT_EQ(ParseText(documents[0]), S_OK);
    EXPECT_EQ(handler.text, "ab");
    EXPECT_NE(std::find(handler.events.begin(), handler.events.end(), "skippedEntity ext"), handler.events.end());
}

TEST_F(SaxReaderTest, RefusesRunawayEntityExpansion)
{
    for (bool inAttribute : {false, true}) {
        SCOPED_TRACE(inAttribute ? "attribute" : "content");
        handler.text.clear();
        // Ten levels of tenfold references over "lol" would expand to 3,000,000,000 bytes. The
        // test asks that the parse fail with under 100000 bytes of text delivered.
        EXPECT_EQ(ParseText(xmltest::BillionLaughs(inAttribute)), XML_E_PARSEERROR);
        EXPECT_LT(handler.text.size(), 100000u);
        // Linear growth that libxml2 lets through: bounded by our own count.
        handler.text.clear();
        // Content holds 20000 × 10000 bytes, and the attribute form 2000 × 10 × 10000, both 200
        // MB. The bound lets through at most a tenth of that.
        EXPECT_EQ(ParseText(xmltest::WideEntityExpansion(inAttribute)), XML_E_PARSEERROR);
        EXPECT_LT(handler.text.size(), 20000000u);
    }
}

TEST_F(SaxReaderTest, ReadsDeclaredAndMarkedEncodings)
{
    const std::string eAcute = "\xC3\xA9";
    std::string attributes;
    for (int k = 1; k <= 300; ++k) attributes += " a" + std::to_string(k) + "='1'";
    // Latin-1 bytes map one to one onto UTF-16 code units, so each byte followed by a zero byte
    // gives UTF-16LE after its mark.
    auto latin1AsUtf16Le = [](const std::string& latin1) {
        std::string bytes = "\xFF\xFE";
        for (char c : latin1) bytes += std::string{c, '\0'};
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
        // Most cases expect the same UTF-8 text; only cases that give a third value expect
        // something else.
        std::string text = "\xC3\xA9";
    } cases[] = {
        {"UTF-8", "<r>\xC3\xA9</r>"},
        {"UTF-8 with byte order mark", "\xEF\xBB\xBF<r>\xC3\xA9</r>"},
        {"UTF-16LE with byte order mark", std::string("\xFF\xFE<\0r\0>\0\xE9\0<\0/\0r\0>\0", 18)},
        {"UTF-16BE with byte order mark", std::string("\xFE\xFF\0<\0r\0>\0\xE9\0<\0/\0r\0>", 18)},
        {"declared ISO-8859-1", "<?xml version='1.0' encoding='ISO-8859-1'?><r>\xE9</r>"},
        {"declared CP936", "<?xml version='1.0' encoding='CP936'?><r>\xA8\xA6</r>"},
        {"declared ISO-2022-JP", "<?xml version='1.0' encoding='ISO-2022-JP'?><r>\x1B$B$\"\x1B(B</r>", "\xE3\x81\x82"},
        // Any other name for UTF-16 is refused (MarkedEncodingTest).
        {"UTF-16LE declared UTF-16", latin1AsUtf16Le("<?xml version='1.0' encoding='UTF-16'?><r>\xE9</r>")},
        // Tags in a CDATA section after a character that ends in "]" are its text.
        {"a CDATA section in Shift_JIS", "<?xml version='1.0' encoding='Shift_JIS'?><r><![CDATA[\x81\x5D]><e" + attributes + "/>]]></r>",
         "\xE2\x80\x90]><e" + attributes + "/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handler.text.clear();
        // Reads of three bytes split UTF-16 code units and multi-byte characters, and the
        // declaration itself, across reads.
        EXPECT_EQ(ParseBytes(c.bytes, 3), S_OK);
        EXPECT_EQ(handler.text, c.text);
    }
    // Text handed over as characters: a declared encoding no longer applies.
    handler.text.clear();
    // Passed as characters, so the UTF-16 declaration is ignored and the two-byte sequence arrives
    // unchanged.
    EXPECT_EQ(ParseText("<?xml version='1.0' encoding='UTF-16'?><r>\xC3\xA9</r>"), S_OK);
    EXPECT_EQ(handler.text, eAcute);
}

TEST_F(SaxReaderTest, ParseUrlReadsLocalFilesOnly)
{
    xmltest::TempFolder folder;
    std::string path = folder.Write("doc.xml", "<r>file</r>");
    std::u16string windowsPath = W(path);
    // Backslashes give a Windows-style path, which parseURL must still accept as a local file.
    std::replace(windowsPath.begin(), windowsPath.end(), u'/', u'\\');
    EXPECT_EQ(reader->parseURL(windowsPath.c_str()), S_OK);
    EXPECT_EQ(handler.text, "file");
    // A missing local file fails with the Win32 not-found code; a non-file URL fails with
    // E_INVALIDARG.
    EXPECT_EQ(reader->parseURL(W(folder.Path("missing.xml")).c_str()), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(reader->parseURL(u"http://example.invalid/doc.xml"), E_INVALIDARG);
}

TEST_F(SaxReaderTest, AStreamReadFailureEndsTheParseWithIt)
{
    CComPtr<ISequentialStream> stream;
    // Steps of 100 bytes with failAfter 500: five reads succeed, and the sixth returns
    // STG_E_READFAULT before the 1007-byte document ends.
    stream.Attach(new xmltest::TrickleStream("<r>" + std::string(1000, 'x') + "</r>", 100, 500, STG_E_READFAULT));
    EXPECT_EQ(reader->parse(Var(stream).v), STG_E_READFAULT);
    Var number;
    // A VT_I4 VARIANT is neither text nor an object, so parse must refuse it.
    number.v.vt = VT_I4;
    EXPECT_EQ(reader->parse(number.v), E_INVALIDARG);
}

// Markup beyond the limits on attributes and namespace declarations, whatever puts it there, is
// refused before the parser spends time on it: one error, naming what was too much, and no event of
// the element.
TEST_F(SaxReaderTest, RefusesMarkupBeyondTheLimitsBeforeItIsParsed)
{
    // For example many("a", 3) gives " a1='u' a2='u' a3='u'".
    auto many = [](const char* form, int count) {
        std::string text;
        for (int k = 1; k <= count; ++k) text += " " + std::string(form) + std::to_string(k) + "='u'";
        return text;
    };
    std::string defaults;
    for (int k = 1; k <= 300; ++k) defaults += " a" + std::to_string(k) + " CDATA 'u'";
    std::string nested;
    // 300 open elements with one declaration each, so the count in scope passes 256 at the 257th.
    for (int k = 1; k <= 300; ++k) nested += "<c xmlns:n" + std::to_string(k) + "='u'>";
    const struct {
        const char* what;
        std::string document;
        const char* reason;
    } cases[] = {
        {"attributes", "<r><e" + many("a", 10000) + "/></r>", "The element e has more than 256 attributes"},
        {"namespace declarations", "<r><e" + many("xmlns:n", 10000) + "/></r>", "The element e has more than 256 attributes"},
        {"declarations of nested elements", "<r>" + nested + "</r>", "The element c has more than 256 namespace declarations in scope"},
        {"defaults of the document type", "<!DOCTYPE r [<!ATTLIST r" + defaults + ">]><r/>", "more than 256 attributes a default"},
        {"a defaulted declaration", "<!DOCTYPE r [<!ATTLIST c xmlns:p CDATA 'u'>]><r><c/></r>", "a namespace declaration a default value"},
        {"an entity's markup", "<!DOCTYPE r [<!ENTITY e \"<e" + many("a", 300) + "/>\">]><r>&e;</r>",
         "In an entity of the document, the element e has more"},
        // Bytes below 0x80 inside characters of the declared encoding, which a scan of bytes took
        // for markup that hid the element.
        {"attributes after a CDATA section in Shift_JIS",
         "<?xml version='1.0' encoding='Shift_JIS'?><r><![CDATA[\x81\x5D]> <!-- ]]><e" + many("a", 10000) + "/><!-- --></r>",
         "The element e has more than 256 attributes"},
        {"attributes after a document type in Big5",
         "<?xml version='1.0' encoding='Big5'?><!DOCTYPE r [<!ATTLIST \xA4\x5D a CDATA #IMPLIED><!ENTITY x \"<!--\">]><r><e" +
             many("a", 10000) + "/></r>",
         "The element e has more than 256 attributes"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        handler.events.clear();
        errors.messages.clear();
        // Reads of 4096 bytes, so each long start tag spans several reads.
        EXPECT_EQ(ParseBytes(test.document, 4096), XML_E_PARSEERROR);
        ASSERT_EQ(errors.messages.size(), 1u);
        EXPECT_NE(errors.messages[0].find(test.reason), std::string::npos) << errors.messages[0];
        // The refusal must come before any startElement for the element e.
        for (const std::string& event : handler.events) EXPECT_EQ(event.find("startElement {}e"), std::string::npos);
    }
}

// Input that libxml2 cannot convert fails the parse with libxml2's account of it, as the only
// message: nothing is written to the standard error, from any thread.
TEST_F(SaxReaderTest, InputThatCannotBeConvertedFailsWithItsReasonAndPrintsNothing)
{
    std::string document = "<?xml version='1.0' encoding='Shift_JIS'?><r>";
    for (int k = 0; k < 2000; ++k) document += "<e/>";
    // The bad bytes sit after 2000 elements, so the conversion fails well into the stream rather
    // than at its start.
    document += "<e a='\x81\x20\xFF'/>";
    for (int k = 0; k < 2000; ++k) document += "<e/>";
    document += "</r>";
    testing::internal::CaptureStderr();
    EXPECT_EQ(ParseBytes(document, 1000), XML_E_PARSEERROR);
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_NE(errors.messages[0].find("conversion failed"), std::string::npos) << errors.messages[0];
    // The parse stops without reaching endDocument.
    EXPECT_NE(handler.events.back(), "endDocument");
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    // Four threads, each with its own reader, parse 20 times, so 80 failures are expected; a
    // thread whose reader cannot be created adds none.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            CComPtr<ISAXXMLReader> other;
            if (FAILED(other.CoCreateInstance(CLSID_SAXXMLReader60))) return;
            for (int round = 0; round < 20; ++round) {
                CComPtr<ISequentialStream> stream;
                stream.Attach(new xmltest::TrickleStream(document, 700));
                // The comparison adds 1 for each parse that fails with XML_E_PARSEERROR and 0
                // otherwise.
                failures += other->parse(Var(stream).v) == XML_E_PARSEERROR;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, 80);
    // Covers the main parse and all 80 threaded ones, since capture began before the first.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(SaxReaderFeatures, NamespaceFeaturesAreFixed)
{
    CComPtr<ISAXXMLReader> reader;
    ASSERT_EQ(reader.CoCreateInstance(CLSID_SAXXMLReader60), S_OK);
    VARIANT_BOOL value = VARIANT_FALSE;
    // The namespace-prefixes feature reads as true.
    EXPECT_EQ(reader->getFeature(u"http://xml.org/sax/features/namespace-prefixes", &value), S_OK);
    EXPECT_EQ(value, VARIANT_TRUE);
    EXPECT_EQ(reader->putFeature(u"http://xml.org/sax/features/external-general-entities", VARIANT_FALSE), S_OK);
    // External general entities can be turned off but not on, and an unknown feature name is
    // refused.
    EXPECT_EQ(reader->putFeature(u"http://xml.org/sax/features/external-general-entities", VARIANT_TRUE), E_NOTIMPL);
    EXPECT_EQ(reader->getFeature(u"no-such-feature", &value), E_INVALIDARG);
}

}  // namespace
