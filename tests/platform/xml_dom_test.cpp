/*
 * Tests the XML DOM document created from CLSID_DOMDocument60: loading from bytes, text, files and
 * streams; XPath selection through bound namespace prefixes; editing the tree; saving and
 * reloading; and the refusal of malformed or oversized input with a parse error. A fixture makes a
 * fresh document for each test and offers helpers to load the sample ticket, load text, bind
 * selection namespaces and read the text of the first selected node. The free helpers turn each
 * returned BSTR into UTF-8 and free it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml_test_support.h"
#include "tests/testdata.h"

namespace {

using xmltest::U8;
using xmltest::Var;
using xmltest::W;

constexpr const char16_t* kFramework = u"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework";
constexpr const char16_t* kKeywords = u"http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords";
constexpr const char16_t* kPrivate = u"http://xpsdrv.invalid/windows/2007/01/printing/printschemakeywords";
// Path of the sample ticket that LoadTicket reads.
const std::string kTicket = testdata::Path("printtickets/job_letter_copies_indented_bom.xml");

// Takes ownership of the BSTR: it is converted with its SysStringLen length and then freed, and a
// null BSTR gives an empty string.
std::string Text(BSTR text)
{
    std::string result = text ? U8(text, int(SysStringLen(text))) : "";
    SysFreeString(text);
    return result;
}

// A failed get_text is recorded as a test failure, but whatever text came back is still converted.
std::string TextOf(IXMLDOMNode* node)
{
    BSTR text = nullptr;
    EXPECT_EQ(node->get_text(&text), S_OK);
    return Text(text);
}

std::string XmlOf(IXMLDOMNode* node)
{
    BSTR xml = nullptr;
    EXPECT_EQ(node->get_xml(&xml), S_OK);
    return Text(xml);
}

// Keeps the collection's order; later tests rely on it when they check which namespace is last.
std::vector<std::string> Namespaces(IXMLDOMDocument2* document)
{
    CComPtr<IXMLDOMSchemaCollection> collection;
    EXPECT_EQ(document->get_namespaces(&collection), S_OK);
    LONG length = 0;
    collection->get_length(&length);
    std::vector<std::string> uris;
    for (LONG i = 0; i < length; ++i) {
        BSTR uri = nullptr;
        EXPECT_EQ(collection->get_namespaceURI(i, &uri), S_OK);
        uris.push_back(Text(uri));
    }
    return uris;
}

class DomDocumentTest : public ::testing::Test {
protected:
    // Each test gets a new document, so no loaded state or bindings carry over from another test.
    void SetUp() override { ASSERT_EQ(document.CoCreateInstance(CLSID_DOMDocument60), S_OK); }

    // Loads the file's raw bytes through a stream rather than through text; an empty read fails
    // the test before anything is loaded.
    void LoadTicket()
    {
        const std::string bytes = xmltest::ReadFile(kTicket);
        ASSERT_FALSE(bytes.empty());
        CComPtr<IStream> stream;
        ASSERT_EQ(platform::com::CreateStreamOnBytes(bytes.data(), bytes.size(), &stream), S_OK);
        VARIANT_BOOL loaded = VARIANT_FALSE;
        ASSERT_EQ(document->load(Var(stream).v, &loaded), S_OK);
        ASSERT_EQ(loaded, VARIANT_TRUE);
    }
    // Loads from UTF-16 text and requires the loaded flag to agree with the HRESULT, so a caller
    // only needs to check the returned value.
    HRESULT LoadXml(const std::string& xml)
    {
        VARIANT_BOOL loaded = VARIANT_FALSE;
        HRESULT hr = document->loadXML(W(xml).c_str(), &loaded);
        EXPECT_EQ(loaded == VARIANT_TRUE, hr == S_OK);
        return hr;
    }
    // Selection uses XPath, and a prefix in a query must be bound here; the document's own
    // prefixes are not used.
    void Bind(const std::u16string& declarations)
    {
        ASSERT_EQ(document->setProperty(u"SelectionLanguage", Var(std::u16string(u"XPath")).v), S_OK);
        ASSERT_EQ(document->setProperty(u"SelectionNamespaces", Var(declarations).v), S_OK);
    }
    // The text of the first node the query selects; "(none)" when it selects nothing.
    std::string Select(const std::u16string& query, IXMLDOMNode* context = nullptr)
    {
        CComPtr<IXMLDOMNode> node;
        // With no context node the query runs from the document node.
        HRESULT hr = (context ? context : static_cast<IXMLDOMNode*>(document))->selectSingleNode(query.c_str(), &node);
        EXPECT_TRUE(SUCCEEDED(hr)) << U8(query);
        // S_FALSE must come exactly when nothing is selected.
        EXPECT_EQ(hr == S_FALSE, node == nullptr);
        return node ? TextOf(node) : "(none)";
    }
    CComPtr<IXMLDOMElement> Root()
    {
        CComPtr<IXMLDOMElement> root;
        EXPECT_EQ(document->get_documentElement(&root), S_OK);
        return root;
    }

    CComPtr<IXMLDOMDocument2> document;
};

TEST_F(DomDocumentTest, LoadsAPrintTicketWithItsNamesAndAttributes)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    LoadTicket();
    CComPtr<IXMLDOMElement> root = Root();
    BSTR text = nullptr;
    // One BSTR variable is reused because Text frees each result before the next call writes into
    // it.
    root->get_baseName(&text);
    EXPECT_EQ(Text(text), "PrintTicket");
    root->get_prefix(&text);
    EXPECT_EQ(Text(text), "psf");
    root->get_namespaceURI(&text);
    EXPECT_EQ(Text(text), U8(kFramework));
    root->get_nodeName(&text);
    EXPECT_EQ(Text(text), "psf:PrintTicket");

    // Declarations come first in the attribute list, then the other attributes.
    CComPtr<IXMLDOMNamedNodeMap> attributes;
    ASSERT_EQ(root->get_attributes(&attributes), S_OK);
    LONG length = 0;
    attributes->get_length(&length);
    // Six attributes, counting the namespace declarations.
    EXPECT_EQ(length, 6);
    CComPtr<IXMLDOMNode> first;
    ASSERT_EQ(attributes->get_item(0, &first), S_OK);
    first->get_nodeName(&text);
    EXPECT_EQ(Text(text), "xmlns:psf");
    EXPECT_EQ(TextOf(first), U8(kFramework));
    CComPtr<IXMLDOMNode> version;
    ASSERT_EQ(attributes->getNamedItem(u"version", &version), S_OK);
    EXPECT_EQ(TextOf(version), "1");
    CComPtr<IXMLDOMNode> missing;
    // A missing attribute gives S_FALSE and a null node, not a failing HRESULT.
    EXPECT_EQ(attributes->getNamedItem(u"nothing", &missing), S_FALSE);
    EXPECT_EQ(missing, nullptr);

    // Indentation is not kept as text nodes: the children are the ticket's elements.
    CComPtr<IXMLDOMNode> child;
    ASSERT_EQ(root->get_firstChild(&child), S_OK);
    DOMNodeType type = NODE_INVALID;
    child->get_nodeType(&type);
    EXPECT_EQ(type, NODE_ELEMENT);
}

TEST_F(DomDocumentTest, SelectsWithXPathAndTheSelectionNamespaces)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    LoadTicket();
    // A binding may be quoted with either single or double quotes.
    Bind(u"xmlns:psf='" + std::u16string(kFramework) + u"' xmlns:psk=\"" + kKeywords + u"\"");
    const std::u16string copies = u"//psf:ParameterInit[@name='psk:JobCopiesAllDocuments']/psf:Value";
    EXPECT_EQ(Select(copies), "1");
    EXPECT_EQ(Select(u"//psf:Feature[@name='psk:PageOrientation']/psf:Option/@name"), "psk:Portrait");
    EXPECT_EQ(Select(u"//psf:Feature[@name='psk:NoSuchFeature']"), "(none)");

    CComPtr<IXMLDOMNode> value;
    ASSERT_EQ(document->selectSingleNode(copies.c_str(), &value), S_OK);
    Var typed;
    // The typed value of an untyped node is its text, as a BSTR.
    ASSERT_EQ(value->get_nodeTypedValue(&typed.v), S_OK);
    ASSERT_EQ(typed.v.vt, VT_BSTR);
    EXPECT_EQ(U8(typed.v.bstrVal), "1");

    // Relative queries from a node, and lists in document order.
    CComPtr<IXMLDOMNodeList> features;
    ASSERT_EQ(document->selectNodes(u"//psf:Feature", &features), S_OK);
    LONG count = 0;
    features->get_length(&count);
    ASSERT_GT(count, 1);
    CComPtr<IXMLDOMNode> feature;
    ASSERT_EQ(features->get_item(0, &feature), S_OK);
    // The query is relative, so it looks only under the first Feature in document order.
    EXPECT_EQ(Select(u"psf:Option/@name", feature), "psk:NorthAmericaLetter");

    CComPtr<IXMLDOMNode> none;
    // An unbound prefix, a syntax error and a query that yields a number instead of nodes all give
    // E_INVALIDARG, not S_FALSE.
    EXPECT_EQ(document->selectSingleNode(u"//undeclared:Feature", &none), E_INVALIDARG);
    EXPECT_EQ(document->selectSingleNode(u"//psf:Feature[", &none), E_INVALIDARG);
    CComPtr<IXMLDOMNodeList> numbers;
    EXPECT_EQ(document->selectNodes(u"count(//psf:Feature)", &numbers), E_INVALIDARG);
}

TEST_F(DomDocumentTest, BindingsFollowTheLatestSetting)
{
    // The ticket writes the framework as p1 and the keywords as k1: queries use the caller's
    // prefixes, whatever the document's are.
    ASSERT_EQ(LoadXml("<p1:PrintTicket xmlns:p1='" + U8(kFramework) + "' xmlns:k1='" + U8(kKeywords) +
                  "' version='1'><p1:Feature name='k1:JobPageOrder'><p1:Option name='k1:Reverse'/>"
                  "</p1:Feature></p1:PrintTicket>"),
        S_OK);
    const std::u16string framework = kFramework;
    Bind(u"xmlns:psf='" + framework + u"'");
    // Attribute values are plain text, so the name test compares against the document's own k1:
    // spelling, not a bound prefix.
    EXPECT_EQ(Select(u"//psf:Feature[@name='k1:JobPageOrder']/psf:Option/@name"), "k1:Reverse");

    // Binding another prefix to the same namespace adds to the bindings.
    ASSERT_EQ(document->setProperty(u"SelectionNamespaces", Var(u"xmlns:p1='" + framework + u"'").v), S_OK);
    EXPECT_EQ(Select(u"//p1:Feature/p1:Option/@name"), "k1:Reverse");
    EXPECT_EQ(Select(u"//psf:Feature/psf:Option/@name"), "k1:Reverse");

    // Binding a prefix again replaces its namespace.
    ASSERT_EQ(document->setProperty(u"SelectionNamespaces", Var(std::u16string(u"xmlns:psf='urn:other'")).v), S_OK);
    EXPECT_EQ(Select(u"//psf:Feature"), "(none)");
    Var bindings;
    ASSERT_EQ(document->getProperty(u"SelectionNamespaces", &bindings.v), S_OK);
    // The bindings in effect come back with the newest first; the earlier psf binding to the
    // framework has been replaced, while p1 is still bound.
    EXPECT_EQ(U8(bindings.v.bstrVal), "xmlns:psf='urn:other' xmlns:p1='" + U8(kFramework) + "'");

    // These break the declaration syntax in turn: an unquoted URI, an unclosed quote, an empty
    // prefix, two declarations with no space between them, and a prefix other than xmlns.
    const char16_t* malformed[] = {
        u"xmlns:a=uri", u"xmlns:a='uri", u"xmlns:='uri'", u"xmlns:a='u'xmlns:b='v'", u"prefix:a='uri'"};
    for (const char16_t* text : malformed) {
        EXPECT_EQ(document->setProperty(u"SelectionNamespaces", Var(std::u16string(text)).v), E_INVALIDARG) << U8(text);
    }
    EXPECT_EQ(Select(u"//p1:Feature/p1:Option/@name"), "k1:Reverse");  // unchanged by the refusals
    // Unknown property names are refused as well.
    EXPECT_EQ(document->setProperty(u"NoSuchProperty", Var(std::u16string(u"x")).v), E_INVALIDARG);
}

// Queries in a row on one thread, over documents that come and go, answer as each would alone:
// nothing of a query (its bindings, its document, its failure, its context node) reaches the next.
TEST(DomXPathInARow, EachQueryAnswersAsItWouldAlone)
{
    // Makes a fresh document with XPath selection but no bindings.
    auto load = [](const std::string& xml) {
        CComPtr<IXMLDOMDocument2> document;
        EXPECT_EQ(document.CoCreateInstance(CLSID_DOMDocument60), S_OK);
        VARIANT_BOOL loaded = VARIANT_FALSE;
        EXPECT_EQ(document->loadXML(W(xml).c_str(), &loaded), S_OK);
        EXPECT_EQ(document->setProperty(u"SelectionLanguage", Var(std::u16string(u"XPath")).v), S_OK);
        return document;
    };
    // Resets the text before looking at the result, so a step that selects nothing cannot report
    // the previous step's name.
    auto select = [](IXMLDOMNode* context, const std::u16string& query, std::string& text) {
        CComPtr<IXMLDOMNode> node;
        const HRESULT hr = context->selectSingleNode(query.c_str(), &node);
        text = "(none)";
        if (node) {
            CComBSTR name;
            node->get_nodeName(&name);
            text = U8(name.m_str);
        }
        return hr;
    };
    struct Step {
        int document;  // 0, 1 or a fresh one (2) made for this step alone
        const char16_t* bindings;
        const char16_t* query;
        bool fromSecondChild;
        HRESULT result;
        const char* text;
    } steps[] = {
        {0, u"xmlns:a='urn:a'", u"//a:x", false, S_OK, "p:x"},
        {1, u"", u"//a:x", false, E_INVALIDARG, "(none)"},  // a is bound on the other document only
        {1, u"xmlns:b='urn:a'", u"//b:x", false, S_OK, "x"},
        {2, u"xmlns:a='urn:a'", u"//a:x[", false, E_INVALIDARG, "(none)"},
        {0, u"", u"//a:x[position()=last()]", false, S_OK, "p:x"},
        {0, u"", u"count(//a:x)", false, E_INVALIDARG, "(none)"},
        {1, u"", u"following-sibling::*", true, S_OK, "z"},
        {1, u"", u"preceding-sibling::*", true, S_OK, "x"},
        {2, u"xmlns:c='urn:c'", u"//c:*", false, S_FALSE, "(none)"},
        {0, u"", u"/*/*", false, S_OK, "p:x"},
    };
    // Document 0 puts its x elements in urn:a through the prefix p. Document 1 puts x and z in
    // urn:a by default and y in urn:b, and y, as the second child, is the context for the sibling
    // steps.
    CComPtr<IXMLDOMDocument2> documents[2] = {load("<r xmlns:p='urn:a'><p:x/><p:x/></r>"),
                                              load("<r xmlns='urn:a'><x/><y xmlns='urn:b'/><z/></r>")};
    for (const Step& step : steps) {
        SCOPED_TRACE(U8(step.query));
        // Each step for document 2 gets a new document, with no earlier bindings or queries behind
        // it.
        CComPtr<IXMLDOMDocument2> document =
            step.document < 2 ? documents[step.document] : load("<c:r xmlns:c='urn:other'><x/></c:r>");
        // An empty string leaves the bindings the document already has, so later steps on document
        // 0 still use the a binding from the first step.
        if (step.bindings[0] != 0) {
            ASSERT_EQ(document->setProperty(u"SelectionNamespaces", Var(std::u16string(step.bindings)).v), S_OK);
        }
        CComPtr<IXMLDOMNode> context(static_cast<IXMLDOMNode*>(document.p));
        if (step.fromSecondChild) {
            CComPtr<IXMLDOMElement> root;
            ASSERT_EQ(document->get_documentElement(&root), S_OK);
            CComPtr<IXMLDOMNodeList> children;
            ASSERT_EQ(root->get_childNodes(&children), S_OK);
            // CComPtr's address-of requires an empty pointer, so the reference to the document is
            // dropped before get_item stores the second child.
            context.Release();
            ASSERT_EQ(children->get_item(1, &context), S_OK);
        }
        std::string text;
        EXPECT_EQ(select(context, step.query, text), step.result);
        EXPECT_EQ(text, step.text);
    }
}

TEST_F(DomDocumentTest, NamespaceDeclaredWithSetAttributeIsReal)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    LoadTicket();
    const std::u16string privateUri = kPrivate;
    // Before the edit, the private URI is not among the document's namespaces.
    const std::vector<std::string> before = Namespaces(document);
    EXPECT_EQ(std::count(before.begin(), before.end(), U8(privateUri)), 0);

    CComPtr<IXMLDOMElement> root = Root();
    // An xmlns: attribute really declares the prefix, so the next attribute written with vkw:
    // lands in that namespace.
    ASSERT_EQ(root->setAttribute(u"xmlns:vkw", Var(privateUri).v), S_OK);
    ASSERT_EQ(root->setAttribute(u"vkw:Marked", Var(std::u16string(u"yes")).v), S_OK);

    const std::vector<std::string> uris = Namespaces(document);
    // The new namespace is added at the end of the list and appears only once.
    EXPECT_EQ(uris.back(), U8(privateUri));
    EXPECT_EQ(std::count(uris.begin(), uris.end(), U8(privateUri)), 1);

    // The attribute put with the prefix is in the declared namespace, for XPath too.
    Bind(u"xmlns:v='" + privateUri + u"'");
    EXPECT_EQ(Select(u"/*/@v:Marked"), "yes");
    // The namespace axis shows the declared prefix, and the text of that node is the URI.
    EXPECT_EQ(Select(u"/*/namespace::vkw"), U8(privateUri));
    const std::string markup = XmlOf(root);
    EXPECT_NE(markup.find("xmlns:vkw=\"" + U8(privateUri) + "\""), std::string::npos);

    // A prefix in use cannot be moved to another namespace.
    EXPECT_EQ(root->setAttribute(u"xmlns:psf", Var(std::u16string(u"urn:other")).v), E_FAIL);
    EXPECT_EQ(root->removeAttribute(u"xmlns:psf"), E_FAIL);
    EXPECT_EQ(root->setAttribute(u"xmlns:vkw", Var(privateUri).v), S_OK);  // the same again changes nothing
}

TEST_F(DomDocumentTest, SavedDocumentReloadsToTheSameMarkup)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    LoadTicket();
    Root()->setAttribute(u"xmlns:vkw", Var(std::u16string(kPrivate)).v);
    // Markup taken after the declaration was added, for comparison with the reloaded copy.
    const std::string original = XmlOf(document);

    xmltest::TempFolder folder;
    std::u16string path = W(folder.Path("saved.xml"));
    std::replace(path.begin(), path.end(), u'/', u'\\');
    ASSERT_EQ(document->save(Var(path).v), S_OK);
    const std::string file = xmltest::ReadFile(folder.Path("saved.xml"));
    // rfind at position 0 checks that the file begins with the UTF-8 declaration.
    EXPECT_EQ(file.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);

    // Saving to a stream and the document's own stream give the same bytes.
    CComPtr<IStream> target;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &target), S_OK);
    ASSERT_EQ(document->save(Var(target).v), S_OK);
    LARGE_INTEGER start{};
    // Writing leaves the stream position at the end, so the stream is rewound before it is read.
    target->Seek(start, STREAM_SEEK_SET, nullptr);
    std::string streamed;
    ASSERT_EQ(platform::com::ReadWholeStream(target, streamed), S_OK);
    EXPECT_EQ(streamed, file);
    CComPtr<IStream> snapshot;
    // The document's own IStream must give the same bytes as the saved file.
    ASSERT_EQ(document->QueryInterface(IID_IStream, reinterpret_cast<void**>(&snapshot)), S_OK);
    Root()->setAttribute(u"late", Var(std::u16string(u"1")).v);  // after the query: not in it
    std::string snapshotBytes;
    ASSERT_EQ(platform::com::ReadWholeStream(snapshot, snapshotBytes), S_OK);
    EXPECT_EQ(snapshotBytes, file);

    CComPtr<IXMLDOMDocument2> reloaded;
    ASSERT_EQ(reloaded.CoCreateInstance(CLSID_DOMDocument60), S_OK);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    ASSERT_EQ(reloaded->load(Var(path).v, &loaded), S_OK);
    ASSERT_EQ(loaded, VARIANT_TRUE);
    EXPECT_EQ(XmlOf(reloaded), original);
    // The reloaded document still lists the added namespace last.
    EXPECT_EQ(Namespaces(reloaded).back(), U8(kPrivate));
}

TEST(DomDocumentTickets, EveryTicketLoadsFromItsFileAndRoundTrips)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    int tickets = 0;
    // Each file in the folder must load, declare the framework namespace, and reload from the
    // document's own stream to identical markup.
    for (const auto& entry : std::filesystem::directory_iterator(testdata::Path("printtickets"))) {
        SCOPED_TRACE(entry.path().string());
        CComPtr<IXMLDOMDocument2> document;
        ASSERT_EQ(document.CoCreateInstance(CLSID_DOMDocument60), S_OK);
        VARIANT_BOOL loaded = VARIANT_FALSE;
        ASSERT_EQ(document->load(Var(W(entry.path().string())).v, &loaded), S_OK);
        ASSERT_EQ(loaded, VARIANT_TRUE);
        const std::vector<std::string> uris = Namespaces(document);
        EXPECT_NE(std::find(uris.begin(), uris.end(), U8(kFramework)), uris.end());

        CComPtr<IStream> markup;
        ASSERT_EQ(document->QueryInterface(IID_IStream, reinterpret_cast<void**>(&markup)), S_OK);
        CComPtr<IXMLDOMDocument2> copy;
        ASSERT_EQ(copy.CoCreateInstance(CLSID_DOMDocument60), S_OK);
        ASSERT_EQ(copy->load(Var(markup).v, &loaded), S_OK);
        EXPECT_EQ(XmlOf(copy), XmlOf(document));
        ++tickets;
    }
    // An empty folder would let the loop pass, so at least one ticket is required.
    EXPECT_GT(tickets, 0);
}

TEST_F(DomDocumentTest, MalformedTextIsReportedNotLoaded)
{
    const char* texts[] = {
        "<r>", "<r></s>", "", "<p:r/>", "text", "<r>&undeclared;</r>", "<!DOCTYPE r SYSTEM 'x.dtd'><r>&ext;</r>"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // Starts each case with a good load, so the failure is seen replacing a loaded document:
        // afterwards there is no root element.
        ASSERT_EQ(LoadXml("<ok/>"), S_OK);
        EXPECT_EQ(LoadXml(text), S_FALSE);
        CComPtr<IXMLDOMElement> root;
        EXPECT_EQ(document->get_documentElement(&root), S_FALSE);
        CComPtr<IXMLDOMParseError> error;
        ASSERT_EQ(document->get_parseError(&error), S_OK);
        LONG code = 0;
        error->get_errorCode(&code);
        // Every kind of malformed text reports the same general parse error code, along with a
        // non-empty reason.
        EXPECT_EQ(code, XML_E_PARSEERROR);
        BSTR reason = nullptr;
        error->get_reason(&reason);
        EXPECT_FALSE(Text(reason).empty());
    }
    ASSERT_EQ(LoadXml("<ok/>"), S_OK);
    CComPtr<IXMLDOMParseError> error;
    document->get_parseError(&error);
    LONG code = -1;
    error->get_errorCode(&code);
    // A later successful load resets the error code to 0.
    EXPECT_EQ(code, 0);

    // A file that is not there is not loaded either.
    VARIANT_BOOL loaded = VARIANT_TRUE;
    // A missing file gives S_FALSE and a false flag, not a failing HRESULT.
    EXPECT_EQ(document->load(Var(std::u16string(u"/no/such/folder/ticket.xml")).v, &loaded), S_FALSE);
    EXPECT_EQ(loaded, VARIANT_FALSE);
}

// Markup beyond the limits is refused before the parser spends time on it, from bytes and from
// text alike, and input that cannot be converted is not loaded in part: both say why.
TEST_F(DomDocumentTest, MarkupBeyondTheLimitsOrNotConvertibleIsNotLoaded)
{
    std::string attributes;
    // 10000 attributes, far past the 256 that the expected reason names.
    for (int k = 1; k <= 10000; ++k) attributes += " a" + std::to_string(k) + "='1'";
    std::string unconvertible = "<?xml version='1.0' encoding='Shift_JIS'?><r>";
    for (int k = 0; k < 5000; ++k) unconvertible += "<e/>";
    // 5000 elements come before the bytes that cannot be converted, so a load that stopped
    // part-way would already hold many elements.
    unconvertible += "<e a='\x81\x20\xFF'/></r>";
    const struct {
        const char* what;
        std::string bytes;
        bool asText;
        const char* reason;
    } cases[] = {
        {"attributes, as bytes", "<r" + attributes + "/>", false, "The element r has more than 256 attributes"},
        {"attributes, as text", "<r" + attributes + "/>", true, "The element r has more than 256 attributes"},
        {"input that cannot be converted", unconvertible, false, "conversion failed"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        ASSERT_EQ(LoadXml("<ok/>"), S_OK);
        VARIANT_BOOL loaded = VARIANT_TRUE;
        // The text case goes through loadXML and the other cases go through a stream.
        if (test.asText) {
            EXPECT_EQ(LoadXml(test.bytes), S_FALSE);
        } else {
            CComPtr<IStream> stream;
            ASSERT_EQ(platform::com::CreateStreamOnBytes(test.bytes.data(), test.bytes.size(), &stream), S_OK);
            EXPECT_EQ(document->load(Var(stream).v, &loaded), S_FALSE);
            EXPECT_EQ(loaded, VARIANT_FALSE);
        }
        CComPtr<IXMLDOMElement> root;
        // Nothing stays loaded: the earlier <ok/> is gone as well.
        EXPECT_EQ(document->get_documentElement(&root), S_FALSE);
        CComPtr<IXMLDOMParseError> error;
        ASSERT_EQ(document->get_parseError(&error), S_OK);
        BSTR reason = nullptr;
        error->get_reason(&reason);
        EXPECT_NE(Text(reason).find(test.reason), std::string::npos) << Text(reason);
    }
}

TEST_F(DomDocumentTest, UntrustedInputLoadsNothingExternalAndExpandsBoundedly)
{
    xmltest::TempFolder folder;
    const std::string secret = folder.Write("secret.txt", "SECRET");
    HRESULT hr = LoadXml("<!DOCTYPE r [<!ENTITY ext SYSTEM 'file://" + secret + "'>]><r>a&ext;b</r>");
    // The external entity may be refused outright or left unexpanded; in either case the file's
    // text must not reach the document.
    if (hr == S_OK) {
        EXPECT_EQ(TextOf(Root()), "ab");
        EXPECT_EQ(XmlOf(document).find("SECRET"), std::string::npos);
    }
    for (bool inAttribute : {false, true}) {
        // Nested and widely repeated entity expansions are refused, both in content and in
        // attribute values.
        EXPECT_EQ(LoadXml(xmltest::BillionLaughs(inAttribute)), S_FALSE);
        EXPECT_EQ(LoadXml(xmltest::WideEntityExpansion(inAttribute)), S_FALSE);
    }
    // Entities within bounds are read as the document means them.
    ASSERT_EQ(LoadXml("<!DOCTYPE r [<!ENTITY e 'one &amp; two'>]><r a='&e;'>&e;</r>"), S_OK);
    EXPECT_EQ(TextOf(Root()), "one & two");
    Var value;
    ASSERT_EQ(Root()->getAttribute(u"a", &value.v), S_OK);
    EXPECT_EQ(U8(value.v.bstrVal), "one & two");
}

TEST_F(DomDocumentTest, EditsTheTree)
{
    ASSERT_EQ(LoadXml("<r><a>x&amp;y</a><b/></r>"), S_OK);
    CComPtr<IXMLDOMElement> root = Root();
    CComPtr<IXMLDOMNode> a;
    CComPtr<IXMLDOMNode> b;
    root->get_firstChild(&a);
    a->get_nextSibling(&b);
    EXPECT_EQ(TextOf(a), "x&y");

    CComPtr<IXMLDOMElement> created;
    ASSERT_EQ(document->createElement(u"c", &created), S_OK);
    // put_text stores the text as it is; the < is escaped only when serialised.
    ASSERT_EQ(created->put_text(u"1<2"), S_OK);
    // Var(b) passes the reference node as a VARIANT, so c goes in just before b.
    ASSERT_EQ(root->insertBefore(created, Var(b).v, nullptr), S_OK);
    CComPtr<IXMLDOMNode> clone;
    ASSERT_EQ(a->cloneNode(VARIANT_TRUE, &clone), S_OK);
    ASSERT_EQ(root->appendChild(clone, nullptr), S_OK);
    CComPtr<IXMLDOMNode> removed;
    ASSERT_EQ(root->removeChild(b, &removed), S_OK);
    ASSERT_EQ(root->setAttribute(u"n", Var(std::u16string(u"\"q\" & <")).v), S_OK);
    // In attributes, serialisation escapes quotes, & and <; in text it escapes & and <. The deep
    // clone keeps a's text.
    EXPECT_EQ(XmlOf(root), "<r n=\"&quot;q&quot; &amp; &lt;\"><a>x&amp;y</a><c>1&lt;2</c><a>x&amp;y</a></r>");

    // A node cannot go into itself, and the document keeps one element.
    EXPECT_EQ(a->appendChild(root, nullptr), E_INVALIDARG);
    // The document already has its root element, so a second one is refused.
    EXPECT_EQ(document->appendChild(removed, nullptr), E_FAIL);

    // Nodes stay usable when they left the tree, and when the document loads another one.
    ASSERT_EQ(LoadXml("<other/>"), S_OK);
    EXPECT_EQ(XmlOf(removed), "<b/>");
    EXPECT_EQ(XmlOf(root).substr(0, 6), "<r n=\"");
    // root still holds a, c and the clone of a, so removing a leaves 2 children.
    EXPECT_EQ(root->removeChild(a, nullptr), S_OK);
    CComPtr<IXMLDOMNodeList> children;
    root->get_childNodes(&children);
    LONG count = 0;
    children->get_length(&count);
    EXPECT_EQ(count, 2);
}

TEST_F(DomDocumentTest, ElementMarkupDeclaresTheNamespacesItUses)
{
    ASSERT_EQ(LoadXml("<p:r xmlns:p='urn:p' xmlns:q='urn:q'><p:c q:a='1'/></p:r>"), S_OK);
    CComPtr<IXMLDOMNode> child;
    Root()->get_firstChild(&child);
    CComPtr<IXMLDOMDocument2> other;
    ASSERT_EQ(other.CoCreateInstance(CLSID_DOMDocument60), S_OK);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // The child's markup is loaded on its own, so it must declare every prefix it uses: p for
    // itself and q for its attribute.
    ASSERT_EQ(other->loadXML(W(XmlOf(child)).c_str(), &loaded), S_OK);
    EXPECT_EQ(loaded, VARIANT_TRUE);
    EXPECT_EQ(Namespaces(other), (std::vector<std::string>{"urn:p", "urn:q"}));
}

}  // namespace
