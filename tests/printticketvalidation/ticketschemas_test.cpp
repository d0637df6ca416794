// The rule of the ticket schemas: a ticket that initialises the page copy count is stopped,
// whatever prefixes it gives the Print Schema namespaces; everything else passes.
#include <gtest/gtest.h>

#include <atlbase.h>

#include <fstream>

#include "baseprintticketschema.h"
#include "configurefactory.h"
#include "platform/xml/markup_limits.h"
#include "tests/testdata.h"
#include "recordinglogger.h"
#include "validationclassids.h"
#include "validationtickets.h"

namespace {

using namespace validationtest;

// The file is read whole and in binary, so a BOM or other bytes reach the test unchanged. An
// unreadable file yields an empty string, which RealTicketsPass treats as a failure.
std::string TicketFile(const std::string& name)
{
    std::ifstream in(testdata::Path("printtickets/" + name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class TicketSchemas : public RecordingLoggerTest {
protected:
    void SetUp() override
    {
        RecordingLoggerTest::SetUp();
        // The module factory is configured once per process; later tests reuse the one already set
        // up.
        if (GetModuleFactory() == nullptr) {
            ASSERT_EQ(ConfigureFactory(), S_OK);
        }
    }

    // Parses the ticket into a new schema handler of the class.
    HRESULT Validate(REFCLSID schemaClass, const std::string& xml)
    {
        CComPtr<ISAXContentHandler> schema;
        // A failure to create the schema class is returned as it is, before any reader is made.
        HRESULT hr = GetModuleFactory()->CreateInstance(schemaClass, IID_ISAXContentHandler, reinterpret_cast<void**>(&schema));
        if (FAILED(hr)) return hr;
        CComPtr<ISAXXMLReader> reader;
        EXPECT_EQ(reader.CoCreateInstance(CLSID_SAXXMLReader60), S_OK);
        EXPECT_EQ(reader->putContentHandler(schema), S_OK);
        VARIANT input;
        VariantInit(&input);
        input.vt = VT_BSTR;
        // The UTF-8 text is widened and handed to the reader as a BSTR VARIANT, so it is parsed as
        // markup rather than opened as a location. The expected results show that a failure
        // returned by the content handler comes back as the result of parse. VariantClear frees
        // the string afterwards.
        input.bstrVal = SysAllocString(platform::text::FromUtf8(xml).c_str());
        hr = reader->parse(input);
        VariantClear(&input);
        return hr;
    }

    // Each warning is joined as "function: text", so a test can check which scope's
    // ValidateStartElement wrote it.
    std::vector<std::u16string> Warnings() const
    {
        std::vector<std::u16string> warnings;
        for (const LoggedLine& line : logger->lines)
            if (line.level == u"Warning") warnings.push_back(line.function + u": " + line.text);
        return warnings;
    }
};

TEST_F(TicketSchemas, EachScopeStopsThePageCopyCountWithItsWording)
{
    // Each scope's schema must log exactly two warnings from its own ValidateStartElement: its
    // scope-specific failure line, then "   psk:PageCopyCount found". That second text starts with
    // three spaces, so after the ": " join it reads ":    psk".
    const struct {
        CLSID schema;
        std::u16string function;
        std::u16string warning;
    } scopes[] = {
        {CLSID_JobTicketSchema, u"JobTicketSchema::ValidateStartElement", u"Job print ticket schema validation failed"},
        {CLSID_DocumentTicketSchema, u"DocumentTicketSchema::ValidateStartElement", u"Document print ticket schema validation failed"},
        {CLSID_PageTicketSchema, u"PageTicketSchema::ValidateStartElement", u"Page print ticket schema validation failed"},
    };
    for (const auto& scope : scopes) {
        SCOPED_TRACE(platform::text::ToUtf8(scope.function));
        // The log is cleared for each scope, so warnings from an earlier scope do not pile into
        // the next comparison.
        logger->lines.clear();
        EXPECT_EQ(Validate(scope.schema, PageCopyCountTicket()), E_FAIL);
        EXPECT_EQ(Warnings(), (std::vector<std::u16string>{scope.function + u": " + scope.warning,
                                                            scope.function + u":    psk:PageCopyCount found"}));
    }
}

TEST_F(TicketSchemas, NamesCountByNamespaceNotByPrefix)
{
    // Many declarations in scope at once, as many as the parser lets a ticket have: " xmlns:nK=..."
    // for K in 1..count, with the given prefix last.
    auto declarations = [](int count, const std::string& prefix, const std::string& uri) {
        std::string text;
        for (int k = 1; k <= count; ++k) text += " xmlns:n" + std::to_string(k) + "=\"urn:n" + std::to_string(k) + "\"";
        return text + " xmlns:" + prefix + "=\"" + uri + "\"";
    };
    const std::string framework = "<psf:PrintTicket xmlns:psf=\"" + std::string(kFramework) +
                                  "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"";
    const std::string privateUri = "http://example.com/private";
    // Room is left for the ticket's own declarations and attributes.
    const int kMany = int(platform::xml::kMaxNamespacesInScope) - 16;
    // The stopped cases show that a name matches when it resolves to the keywords namespace plus
    // "PageCopyCount", whatever the prefix and with surrounding white space ignored. The passing
    // cases show that the match is case-sensitive and needs a psf ParameterInit element. A prefix
    // bound elsewhere or left undeclared does not match.
    const struct {
        const char* what;
        std::string ticket;
        HRESULT expected;
    } cases[] = {
        {"any value", PageCopyCountTicket("1"), E_FAIL},
        {"other prefixes for both namespaces", Ticket(ParameterInit("k1:PageCopyCount", "2", "p1"), "p1", "k1"), E_FAIL},
        {"the framework as default namespace",
         "<PrintTicket xmlns=\"" + std::string(kFramework) + "\" xmlns:psk=\"" + kKeywords +
             "\" version=\"1\"><ParameterInit name=\"psk:PageCopyCount\"><Value>2</Value></ParameterInit></PrintTicket>",
         E_FAIL},
        {"keywords declared on the element itself",
         Ticket("<psf:ParameterInit xmlns:q=\"" + std::string(kKeywords) + "\" name=\"q:PageCopyCount\"/>"), E_FAIL},
        {"white space around the name", Ticket(ParameterInit(" psk:PageCopyCount\n")), E_FAIL},
        {"the keyword among other items",
         Ticket("<psf:Feature name=\"psk:PageOrientation\"><psf:Option name=\"psk:Portrait\"/></psf:Feature>" +
                ParameterInit("psk:JobCopiesAllDocuments") + ParameterInit("psk:PageCopyCount")),
         E_FAIL},
        {"another parameter", JobCopiesTicket(), S_OK},
        {"the keyword in another letter case", Ticket(ParameterInit("psk:pagecopycount")), S_OK},
        {"the psk prefix bound to another namespace",
         "<psf:PrintTicket xmlns:psf=\"" + std::string(kFramework) +
             "\" xmlns:psk=\"http://example.com/private\" version=\"1\"><psf:ParameterInit name=\"psk:PageCopyCount\"/></psf:PrintTicket>",
         S_OK},
        {"an undeclared prefix", Ticket(ParameterInit("zz:PageCopyCount")), S_OK},
        {"the element in another namespace",
         Ticket("<x:ParameterInit xmlns:x=\"http://example.com/private\" name=\"psk:PageCopyCount\"/>"), S_OK},
        {"the keyword as a feature name", Ticket("<psf:Feature name=\"psk:PageCopyCount\"/>"), S_OK},
        {"a parameter initialiser without attributes", Ticket("<psf:ParameterInit/>"), S_OK},
        {"no ticket content", Ticket(""), S_OK},
        {"XML that is not well-formed", "<psf:PrintTicket xmlns:psf=\"" + std::string(kFramework) + "\"><psf:ParameterInit>", XML_E_PARSEERROR},
        {"hundreds of declarations ahead of the keywords",
         framework + declarations(kMany, "psk", kKeywords) + " version=\"1\">" + ParameterInit("psk:PageCopyCount") + "</psf:PrintTicket>", E_FAIL},
        {"an inner element rebinds the prefix among hundreds; its scope ends before the keyword",
         framework + " xmlns:psk=\"" + kKeywords + "\" version=\"1\"><psf:Feature" + declarations(kMany, "psk", privateUri) +
             " name=\"psk:PageCopyCount\"/>" + ParameterInit("psk:PageCopyCount") + "</psf:PrintTicket>",
         E_FAIL},
        {"the keywords bound among hundreds only inside an element that has ended",
         framework + " xmlns:psk=\"" + privateUri + "\" version=\"1\"><psf:Feature" + declarations(kMany, "psk", kKeywords) +
             " name=\"psk:Other\"/>" + ParameterInit("psk:PageCopyCount") + "</psf:PrintTicket>",
         S_OK},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        logger->lines.clear();
        // Every stopped ticket logs exactly two warnings. Passing tickets log none, and so does a
        // ticket that is not well-formed, since its expected result is XML_E_PARSEERROR rather
        // than E_FAIL.
        EXPECT_EQ(Validate(CLSID_PageTicketSchema, testCase.ticket), testCase.expected);
        EXPECT_EQ(Warnings().size(), testCase.expected == E_FAIL ? 2u : 0u);
    }
}

TEST_F(TicketSchemas, RealTicketsPass)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    // These ticket files are all checked against the job-scope schema only, and each must pass.
    // Some carry other features, parameter references or foreign metadata, so none of that may
    // trigger the rule.
    for (const char* name : {"job_a4_copies_collate_devmode.xml", "job_letter_copies_indented_bom.xml",
                             "job_duplex_longedge_outputbin_grayscale.xml", "job_duplex_onesided_minimal.xml",
                             "job_documentduplex_borderless.xml", "page_a4_portrait_devmode.xml", "page_a4rotated_inputbin.xml",
                             "page_custommediasize_paramref.xml", "empty_printticket.xml", "document_pt_foreign_metadata.xml"}) {
        SCOPED_TRACE(name);
        std::string ticket = TicketFile(name);
        ASSERT_FALSE(ticket.empty()) << "cannot read the ticket";
        // The encoding is told by the bytes, not the declaration, for a BSTR: drop a BOM.
        if (ticket.starts_with("\xEF\xBB\xBF")) ticket.erase(0, 3);
        EXPECT_EQ(Validate(CLSID_JobTicketSchema, ticket), S_OK);
    }
}

// A schema whose rule writes down the element it is asked about, at its start and at its end.
class StackProbeSchema : public BasePrintTicketSchema {
public:
    using BasePrintTicketSchema::BasePrintTicketSchema;
    // Both hooks record a mark and return S_OK, so the reader walks the whole document and every
    // start and end is seen.
    HRESULT ValidateStartElement() override { return Note(u"+"); }
    HRESULT ValidateEndElement() override { return Note(u"-"); }
    // This exposes the base class's current element, so the test can see whether anything is left
    // open after a parse.
    const SchemaElement* Open() const { return CurrentElement(); }
    std::vector<std::u16string> seen;

private:
    HRESULT Note(const std::u16string& mark)
    {
        // "(none)" is recorded when the base reports no current element at that moment.
        seen.push_back(mark + (CurrentElement() ? CurrentElement()->LocalName() : u"(none)"));
        return S_OK;
    }
};

TEST_F(TicketSchemas, TheHandlerKeepsNoElementAfterAParse)
{
    StackProbeSchema* probe = new StackProbeSchema(GetModuleFactory());
    CComPtr<ISAXContentHandler> schema;
    ASSERT_EQ(probe->QueryInterface(IID_ISAXContentHandler, reinterpret_cast<void**>(&schema)), S_OK);
    CComPtr<ISAXXMLReader> reader;
    ASSERT_EQ(reader.CoCreateInstance(CLSID_SAXXMLReader60), S_OK);
    ASSERT_EQ(reader->putContentHandler(schema), S_OK);
    // Each end is judged with its own element on top, and a second parse starts from nothing.
    const std::vector<std::u16string> expected = {u"+a", u"+b", u"-b", u"+c", u"+d", u"-d", u"-c", u"-a"};
    // The same reader and handler are used for both passes. An identical second trace, with
    // nothing left open, shows that no state carries over between parses.
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        probe->seen.clear();
        VARIANT input;
        VariantInit(&input);
        input.vt = VT_BSTR;
        input.bstrVal = SysAllocString(u"<a><b/><c x=\"1\"><d/></c></a>");
        EXPECT_EQ(reader->parse(input), S_OK);
        VariantClear(&input);
        EXPECT_EQ(probe->seen, expected);
        EXPECT_EQ(probe->Open(), nullptr);
    }
    // An element refused at its start is not kept either, and an end without an open element
    // changes nothing.
    EXPECT_EQ(schema->startElement(u"", 0, u"a", 1, nullptr, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(probe->Open(), nullptr);
    EXPECT_EQ(schema->endElement(u"", 0, u"a", 1, u"a", 1), S_OK);
    EXPECT_EQ(probe->Open(), nullptr);
}

}  // namespace
