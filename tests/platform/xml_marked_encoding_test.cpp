// Every reader of XML bytes takes a document whose first bytes fix its encoding (a byte order
// mark, or UTF-16 without one) only under a declaration that names that encoding, and refuses any
// other name before the parser reads past it: the SAX reader and the DOM loader (through the push
// parser, from a stream in pieces and from a file) and the reader of documents held in memory
// (tickets, the package's lists), which libxml2 switches to a converter at different bytes.
#include <gtest/gtest.h>

#include <libxml/tree.h>

#include <string>
#include <vector>

#include "platform/xml/standalone_document.h"
#include "xml_test_support.h"

namespace {

using xmltest::U8;
using xmltest::Utf16;
using xmltest::Utf16TurningBigEndian;
using xmltest::Var;
using xmltest::W;

class ErrorRecorder final : public ISAXErrorHandler {
public:
    std::string first;

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISAXErrorHandler) ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT error(ISAXLocator*, const WCHAR* message, HRESULT) override { return Record(message); }
    HRESULT fatalError(ISAXLocator*, const WCHAR* message, HRESULT) override { return Record(message); }
    HRESULT ignorableWarning(ISAXLocator*, const WCHAR*, HRESULT) override { return S_OK; }

private:
    HRESULT Record(const WCHAR* message)
    {
        if (first.empty()) first = U8(std::u16string(message));
        return S_OK;
    }
};

// What one reader made of the bytes: the root's text, or why it refused them.
struct Reading {
    bool read = false;
    std::string textOrReason;
};

Reading BySaxReader(const std::string& bytes, ULONG step)
{
    CComPtr<ISAXXMLReader> reader;
    EXPECT_EQ(reader.CoCreateInstance(CLSID_SAXXMLReader60), S_OK);
    ErrorRecorder errors;
    reader->putErrorHandler(&errors);
    CComPtr<ISequentialStream> stream;
    stream.Attach(new xmltest::TrickleStream(bytes, step));
    const HRESULT hr = reader->parse(Var(stream).v);
    reader->putErrorHandler(nullptr);
    return {hr == S_OK, hr == S_OK ? "" : errors.first};
}

Reading ByDomLoader(const VARIANT& source)
{
    CComPtr<IXMLDOMDocument2> document;
    EXPECT_EQ(document.CoCreateInstance(CLSID_DOMDocument60), S_OK);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (document->load(source, &loaded) == S_OK && loaded == VARIANT_TRUE) {
        BSTR text = nullptr;
        document->get_text(&text);
        const std::string result = text ? U8(text, int(SysStringLen(text))) : "";
        SysFreeString(text);
        return {true, result};
    }
    CComPtr<IXMLDOMParseError> error;
    BSTR reason = nullptr;
    if (document->get_parseError(&error) == S_OK) error->get_reason(&reason);
    const std::string result = reason ? U8(reason, int(SysStringLen(reason))) : "";
    SysFreeString(reason);
    return {false, result};
}

Reading InMemory(const std::string& bytes)
{
    platform::xml::StandaloneRead read;
    const platform::xml::XmlDocumentPtr document = platform::xml::ReadStandaloneDocument(bytes, read);
    if (!document) return {false, read.detail};
    xmlChar* content = xmlNodeGetContent(xmlDocGetRootElement(document.get()));
    const std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return {true, text};
}

std::string Declared(const std::string& encoding)
{
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>";
}

const std::string kRoot = "<r a='1'>text</r>";

std::string ManyAttributes()
{
    std::string root = "<r";
    for (int k = 1; k <= 300; ++k) root += " a" + std::to_string(k) + "='1'";
    return root + ">hidden</r>";
}

TEST(MarkedEncodingTest, EveryReaderTakesTheMarksOwnEncodingAndRefusesAnyOther)
{
    xmltest::TempFolder folder;
    const struct {
        const char* what;
        std::string bytes;
        const char* refused;  // the encoding named in the refusal; null when read
    } cases[] = {
        {"UTF-16LE declared utf-16", Utf16(Declared("utf-16") + kRoot, true), nullptr},
        {"UTF-16BE declared UTF-16", Utf16(Declared("UTF-16") + kRoot, false), nullptr},
        {"UTF-16BE declared UTF-16BE", Utf16(Declared("UTF-16BE") + kRoot, false), nullptr},
        {"UTF-16LE without a mark declared Utf-16le", Utf16(Declared("Utf-16le") + kRoot, true, false), nullptr},
        {"UTF-16 without a declaration", Utf16(kRoot, true), nullptr},
        {"UTF-16 declaring no encoding", Utf16("<?xml version='1.0' standalone='yes'?>" + kRoot, false), nullptr},
        {"UTF-8 with a mark declared utf-8", "\xEF\xBB\xBF" + Declared("utf-8") + kRoot, nullptr},
        // Where the parser hands the rest to the converter: byte 90 through the push parser, 92
        // for a document in memory.
        {"UTF-16 declared UNICODE, big-endian from byte 90", Utf16TurningBigEndian("UNICODE", 90, ManyAttributes()), "UNICODE"},
        {"UTF-16 declared UNICODE, big-endian from byte 92", Utf16TurningBigEndian("UNICODE", 92, ManyAttributes()), "UNICODE"},
        {"UTF-16 declared csUnicode, big-endian from byte 92", Utf16TurningBigEndian("csUnicode", 92, ManyAttributes()), "csUnicode"},
        {"UTF-16LE declared UCS-2", Utf16(Declared("UCS-2") + kRoot, true), "UCS-2"},
        {"UTF-16BE declared UTF-16LE", Utf16(Declared("UTF-16LE") + kRoot, false), "UTF-16LE"},
        {"UTF-16BE without a mark declared UnicodeBig", Utf16(Declared("UnicodeBig") + kRoot, false, false), "UnicodeBig"},
        {"UTF-8 with a mark declared ISO-8859-1", "\xEF\xBB\xBF" + Declared("ISO-8859-1") + kRoot, "ISO-8859-1"},
        {"UTF-8 with a mark declared UTF-16", "\xEF\xBB\xBF" + Declared("UTF-16") + kRoot, "UTF-16"},
        {"UTF-16BE declared UTF-8", Utf16(Declared("UTF-8") + kRoot, false), "UTF-8"},
        {"UTF-16LE declared UTF16", Utf16(Declared("UTF16") + kRoot, true), "UTF16"},
        {"UTF-8 with a mark declared UTF8", "\xEF\xBB\xBF" + Declared("UTF8") + kRoot, "UTF8"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const std::string reason = test.refused ? "the document's encoding \"" + std::string(test.refused) + "\" is not supported" : "";
        auto expect = [&](const Reading& reading, const std::string& refusal) {
            EXPECT_EQ(reading.read, test.refused == nullptr) << reading.textOrReason;
            EXPECT_EQ(reading.textOrReason, test.refused ? refusal : "text");
        };
        // The readers over the push parser say it as a sentence.
        const std::string sentence = reason.empty() ? "" : "T" + reason.substr(1) + ".";
        for (ULONG step : {ULONG(1), ULONG(7), ULONG(1) << 20}) {
            SCOPED_TRACE("SAX reader, pieces of " + std::to_string(step));
            const Reading reading = BySaxReader(test.bytes, step);
            EXPECT_EQ(reading.read, test.refused == nullptr);
            EXPECT_EQ(reading.textOrReason, sentence);
        }
        CComPtr<IStream> stream;
        ASSERT_EQ(platform::com::CreateStreamOnBytes(test.bytes.data(), test.bytes.size(), &stream), S_OK);
        {
            SCOPED_TRACE("DOM loader from a stream");
            expect(ByDomLoader(Var(stream).v), sentence);
        }
        {
            SCOPED_TRACE("DOM loader from a file");
            expect(ByDomLoader(Var(W(folder.Write("document.xml", test.bytes))).v), sentence);
        }
        {
            SCOPED_TRACE("a document in memory");
            expect(InMemory(test.bytes), reason);
        }
    }
}

}  // namespace
