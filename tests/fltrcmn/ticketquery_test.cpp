// The print-ticket query classes against tickets made here and the shared real tickets.
#include <gtest/gtest.h>

#include <atlbase.h>
#include <msxml6.h>

#include <string>

#include "bxpthandler.h"
#include "printschemanamespaces.h"
#include "ptxpathquery.h"
#include "recordinglogger.h"
#include "tickethelpers.h"

namespace {

// Copied into u16string so the markup builders below can join them with +.
const std::u16string kFramework = kPrintSchemaFrameworkNamespace;
const std::u16string kKeywords = kPrintSchemaKeywordsNamespace;

// Uses EXPECT rather than ASSERT because ASSERT needs a function that returns void; the document
// is returned even when loading failed.
CComPtr<IXMLDOMDocument2> LoadTicket(const std::u16string& markup)
{
    CComPtr<IXMLDOMDocument2> document;
    EXPECT_EQ(document.CoCreateInstance(CLSID_DOMDocument60), S_OK);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    EXPECT_EQ(document->loadXML(markup.c_str(), &loaded), S_OK);
    EXPECT_EQ(loaded, VARIANT_TRUE);
    return document;
}

// A ticket with the given framework and keyword prefixes ("" for the keyword prefix: the
// keywords namespace is not declared and names carry no prefix).
std::u16string Ticket(const std::u16string& f, const std::u16string& k, const std::u16string& body)
{
    // For example, with f "psf" and k "" the ticket is <psf:PrintTicket xmlns:psf="…" xmlns:xsi=…
    // xmlns:xsd=… version="1"> followed by the body and the closing tag.
    std::u16string markup = u"<" + f + u":PrintTicket xmlns:" + f + u"=\"" + kFramework + u"\"";
    if (!k.empty()) markup += u" xmlns:" + k + u"=\"" + kKeywords + u"\"";
    markup += u" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" version=\"1\">";
    return markup + body + u"</" + f + u":PrintTicket>";
}

// The body of a ticket with the usual features, written with prefixes f: and k: (k may be empty).
std::u16string Body(const std::u16string& f, const std::u16string& k)
{
    // An empty k gives bare keyword names, such as name="JobPageOrder" instead of
    // name="psk:JobPageOrder".
    const std::u16string kp = k.empty() ? u"" : k + u":";
    const std::u16string fp = f + u":";
    // The features cover each kind of lookup: JobPageOrder has a named option Reverse; the N-up
    // feature has PagesPerSheet as the integer 4; PageMediaSize has an option with no name, whose
    // OptionName scored property holds NorthAmericaLetter and whose width refers to a parameter.
    // OtherParameter is initialised first, so the parameter must be found by its name and not by
    // its position.
    return u"<" + fp + u"Feature name=\"" + kp + u"JobPageOrder\"><" + fp + u"Option name=\"" + kp + u"Reverse\"/></" + fp + u"Feature>" +
           u"<" + fp + u"Feature name=\"" + kp + u"JobNUpAllDocumentsContiguously\"><" + fp + u"Option><" + fp + u"ScoredProperty name=\"" + kp +
           u"PagesPerSheet\"><" + fp + u"Value xsi:type=\"xsd:integer\">4</" + fp + u"Value></" + fp + u"ScoredProperty></" + fp +
           u"Option></" + fp + u"Feature>" +
           u"<" + fp + u"Feature name=\"" + kp + u"PageMediaSize\"><" + fp + u"Option><" + fp + u"ScoredProperty name=\"" + kp +
           u"OptionName\"><" + fp + u"Value xsi:type=\"xsd:string\">" + kp + u"NorthAmericaLetter</" + fp + u"Value></" + fp +
           u"ScoredProperty><" + fp + u"ScoredProperty name=\"" + kp + u"MediaSizeWidth\"><" + fp + u"ParameterRef name=\"" + kp +
           u"PageMediaSizeMediaSizeWidth\"/></" + fp + u"ScoredProperty></" + fp + u"Option></" + fp + u"Feature>" +
           u"<" + fp + u"ParameterInit name=\"" + kp + u"OtherParameter\"><" + fp + u"Value>1</" + fp + u"Value></" + fp + u"ParameterInit>" +
           u"<" + fp + u"ParameterInit name=\"" + kp + u"PageMediaSizeMediaSizeWidth\"><" + fp + u"Value xsi:type=\"xsd:integer\">215900</" +
           fp + u"Value></" + fp + u"ParameterInit>";
}

// Turns a null BSTR into "<null>" so that a missing result is told apart from empty text in the
// expectations.
std::u16string Text(BSTR value) { return value ? std::u16string(value) : std::u16string(u"<null>"); }

// The fixture installs a RecordingLogger for the handler to log into.
class TicketQueryTest : public RecordingLoggerTest {};

TEST_F(TicketQueryTest, AnswersOptionsValuesAndParametersWhateverPrefixesTheTicketDeclares)
{
    const struct {
        const char16_t* framework;
        const char16_t* keywords;
    } cases[] = {{u"psf", u"psk"}, {u"p1", u"k1"}, {u"psf", u""}};
    for (const auto& test : cases) {
        // Names the case in failure messages.
        SCOPED_TRACE(std::u16string(test.framework) == u"p1" ? "p1/k1" : (*test.keywords ? "psf/psk" : "no keyword prefix"));
        CComPtr<IXMLDOMDocument2> ticket = LoadTicket(Ticket(test.framework, test.keywords, Body(test.framework, test.keywords)));
        // FALSE selects the public keywords; the private-namespace test below shows how TRUE
        // differs.
        CBXPTHandler handler(ticket, FALSE);

        CComBSTR option;
        EXPECT_EQ(handler.GetOptionName(u"JobPageOrder", &option), S_OK);
        EXPECT_EQ(Text(option), u"Reverse");
        // An option without a name: the OptionName scored property answers, prefix removed.
        option.Empty();
        EXPECT_EQ(handler.GetOptionName(u"PageMediaSize", &option), S_OK);
        // The scored property's value "psk:NorthAmericaLetter" is returned with its keyword prefix
        // removed; in the case with no keyword prefix there is nothing to remove.
        EXPECT_EQ(Text(option), u"NorthAmericaLetter");

        CComBSTR value;
        EXPECT_EQ(handler.GetScoredPropertyValue(u"JobNUpAllDocumentsContiguously", u"PagesPerSheet", &value), S_OK);
        EXPECT_EQ(Text(value), u"4");
        LONG number = -1;
        EXPECT_EQ(handler.GetScoredPropertyIntValue(u"JobNUpAllDocumentsContiguously", u"PagesPerSheet", &number), S_OK);
        // The integer form parses the same text "4" into a LONG.
        EXPECT_EQ(number, 4);
        // A value behind a parameter reference.
        value.Empty();
        EXPECT_EQ(handler.GetScoredPropertyValue(u"PageMediaSize", u"MediaSizeWidth", &value), S_OK);
        // MediaSizeWidth holds only a ParameterRef, so the answer is the Value of the
        // ParameterInit with the matching name, 215900.
        EXPECT_EQ(Text(value), u"215900");

        // Not found at the print-ticket level.
        value.Empty();
        EXPECT_EQ(handler.GetScoredPropertyValue(u"JobDuplexAllDocumentsContiguously", u"Anything", &value), E_ELEMENT_NOT_FOUND);
        // When nothing is found, the output BSTR is left null.
        EXPECT_EQ(value.m_str, nullptr);
        option.Empty();
        EXPECT_EQ(handler.GetOptionName(u"PageOrientation", &option), E_ELEMENT_NOT_FOUND);
        number = 7;
        EXPECT_EQ(handler.GetScoredPropertyIntValue(u"PageOrientation", u"X", &number), E_ELEMENT_NOT_FOUND);
        // 7 is a marker showing that a failed lookup leaves the number unchanged.
        EXPECT_EQ(number, 7);
    }
}

TEST_F(TicketQueryTest, RejectsWhatItCannotAsk)
{
    CComPtr<IXMLDOMDocument2> ticket = LoadTicket(Ticket(u"psf", u"psk", Body(u"psf", u"psk")));
    CBXPTHandler handler(ticket, FALSE);
    CComBSTR value;
    LONG number = 0;
    // A null output gives E_POINTER and an empty feature, property or query gives E_INVALIDARG,
    // but SelectNodes reports an empty query as E_FAIL.
    EXPECT_EQ(handler.GetOptionName(u"JobPageOrder", nullptr), E_POINTER);
    EXPECT_EQ(handler.GetOptionName(u"", &value), E_INVALIDARG);
    EXPECT_EQ(handler.GetScoredPropertyValue(u"", u"PagesPerSheet", &value), E_INVALIDARG);
    EXPECT_EQ(handler.GetScoredPropertyValue(u"JobNUpAllDocumentsContiguously", u"PagesPerSheet", nullptr), E_POINTER);
    EXPECT_EQ(handler.GetScoredPropertyIntValue(u"JobNUpAllDocumentsContiguously", u"", &number), E_INVALIDARG);
    EXPECT_EQ(handler.GetNodeValue(u"", &value), E_INVALIDARG);
    CComPtr<IXMLDOMNode> node;
    EXPECT_EQ(handler.SelectSingleNode(u"", &node), E_INVALIDARG);
    // A valid query that matches nothing is S_FALSE with a null node, not an error.
    EXPECT_EQ(handler.SelectSingleNode(u"//psf:Nothing", &node), S_FALSE);
    EXPECT_EQ(node.p, nullptr);
    CComPtr<IXMLDOMNodeList> nodes;
    EXPECT_EQ(handler.SelectNodes(u"", &nodes), E_FAIL);
}

TEST_F(TicketQueryTest, RemovesOnlyALeadingKeywordPrefix)
{
    CComPtr<IXMLDOMDocument2> ticket = LoadTicket(Ticket(u"psf", u"psk", u""));
    CBXPTHandler handler(ticket, FALSE);
    const struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {{u"psk:Reverse", u"Reverse"}, {u"Reverse", u"Reverse"}, {u"ns0000:psk:Reverse", u"ns0000:psk:Reverse"},
                 {u"psk:psk:X", u"psk:X"}};
    for (const auto& test : cases) {
        CComBSTR value(test.in);
        EXPECT_EQ(handler.RemoveKeywordPrefix(&value), S_OK);
        EXPECT_EQ(Text(value), test.out);
    }
    CComBSTR empty(u"");
    EXPECT_EQ(handler.RemoveKeywordPrefix(&empty), E_INVALIDARG);
    EXPECT_EQ(handler.RemoveKeywordPrefix(nullptr), E_POINTER);
}

TEST_F(TicketQueryTest, ATicketWithoutAPrefixedFrameworkDeclarationCannotBeRead)
{
    // One ticket puts the framework in the default namespace with no prefix, the other has a root
    // that is not PrintTicket; the constructor is expected to throw E_FAIL for both and E_PENDING
    // for a null document.
    const std::u16string unprefixed = u"<PrintTicket xmlns=\"" + kFramework + u"\" version=\"1\"/>";
    const std::u16string foreignRoot = u"<psf:Other xmlns:psf=\"" + kFramework + u"\"/>";
    for (const std::u16string& markup : {unprefixed, foreignRoot}) {
        CComPtr<IXMLDOMDocument2> ticket = LoadTicket(markup);
        try {
            CBXPTHandler handler(ticket, FALSE);
            ADD_FAILURE() << "constructed";
        } catch (const CXDException& e) {
            EXPECT_EQ(e.GetHResult(), E_FAIL);
        }
    }
    try {
        CBXPTHandler handler(nullptr, FALSE);
        ADD_FAILURE() << "constructed";
    } catch (const CXDException& e) {
        EXPECT_EQ(e.GetHResult(), E_PENDING);
    }
}

TEST_F(TicketQueryTest, ThePrivateNamespaceIsDeclaredOnceAndUsedForTheQueries)
{
    CComPtr<IXMLDOMDocument2> ticket = LoadTicket(Ticket(u"psf", u"psk", Body(u"psf", u"psk")));
    {
        // Scoped so the handler is gone before the document is read back; the declaration it added
        // must still be there.
        CBXPTHandler handler(ticket, TRUE);
        bool present = false;
        EXPECT_EQ(handler.HasPrivateNamespace(&present), S_OK);
        EXPECT_TRUE(present);
    }
    CComBSTR xml;
    ticket->get_xml(&xml);
    const std::u16string declaration = u"xmlns:vkw=\"" + std::u16string(kPrivateKeywordsNamespace) + u"\"";
    std::u16string text = Text(xml);
    ASSERT_NE(text.find(declaration), std::u16string::npos) << platform::text::ToUtf8(text);
    { CBXPTHandler again(ticket, TRUE); }
    xml.Empty();
    ticket->get_xml(&xml);
    text = Text(xml);
    EXPECT_EQ(text.find(declaration), text.rfind(declaration)) << "declared twice";

    // A ticket whose private features use the vkw prefix: the private handler finds them, the
    // public one does not.
    const std::u16string body = u"<psf:Feature name=\"vkw:PagePosterCropMarks\"><psf:Option name=\"vkw:On\"/></psf:Feature>";
    CComPtr<IXMLDOMDocument2> poster =
        LoadTicket(u"<psf:PrintTicket xmlns:psf=\"" + kFramework + u"\" xmlns:psk=\"" + kKeywords + u"\" xmlns:vkw=\"" +
                   kPrivateKeywordsNamespace + u"\" version=\"1\">" + body + u"</psf:PrintTicket>");
    // The private handler looks the feature up under the vkw prefix; the public handler looks
    // under the keywords prefix and does not find it.
    CBXPTHandler privateHandler(poster, TRUE);
    CComBSTR option;
    EXPECT_EQ(privateHandler.GetOptionName(u"PagePosterCropMarks", &option), S_OK);
    EXPECT_EQ(Text(option), u"On");
    CBXPTHandler publicHandler(poster, FALSE);
    option.Empty();
    EXPECT_EQ(publicHandler.GetOptionName(u"PagePosterCropMarks", &option), E_ELEMENT_NOT_FOUND);
}

TEST_F(TicketQueryTest, BuildsTheQueriesOfTheTicketReaders)
{
    // The query is built from the framework prefix; before anything is added, GetQuery succeeds
    // and gives a null string.
    PTXPathQuery query(u"psf:");
    CComBSTR text;
    EXPECT_EQ(query.GetQuery(&text), S_OK);
    EXPECT_EQ(text.m_str, nullptr);
    EXPECT_EQ(query.AddFeature(u"psk:", u"JobPageOrder"), S_OK);
    EXPECT_EQ(query.AddOption(u"psk:"), S_OK);
    EXPECT_EQ(query.GetQuery(&text), S_OK);
    // AddOption makes a union: the named Option, or the Value of the OptionName scored property
    // for an option with no name.
    EXPECT_EQ(Text(text), u"//psf:Feature[@name = \"psk:JobPageOrder\"]/psf:Option | //psf:Feature[@name = \"psk:JobPageOrder\"]"
                          u"/psf:ScoredProperty[@name = \"psk:OptionName\"]/psf:Value");
    PTXPathQuery scored(u"p1:");
    EXPECT_EQ(scored.AddFeature(nullptr, u"F"), S_OK);
    EXPECT_EQ(scored.AddScoredProperty(nullptr, u"S"), S_OK);
    EXPECT_EQ(scored.GetQuery(&text), S_OK);
    // A null keyword prefix leaves the name bare, and the scored property is looked for at any
    // depth under the feature ("//").
    EXPECT_EQ(Text(text), u"//p1:Feature[@name = \"F\"]//p1:ScoredProperty[@name = \"S\"]");
    PTXPathQuery unusable(u"");
    // With an empty framework prefix no query can be built, so AddFeature fails.
    EXPECT_EQ(unusable.AddFeature(u"psk:", u"F"), E_FAIL);
    EXPECT_EQ(unusable.GetQuery(nullptr), E_POINTER);
}

TEST_F(TicketQueryTest, ReadsTheRealTickets)
{
    // Skips the test when the shared test data is not there.
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    const char* names[] = {"document_pt_foreign_metadata.xml",     "job_a4_copies_collate_devmode.xml",  "job_documentduplex_borderless.xml",
                           "job_duplex_longedge_outputbin_grayscale.xml", "job_duplex_onesided_minimal.xml", "job_letter_copies_indented_bom.xml",
                           "page_a4_portrait_devmode.xml",           "page_a4rotated_inputbin.xml",        "page_custommediasize_paramref.xml",
                           "empty_printticket.xml"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::string bytes = testsupport::TicketFile(name);
        ASSERT_FALSE(bytes.empty()) << "cannot read the ticket";
        CComPtr<IXMLDOMDocument2> ticket;
        ASSERT_EQ(ticket.CoCreateInstance(CLSID_DOMDocument60), S_OK);
        VARIANT_BOOL loaded = VARIANT_FALSE;
        // Drops a UTF-8 byte-order mark (EF BB BF) before the conversion, because loadXML is given
        // the converted text rather than the raw bytes.
        ticket->loadXML(platform::text::FromUtf8(bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes).c_str(), &loaded);
        ASSERT_EQ(loaded, VARIANT_TRUE);
        CBXPTHandler handler(ticket, FALSE);
        // The expected option comes from FeatureOption's separate XPath, which matches by local
        // name whatever prefixes the ticket uses; empty means the ticket has no such feature, and
        // then the handler must report E_ELEMENT_NOT_FOUND.
        const std::u16string expected = testsupport::FeatureOption(ticket, u"JobDuplexAllDocumentsContiguously");
        CComBSTR option;
        HRESULT hr = handler.GetOptionName(u"JobDuplexAllDocumentsContiguously", &option);
        if (expected.empty()) {
            EXPECT_EQ(hr, E_ELEMENT_NOT_FOUND);
        } else {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(Text(option), expected);
        }
    }
}

}  // namespace
