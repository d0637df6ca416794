/*
 * Drives the print ticket provider through PTOpenProvider, PTMergeAndValidatePrintTicket and
 * PTCloseProvider, then reads each merged ticket back with libxml2. ParsedTicket reduces a ticket
 * to its top-level items as "Kind name=first option". Namespace URIs are mapped to fixed tags
 * through kTags, so results compare equal whatever prefixes the tickets used. The fixture opens
 * one provider per test. Merge feeds byte strings in through memory streams and returns the code,
 * the written bytes and the message. ExpectSoundTicket checks a result's structure and checks that
 * merging it again on its own yields the same items. Later tests cover rejected input, failing
 * streams, argument checks, handle lifetimes and the per-thread token.
 */
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <atlbase.h>
#include <objbase.h>
#include <prntvpt.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/testdata.h"

namespace {

const std::string kFramework = "http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework";
const std::string kKeywords = "http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords";
// A namespace that kTags shows as "private:", used by the tickets below that bind "psk" to
// something other than the keywords namespace.
const std::string kPrivate = "urn:example:private-keywords";

// Expanded names are shown with fixed tags, whatever prefixes a ticket uses.
const std::map<std::string, std::string> kTags = {
    {kFramework, "psf:"},
    {kKeywords, "psk:"},
    {"http://www.w3.org/2001/XMLSchema", "xsd:"},
    {"http://schemas.microsoft.com/windows/2006/06/printing/printschemakeywords/microsoftxpsdocumentwriter", "xpsdw:"},
    {kPrivate, "private:"},
};

// Reads the whole file in binary so a byte order mark and the line ends reach the provider
// unchanged; a missing file fails the expectation and yields an empty string.
std::string TestTicket(const std::string& name)
{
    std::ifstream file(testdata::Path("printtickets/" + name), std::ios::binary);
    EXPECT_TRUE(file) << name;
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Hands the bytes to the provider as an IStream; if creation fails the expectation fails and a
// null stream is returned.
CComPtr<IStream> StreamOf(const std::string& bytes)
{
    CComPtr<IStream> stream;
    EXPECT_EQ(platform::com::CreateStreamOnBytes(bytes.data(), bytes.size(), &stream), S_OK);
    return stream;
}

// Maps libxml2's null text to an empty string so callers can compare without null checks.
std::string Text(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

// Looks only at attributes with no namespace, so "name" is found whatever prefix the element uses;
// a missing attribute reads as "", and the libxml2 copy is freed here.
std::string Attribute(xmlNode* element, const char* name)
{
    xmlChar* value = xmlGetNoNsProp(element, BAD_CAST name);
    std::string text = Text(value);
    xmlFree(value);
    return text;
}

// The URI that a qualified name's prefix has at a node; nullopt when it is not declared there.
std::optional<std::string> PrefixUri(xmlDoc* document, xmlNode* node, const std::string& qualifiedName)
{
    // The prefix is everything before the first colon, empty when there is none; an empty prefix
    // is looked up as the default namespace.
    const size_t colon = qualifiedName.find(':');
    const std::string prefix = colon == std::string::npos ? "" : qualifiedName.substr(0, colon);
    xmlNs* ns = xmlSearchNs(document, node, prefix.empty() ? nullptr : BAD_CAST prefix.c_str());
    // An undeclared prefix gives nullopt, but an unprefixed name with no default namespace in
    // scope gives "", meaning no namespace: "psk:PageX" with psk undeclared is nullopt, "PageX"
    // outside any default namespace is "".
    if (ns == nullptr) return prefix.empty() ? std::optional<std::string>("") : std::nullopt;
    return Text(ns->href);
}

std::string Expanded(xmlDoc* document, xmlNode* node, const std::string& qualifiedName)
{
    const std::optional<std::string> uri = PrefixUri(document, node, qualifiedName);
    // With no colon, find returns npos and npos + 1 wraps to 0, so the whole name is the local
    // part: "PageOrientation" stays whole, "k1:ISOA3" becomes "ISOA3".
    const std::string local = qualifiedName.substr(qualifiedName.find(':') + 1);
    // Keeps the name as written, marked, so an undeclared prefix shows up in a failed comparison
    // instead of matching a declared one.
    if (!uri) return "<undeclared>" + qualifiedName;
    const auto tag = kTags.find(*uri);
    // A known URI becomes its fixed tag and any other is written in braces: "k1:ISOA3" with k1
    // bound to the keywords namespace gives "psk:ISOA3", and with k1 bound to "urn:x" it gives
    // "{urn:x}ISOA3".
    return (tag != kTags.end() ? tag->second : "{" + *uri + "}") + local;
}

// True only for elements of the framework namespace, judged by URI rather than prefix; when a name
// is given, the local name must match as well.
bool IsFramework(const xmlNode* node, const char* name = nullptr)
{
    return node->type == XML_ELEMENT_NODE && node->ns && Text(node->ns->href) == kFramework &&
           (name == nullptr || Text(node->name) == name);
}

// Lets unique_ptr free a libxml2 document with xmlFreeDoc.
struct XmlDocDeleter {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

// A result ticket read back with libxml2.
class ParsedTicket {
public:
    // XML_PARSE_NONET keeps the parser off the network; bytes that do not parse leave Document()
    // null, which callers check before using Root().
    explicit ParsedTicket(const std::string& bytes)
        : document(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, XML_PARSE_NONET))
    {
    }
    xmlDoc* Document() const { return document.get(); }
    xmlNode* Root() const { return xmlDocGetRootElement(document.get()); }

    // The top-level items in order, each as "Kind name" with the name of its first option when
    // it has one ("Feature psk:PageMediaSize=psk:ISOA4").
    std::vector<std::string> Items() const
    {
        // Other root children, such as foreign elements or text, are skipped; an Option without a
        // name is passed over for a later named one, and an item with no named Option is listed
        // without "=".
        std::vector<std::string> items;
        for (xmlNode* item = Root()->children; item; item = item->next) {
            if (!IsFramework(item, "Feature") && !IsFramework(item, "ParameterInit") && !IsFramework(item, "Property")) continue;
            std::string summary = Text(item->name) + " " + Expanded(Document(), item, Attribute(item, "name"));
            for (xmlNode* option = item->children; option; option = option->next) {
                if (IsFramework(option, "Option") && !Attribute(option, "name").empty()) {
                    summary += "=" + Expanded(Document(), option, Attribute(option, "name"));
                    break;
                }
            }
            items.push_back(summary);
        }
        return items;
    }

    // The first element of the framework namespace with this local name and name attribute.
    xmlNode* FindNamed(const char* element, const std::string& expandedName) const
    {
        // A stack-based walk that pushes children last to first, so the first child is popped next
        // and elements are visited in document order, root first; the match returned is therefore
        // the earliest in the document.
        std::vector<xmlNode*> pending{Root()};
        while (!pending.empty()) {
            xmlNode* node = pending.back();
            pending.pop_back();
            if (IsFramework(node, element) && Expanded(Document(), node, Attribute(node, "name")) == expandedName) return node;
            for (xmlNode* child = node->last; child; child = child->prev)
                if (child->type == XML_ELEMENT_NODE) pending.push_back(child);
        }
        return nullptr;
    }

private:
    // Owns the parsed document for the life of the ticket object.
    std::unique_ptr<xmlDoc, XmlDocDeleter> document;
};

bool HasItemNamed(const std::vector<std::string>& items, const std::string& kindAndName)
{
    // Matches "Kind name" exactly or followed by "=", so "Feature psk:JobInputBin" finds "Feature
    // psk:JobInputBin=psk:Manual" but not "Feature psk:JobInputBinX"; rfind from position 0 is a
    // starts-with test.
    for (const std::string& item : items)
        if (item == kindAndName || item.rfind(kindAndName + "=", 0) == 0) return true;
    return false;
}

// The three things one merge call produces, collected so tests can check them after the provider
// has returned.
struct MergeOutcome {
    HRESULT hr;
    std::string result;   // what was written to the result stream
    std::string message;  // the error message, "<null>" when there was none
};

class PrintTicketProviderTest : public ::testing::Test {
protected:
    // Every test of the fixture runs against its own provider opened for version 1, and closing it
    // afterwards must succeed.
    void SetUp() override { ASSERT_EQ(PTOpenProvider(u"Test Printer", 1, &provider), S_OK); }
    void TearDown() override { EXPECT_EQ(PTCloseProvider(provider), S_OK); }

    MergeOutcome Merge(const std::string& base, const std::optional<std::string>& delta, EPrintTicketScope scope)
    {
        // The result goes to a growable memory stream that is freed along with it.
        CComPtr<IStream> result;
        EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &result), S_OK);
        // A missing delta is passed as a null stream, which the no-delta cases below expect to
        // merge as the base alone.
        CComPtr<IStream> deltaStream = delta ? StreamOf(*delta) : nullptr;
        BSTR message = nullptr;
        // The merge runs while the outcome is built; message stays "<null>" unless the provider
        // sets one, and the BSTR is freed either way, as SysFreeString accepts null.
        MergeOutcome outcome{PTMergeAndValidatePrintTicket(provider, StreamOf(base), deltaStream, scope, result, &message), {}, "<null>"};
        if (message) outcome.message = platform::text::ToUtf8(message);
        SysFreeString(message);
        // Writing leaves the stream positioned after what was written, so it is rewound before
        // being read back; a merge that wrote nothing reads as "".
        LARGE_INTEGER start{};
        EXPECT_EQ(result->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
        EXPECT_EQ(platform::com::ReadWholeStream(result, outcome.result), S_OK);
        return outcome;
    }

    // What every merged ticket must be: a ticket whose items belong to the scope, whose item names
    // use the prefix that the root declares for their namespace (readers build queries from the
    // root's declarations), with one root declaration per namespace, and which the provider
    // accepts again as a base.
    void ExpectSoundTicket(const std::string& bytes, EPrintTicketScope scope)
    {
        // An ASSERT in this void helper returns from the helper only, and the calling test goes
        // on.
        ParsedTicket ticket(bytes);
        ASSERT_NE(ticket.Document(), nullptr) << bytes;
        xmlNode* root = ticket.Root();
        EXPECT_TRUE(IsFramework(root, "PrintTicket"));
        std::set<std::string> declared;
        // Only prefixed declarations are counted, so the default namespace is left out of the
        // one-per-namespace check.
        for (xmlNs* ns = root->nsDef; ns; ns = ns->next)
            if (ns->prefix) {
                EXPECT_TRUE(declared.insert(Text(ns->href)).second) << "declared twice: " << Text(ns->href);
            }
        for (xmlNode* item = root->children; item; item = item->next) {
            if (!IsFramework(item)) continue;
            const std::string name = Attribute(item, "name");
            // An item whose name prefix means something other than at the root, for example
            // because the item redeclares it, fails here; comparing optionals also catches a
            // prefix declared on the item but not on the root.
            EXPECT_EQ(PrefixUri(ticket.Document(), item, name), PrefixUri(ticket.Document(), root, name)) << name;
            const std::string local = name.substr(name.find(':') + 1);
            // Scopes are compared as numbers, page below document below job: at page scope no
            // local name may start with "Job" or "Document", and at document scope none may start
            // with "Job".
            if (scope < kPTJobScope) {
                EXPECT_NE(local.rfind("Job", 0), 0u) << name;
            }
            if (scope < kPTDocumentScope) {
                EXPECT_NE(local.rfind("Document", 0), 0u) << name;
            }
        }
        // Fed back as a base with no delta, the result must merge without conflict and keep the
        // same items in the same order.
        const MergeOutcome again = Merge(bytes, std::nullopt, scope);
        EXPECT_EQ(again.hr, S_PT_NO_CONFLICT) << again.message;
        EXPECT_EQ(ParsedTicket(again.result).Items(), ticket.Items());
    }

    HPTPROVIDER provider = nullptr;
};

// One merge of test files, with what its result must and must not hold.
struct FileMergeCase {
    const char* base;
    const char* delta;  // null: no delta
    EPrintTicketScope scope;
    std::vector<std::string> expected;  // items the result holds, in this order among the others
    std::vector<std::string> absent;    // "Kind name" of items it must not hold
};

TEST_F(PrintTicketProviderTest, MergesRealTicketsByNameForTheScope)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    // Each case names a base file, an optional delta file and a scope; the absent lists are
    // matched by name only, so an item of that name is forbidden whatever its option.
    const FileMergeCase cases[] = {
        // A page ticket over a job ticket: the page's media size, the job's page settings, no job
        // features.
        {"job_duplex_onesided_minimal.xml", "page_a4rotated_inputbin.xml", kPTPageScope,
         {"Feature psk:PageOutputColor=psk:Color", "Feature psk:PageMediaSize=psk:ISOA4Rotated", "Feature psk:PageInputBin=psk:AutoSelect"},
         {"Feature psk:JobDuplexAllDocumentsContiguously"}},
        {"job_duplex_longedge_outputbin_grayscale.xml", "page_a4rotated_inputbin.xml", kPTPageScope,
         {"Feature psk:PageOrientation=psk:Landscape", "Feature psk:PageOutputColor=psk:Grayscale",
          "Feature psk:PageMediaSize=psk:ISOA4Rotated", "Feature psk:PageInputBin=psk:AutoSelect"},
         {"Feature psk:JobInputBin", "Feature psk:JobOutputBin", "Feature psk:JobDuplexAllDocumentsContiguously"}},
        // For job scope the job's features stay, and narrower ones too.
        {"job_duplex_longedge_outputbin_grayscale.xml", "page_a4rotated_inputbin.xml", kPTJobScope,
         {"Feature psk:JobInputBin=psk:Manual", "Feature psk:JobOutputBin", "Feature psk:PageOrientation=psk:Landscape",
          "Feature psk:JobDuplexAllDocumentsContiguously=psk:TwoSidedLongEdge", "Feature psk:PageOutputColor=psk:Grayscale",
          "Feature psk:PageMediaSize=psk:ISOA4Rotated"},
         {}},
        // Document scope: document and page items stay, the delta's page colour replaces the base's
        // in its place; private keywords follow the naming rule too.
        {"job_documentduplex_borderless.xml", "job_duplex_onesided_minimal.xml", kPTDocumentScope,
         {"ParameterInit {http://schemas.microsoft.com/windows/printing/oemdriverpt/Passthrough_XPS_6_1_7601_17514_}PageDevmodeSnapshot",
          "Feature psk:PageMediaSize=psk:ISOA4", "Feature psk:PageBorderless=psk:Borderless",
          "Feature psk:DocumentDuplex=psk:OneSided", "Feature psk:PageOutputColor=psk:Color"},
         {"ParameterInit psk:JobCopiesAllDocuments", "Feature psk:JobInputBin", "Feature psk:JobDuplexAllDocumentsContiguously"}},
        {"job_a4_copies_collate_devmode.xml", "page_custommediasize_paramref.xml", kPTPageScope,
         {"ParameterInit xpsdw:PageDevmodeSnapshot", "Feature psk:PageMediaSize=psk:CustomMediaSize",
          "Feature psk:PageOrientation=psk:Portrait", "ParameterInit psk:PageMediaSizeMediaSizeWidth",
          "ParameterInit psk:PageMediaSizeMediaSizeHeight", "Feature psk:PageInputBin=psk:AutoSelect"},
         {"Feature xpsdw:JobInterleaving", "Feature xpsdw:JobImageType", "Feature psk:DocumentCollate",
          "ParameterInit psk:JobCopiesAllDocuments"}},
        // A base with a byte order mark and indentation.
        {"job_letter_copies_indented_bom.xml", "page_a4_portrait_devmode.xml", kPTDocumentScope,
         {"ParameterInit xpsdw:PageDevmodeSnapshot", "Feature psk:PageMediaSize=psk:ISOA4", "Feature psk:DocumentCollate=psk:Uncollated",
          "Feature psk:PageResolution=xpsdw:Option1"},
         {"Feature psk:JobInputBin", "Feature xpsdw:JobInterleaving"}},
        // No delta: the base restricted to the scope.
        {"job_duplex_longedge_outputbin_grayscale.xml", nullptr, kPTPageScope,
         {"Feature psk:PageOrientation=psk:Landscape", "Feature psk:PageOutputColor=psk:Grayscale"},
         {"Feature psk:JobInputBin", "Feature psk:JobOutputBin"}},
        // An empty delta changes nothing.
        {"job_documentduplex_borderless.xml", "empty_printticket.xml", kPTJobScope,
         {"ParameterInit psk:JobCopiesAllDocuments", "Feature psk:JobInputBin=psk:AutoSelect", "Feature psk:DocumentDuplex=psk:OneSided"},
         {}},
        // Version "1.0" is version 1; the base's foreign content stays.
        {"document_pt_foreign_metadata.xml", "page_a4rotated_inputbin.xml", kPTDocumentScope,
         {"Feature psk:PageMediaSize=psk:ISOA4Rotated"},
         {}},
    };
    for (const FileMergeCase& test : cases) {
        // The trace names both files and the scope's number, so a failure points at its case.
        SCOPED_TRACE(std::string(test.base) + " + " + (test.delta ? test.delta : "no delta") + " for scope " + std::to_string(test.scope));
        const MergeOutcome outcome =
            Merge(TestTicket(test.base), test.delta ? std::optional(TestTicket(test.delta)) : std::nullopt, test.scope);
        ASSERT_EQ(outcome.hr, S_PT_NO_CONFLICT) << outcome.message;
        EXPECT_EQ(outcome.message, "<null>");
        const std::vector<std::string> items = ParsedTicket(outcome.result).Items();
        // Each wanted item is searched from where the previous one was found, so expected items
        // must appear in the listed order, though other items may stand between them.
        auto next = items.begin();
        for (const std::string& wanted : test.expected) {
            next = std::find(next, items.end(), wanted);
            ASSERT_NE(next, items.end()) << "missing or out of order: " << wanted << "\n" << outcome.result;
        }
        for (const std::string& unwanted : test.absent) EXPECT_FALSE(HasItemNamed(items, unwanted)) << unwanted;
        ExpectSoundTicket(outcome.result, test.scope);
    }
}

TEST_F(PrintTicketProviderTest, KeepsTheBaseTicketsForeignContentAndLayout)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    // The merge must keep the base's foreign metadata element with its CDATA content exactly as
    // written.
    const MergeOutcome outcome =
        Merge(TestTicket("document_pt_foreign_metadata.xml"), TestTicket("page_a4rotated_inputbin.xml"), kPTDocumentScope);
    ASSERT_EQ(outcome.hr, S_PT_NO_CONFLICT) << outcome.message;
    EXPECT_NE(outcome.result.find("<binder:metadata><![CDATA[<?xml version=\"1.0\" encoding=\"utf-8\"?>"), std::string::npos)
        << outcome.result;
    // The result must begin with a UTF-8 XML declaration.
    EXPECT_EQ(outcome.result.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);

    // Removed items take their indentation with them; added ones are indented as the others.
    const MergeOutcome page =
        Merge(TestTicket("job_letter_copies_indented_bom.xml"), TestTicket("page_a4rotated_inputbin.xml"), kPTPageScope);
    ASSERT_EQ(page.hr, S_PT_NO_CONFLICT) << page.message;
    // No blank or whitespace-only line may be left where an item was removed; the added
    // PageInputBin must follow a closing Feature on a line indented like the others, and the last
    // item must close right before the root end tag.
    EXPECT_EQ(page.result.find("\n  \n"), std::string::npos) << page.result;
    EXPECT_EQ(page.result.find(">\n\n"), std::string::npos) << page.result;
    EXPECT_NE(page.result.find("</psf:Feature>\n  <psf:Feature name=\"psk:PageInputBin\">"), std::string::npos) << page.result;
    EXPECT_NE(page.result.find("</psf:Feature>\n</psf:PrintTicket>"), std::string::npos) << page.result;
}

// Tickets written with prefixes of their own.
const std::string kStandardBase = R"(<?xml version="1.0" encoding="UTF-8"?>
<psf:PrintTicket xmlns:psf=")" + kFramework + R"(" xmlns:psk=")" + kKeywords + R"(" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsd="http://www.w3.org/2001/XMLSchema" version="1">
  <psf:Feature name="psk:PageMediaSize"><psf:Option name="psk:ISOA4"/></psf:Feature>
  <psf:Feature name="psk:PageOrientation"><psf:Option name="psk:Portrait"/></psf:Feature>
</psf:PrintTicket>)";

// Other prefixes for the same namespaces, and "psk" bound to a private namespace.
const std::string kOtherPrefixesDelta = R"(<p1:PrintTicket xmlns:p1=")" + kFramework + R"(" xmlns:k1=")" + kKeywords +
                                        R"(" xmlns:psk=")" + kPrivate + R"(" xmlns:i="http://www.w3.org/2001/XMLSchema-instance" xmlns:s="http://www.w3.org/2001/XMLSchema" version="1">
  <p1:Feature name="k1:PageMediaSize"><p1:Option name="k1:ISOA3"><p1:ScoredProperty name="k1:MediaSizeWidth"><p1:Value i:type="s:integer">297000</p1:Value></p1:ScoredProperty></p1:Option></p1:Feature>
  <p1:Feature name="psk:PageStapleMode"><p1:Property name="p1:SelectionType"><p1:Value i:type="s:QName">k1:PickOne</p1:Value></p1:Property><p1:Option name="psk:Corner"/></p1:Feature>
</p1:PrintTicket>)";

// The framework as the default namespace, unprefixed keyword names through a default namespace
// on the item.
const std::string kDefaultNamespaceBase = R"(<PrintTicket xmlns=")" + kFramework + R"(" xmlns:kw=")" + kKeywords + R"(" version="1">
  <Feature name="kw:PageOrientation"><Option name="kw:Landscape"/></Feature>
  <Feature xmlns="urn:elsewhere" name="kw:NotAnItem"/>
</PrintTicket>)";
// Declares no keywords prefix at all: each item makes the keywords namespace its default, so its
// unprefixed name and option resolve to keywords, while Note resets the default to no namespace.
const std::string kDefaultNamespaceDelta = R"(<f:PrintTicket xmlns:f=")" + kFramework + R"(" version="1">
  <f:Feature xmlns=")" + kKeywords + R"(" name="PageOrientation"><f:Option name="Portrait"/></f:Feature>
  <f:ParameterInit xmlns=")" + kKeywords + R"(" name="PageMediaSizeMediaSizeWidth"><f:Value>100</f:Value><Note xmlns=""/></f:ParameterInit>
</f:PrintTicket>)";

TEST_F(PrintTicketProviderTest, ResolvesNamesWithEachTicketsOwnPrefixes)
{
    struct Case {
        const std::string* base;
        const std::string* delta;
        std::vector<std::string> expected;
    } const cases[] = {
        {&kStandardBase, &kOtherPrefixesDelta,
         {"Feature psk:PageMediaSize=psk:ISOA3", "Feature psk:PageOrientation=psk:Portrait", "Feature private:PageStapleMode=private:Corner"}},
        {&kOtherPrefixesDelta, &kStandardBase,
         {"Feature psk:PageMediaSize=psk:ISOA4", "Feature private:PageStapleMode=private:Corner", "Feature psk:PageOrientation=psk:Portrait"}},
        {&kDefaultNamespaceBase, &kDefaultNamespaceDelta,
         {"Feature psk:PageOrientation=psk:Portrait", "ParameterInit psk:PageMediaSizeMediaSizeWidth"}},
    };
    // First case: the delta's ISOA3 replaces ISOA4, orientation stays, and PageStapleMode, named
    // with the delta's "psk" that is bound to the private namespace, comes out as private.
    // Swapped, the base's order is kept and the standard ticket's ISOA4 comes out instead. Third
    // case: the delta's Portrait replaces Landscape and its ParameterInit is added.
    for (const Case& test : cases) {
        const MergeOutcome outcome = Merge(*test.base, *test.delta, kPTPageScope);
        ASSERT_EQ(outcome.hr, S_PT_NO_CONFLICT) << outcome.message;
        EXPECT_EQ(ParsedTicket(outcome.result).Items(), test.expected) << outcome.result;
        ExpectSoundTicket(outcome.result, kPTPageScope);
    }
}

TEST_F(PrintTicketProviderTest, CopiedItemsKeepTheMeaningOfTheirQualifiedValues)
{
    const MergeOutcome outcome = Merge(kStandardBase, kOtherPrefixesDelta, kPTPageScope);
    ASSERT_EQ(outcome.hr, S_PT_NO_CONFLICT) << outcome.message;
    const ParsedTicket ticket(outcome.result);

    // Names are written with the base's prefixes, as readers that take the prefix from the root
    // look for them; the private namespace got a prefix of its own since "psk" is taken.
    xmlNode* mediaSize = ticket.FindNamed("Feature", "psk:PageMediaSize");
    ASSERT_NE(mediaSize, nullptr) << outcome.result;
    EXPECT_EQ(Attribute(mediaSize, "name"), "psk:PageMediaSize");
    // The item element itself uses the base's "psf" prefix, not the delta's "p1".
    EXPECT_EQ(Text(mediaSize->ns->prefix), "psf");

    // The ScoredProperty was named "k1:MediaSizeWidth" in the delta and must still resolve to the
    // keywords namespace.
    xmlNode* width = ticket.FindNamed("ScoredProperty", "psk:MediaSizeWidth");
    ASSERT_NE(width, nullptr);
    xmlNode* widthValue = xmlFirstElementChild(width);
    ASSERT_NE(widthValue, nullptr);
    // The xsi:type value was "s:integer" in the delta; however it is written now, its prefix must
    // resolve at the Value element to the XML Schema namespace, shown as "xsd:integer".
    xmlChar* type = xmlGetNsProp(widthValue, BAD_CAST "type", BAD_CAST "http://www.w3.org/2001/XMLSchema-instance");
    EXPECT_EQ(Expanded(ticket.Document(), widthValue, Text(type)), "xsd:integer");
    xmlFree(type);

    // The Property name used the delta's framework prefix "p1", and its text "k1:PickOne" is a
    // QName too, so both must use prefixes that are in scope in the result.
    xmlNode* selection = ticket.FindNamed("Property", "psf:SelectionType");
    ASSERT_NE(selection, nullptr) << outcome.result;
    xmlNode* selectionValue = xmlFirstElementChild(selection);
    xmlChar* pickOne = xmlNodeGetContent(selectionValue);
    EXPECT_EQ(Expanded(ticket.Document(), selectionValue, Text(pickOne)), "psk:PickOne");
    xmlFree(pickOne);

    // Content without a namespace stays without one under a root with a default namespace.
    const MergeOutcome defaults = Merge(kDefaultNamespaceBase, kDefaultNamespaceDelta, kPTPageScope);
    ASSERT_EQ(defaults.hr, S_PT_NO_CONFLICT) << defaults.message;
    const ParsedTicket defaultsTicket(defaults.result);
    // This ParameterInit came from the delta, where its Note child undeclared the default
    // namespace with xmlns="".
    xmlNode* parameter = defaultsTicket.FindNamed("ParameterInit", "psk:PageMediaSizeMediaSizeWidth");
    ASSERT_NE(parameter, nullptr) << defaults.result;
    xmlNode* note = xmlLastElementChild(parameter);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(Text(note->name), "Note");
    // Note must still have no namespace, even where an enclosing element of the result declares a
    // default one.
    EXPECT_EQ(note->ns, nullptr) << defaults.result;
}

// One rejected merge: the HRESULT expected and a piece of text the message must contain.
struct BadTicketCase {
    const char* what;
    std::string base;
    std::optional<std::string> delta;
    HRESULT expected;
    const char* messagePart;
};

// Builds a root with psf and psk declared plus the given attributes, so cases differ only in
// version and content.
std::string WithRoot(const std::string& attributes, const std::string& content = "")
{
    return "<psf:PrintTicket xmlns:psf=\"" + kFramework + "\" xmlns:psk=\"" + kKeywords + "\" " + attributes + ">" + content +
           "</psf:PrintTicket>";
}

TEST_F(PrintTicketProviderTest, RejectsMalformedTicketsWithAMessage)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    const std::string good = TestTicket("job_duplex_onesided_minimal.xml");
    const std::string page = TestTicket("page_a4rotated_inputbin.xml");
    // The delta defines entities through one another and uses the last one in a name; it must be
    // refused for its document type declaration rather than expanded.
    const std::string laughs = R"(<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;"><!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;"><!ENTITY lol4 "&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;"><!ENTITY lol5 "&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;"><!ENTITY lol6 "&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;"><!ENTITY lol7 "&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;"><!ENTITY lol8 "&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;"><!ENTITY lol9 "&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;">]>)" +
                               WithRoot("version=\"1\"", "<psf:Feature name=\"psk:PageX&lol9;\"/>");
    // The base declares an external entity and uses it inside a Feature; like the case above, it
    // must be refused for its document type declaration.
    const std::string external = R"(<?xml version="1.0"?><!DOCTYPE t [<!ENTITY x SYSTEM "file:///etc/passwd">]>)" +
                                 WithRoot("version=\"1\"", "<psf:Feature name=\"psk:PageX\">&x;</psf:Feature>");
    const BadTicketCase cases[] = {
        {"truncated delta", good, page.substr(0, page.size() / 2), E_DELTA_PRINTTICKET_FORMAT, "The delta print ticket is not well-formed XML (line"},
        {"truncated base", good.substr(0, good.size() - 10), page, E_PRINTTICKET_FORMAT, "The base print ticket is not well-formed XML"},
        {"binary base", std::string("\xFF\xFE\x00\x01garbage", 11), std::nullopt, E_PRINTTICKET_FORMAT, "The base print ticket"},
        {"empty delta", good, "", E_DELTA_PRINTTICKET_FORMAT, "The delta print ticket is empty"},
        {"capabilities root", good, "<psf:PrintCapabilities xmlns:psf=\"" + kFramework + "\" version=\"1\"/>", E_DELTA_PRINTTICKET_FORMAT,
         "has the root element \"psf:PrintCapabilities\""},
        {"root of another namespace", "<PrintTicket xmlns=\"urn:other\" version=\"1\"/>", page, E_PRINTTICKET_FORMAT,
         "of the namespace urn:other"},
        {"version 2", WithRoot("version=\"2\""), page, E_PRINTTICKET_FORMAT, "has the version \"2\"; only version 1 is supported"},
        {"version 1.5", good, WithRoot("version=\"1.5\""), E_DELTA_PRINTTICKET_FORMAT, "only version 1 is supported"},
        {"no version", good, WithRoot(""), E_DELTA_PRINTTICKET_FORMAT, "has no version attribute"},
        {"entity expansion", good, laughs, E_DELTA_PRINTTICKET_FORMAT, "document type declaration"},
        {"external entity", external, page, E_PRINTTICKET_FORMAT, "document type declaration"},
        {"feature without a name", good, WithRoot("version=\"1\"", "<psf:Feature/>"), E_DELTA_PRINTTICKET_FORMAT,
         "The delta print ticket is not valid: the Feature element at line 1 has no name attribute"},
        {"undeclared name prefix", good, WithRoot("version=\"1\"", "<psf:ParameterInit name=\"nope:PageX\"/>"), E_DELTA_PRINTTICKET_FORMAT,
         "the ParameterInit element at line 1 has the name \"nope:PageX\""},
        {"feature named twice", WithRoot("version=\"1\"", "<psf:Feature name=\"psk:PageX\"/>\n<psf:Feature name=\"psk:PageX\"/>"), page,
         E_PRINTTICKET_FORMAT, "the Feature element at line 2 repeats the name \"psk:PageX\" of the Feature at line 1"},
        {"undeclared element prefix", good, WithRoot("version=\"1\"", "<q:Feature name=\"psk:PageX\"/>"), E_DELTA_PRINTTICKET_FORMAT,
         "does not use XML namespaces correctly"},
    };
    for (const BadTicketCase& test : cases) {
        SCOPED_TRACE(test.what);
        const MergeOutcome outcome = Merge(test.base, test.delta, kPTPageScope);
        // Every case must fail with its own code and message, and nothing may be written.
        EXPECT_EQ(outcome.hr, test.expected);
        EXPECT_NE(outcome.message.find(test.messagePart), std::string::npos) << outcome.message;
        EXPECT_EQ(outcome.result, "");  // nothing is written for a failed merge
    }
}

TEST_F(PrintTicketProviderTest, RefusesAnOversizedTicketRatherThanCuttingIt)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    // The comment alone is (4 << 20) + 1 = 4,194,305 bytes, so the delta exceeds 4 MiB; the merge
    // must fail with a size message rather than work on part of the ticket.
    std::string huge = WithRoot("version=\"1\"", "<!--" + std::string((size_t{4} << 20) + 1, 'x') + "-->");
    const MergeOutcome outcome = Merge(TestTicket("job_duplex_onesided_minimal.xml"), huge, kPTJobScope);
    EXPECT_EQ(outcome.hr, E_DELTA_PRINTTICKET_FORMAT);
    EXPECT_NE(outcome.message.find("The delta print ticket is larger than"), std::string::npos) << outcome.message;
}

// A stream whose reads or writes fail, as a broken part would.
class FailingStream final : public IStream {
public:
    // Every IStream method returns the failure code given here, and reads and writes report zero
    // bytes.
    explicit FailingStream(HRESULT failure) : failure(failure) {}
    // Refuses every interface, so the provider can use the object only through the IStream pointer
    // it was handed.
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts and no delete keep the stack objects below alive, whatever the provider does
    // with references.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT Read(void*, ULONG, ULONG* read) override
    {
        if (read) *read = 0;
        return failure;
    }
    HRESULT Write(const void*, ULONG, ULONG* written) override
    {
        if (written) *written = 0;
        return failure;
    }
    HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return failure; }
    HRESULT SetSize(ULARGE_INTEGER) override { return failure; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return failure; }
    HRESULT Commit(DWORD) override { return failure; }
    HRESULT Revert() override { return failure; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return failure; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return failure; }
    HRESULT Stat(STATSTG*, DWORD) override { return failure; }
    HRESULT Clone(IStream**) override { return failure; }

private:
    HRESULT failure;
};

TEST_F(PrintTicketProviderTest, ReportsStreamFailuresWithTheStreamsCode)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    FailingStream broken(STG_E_READFAULT);
    const std::string good = TestTicket("job_duplex_onesided_minimal.xml");
    CComPtr<IStream> result;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &result), S_OK);
    BSTR message = nullptr;
    // The delta's read fault must come back as the merge's own HRESULT, with a message naming the
    // delta and giving the code in hex.
    EXPECT_EQ(PTMergeAndValidatePrintTicket(provider, StreamOf(good), &broken, kPTPageScope, result, &message), STG_E_READFAULT);
    EXPECT_EQ(platform::text::ToUtf8(message), "The delta print ticket could not be read (0x8003001E)");
    SysFreeString(message);

    FailingStream full(STG_E_MEDIUMFULL);
    message = nullptr;
    // With no delta, only the result stream fails, on write; its code and a message naming the
    // merged ticket come back.
    EXPECT_EQ(PTMergeAndValidatePrintTicket(provider, StreamOf(good), nullptr, kPTPageScope, &full, &message), STG_E_MEDIUMFULL);
    EXPECT_EQ(platform::text::ToUtf8(message), "The merged print ticket could not be written (0x80030070)");
    SysFreeString(message);
}

TEST_F(PrintTicketProviderTest, ChecksArgumentsBeforeReading)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    const std::string good = TestTicket("job_duplex_onesided_minimal.xml");
    CComPtr<IStream> result;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &result), S_OK);
    // A handle that was valid and has since been closed, which must be refused like a null one.
    HPTPROVIDER closed = nullptr;
    ASSERT_EQ(PTOpenProvider(u"Other", 1, &closed), S_OK);
    ASSERT_EQ(PTCloseProvider(closed), S_OK);
    struct Case {
        HPTPROVIDER provider;
        bool base;
        bool result;
        int scope;
        HRESULT expected;
    } const cases[] = {
        {nullptr, true, true, kPTPageScope, E_HANDLE},
        {closed, true, true, kPTPageScope, E_HANDLE},
        {provider, false, true, kPTPageScope, E_POINTER},
        {provider, true, false, kPTPageScope, E_POINTER},
        {provider, true, true, 3, E_INVALIDARG},
        {provider, true, true, -1, E_INVALIDARG},
    };
    // Each case breaks one argument: a null or closed handle gives E_HANDLE, a missing base or
    // result stream E_POINTER, and a scope outside the enum, 3 or -1, E_INVALIDARG.
    for (const Case& test : cases) {
        // The message is preset to a live string to show that every argument failure sets it to
        // null; the test frees that string itself through the copy kept in stale.
        BSTR message = SysAllocString(u"stale");
        BSTR stale = message;
        EXPECT_EQ(PTMergeAndValidatePrintTicket(test.provider, test.base ? StreamOf(good) : nullptr, nullptr,
                                                static_cast<EPrintTicketScope>(test.scope), test.result ? static_cast<IStream*>(result) : nullptr, &message),
                  test.expected);
        EXPECT_EQ(message, nullptr);
        SysFreeString(stale);
    }
    // Without a message pointer a failure is still reported.
    EXPECT_EQ(PTMergeAndValidatePrintTicket(provider, StreamOf(good), StreamOf("<x"), kPTPageScope, result, nullptr),
              E_DELTA_PRINTTICKET_FORMAT);
}

TEST(PrintTicketProviderHandles, OpenAndCloseCheckTheirArguments)
{
    struct Case {
        const WCHAR* printer;
        DWORD version;
        HRESULT expected;
    } const cases[] = {
        {nullptr, 1, E_INVALIDARG},
        {u"", 1, E_INVALIDARG},
        {u"Printer", 0, E_INVALIDARG},
        {u"Printer", 2, E_INVALIDARG},
    };
    int notAProvider = 0;
    for (const Case& test : cases) {
        // The out-handle is preset to a non-null address to show that every rejected open clears
        // it.
        HPTPROVIDER provider = reinterpret_cast<HPTPROVIDER>(&notAProvider);
        EXPECT_EQ(PTOpenProvider(test.printer, test.version, &provider), test.expected);
        EXPECT_EQ(provider, nullptr);
    }
    // A null out-handle pointer is refused with E_POINTER.
    EXPECT_EQ(PTOpenProvider(u"Printer", 1, nullptr), E_POINTER);

    HPTPROVIDER first = nullptr;
    HPTPROVIDER second = nullptr;
    ASSERT_EQ(PTOpenProvider(u"Printer", 1, &first), S_OK);
    ASSERT_EQ(PTOpenProvider(u"Printer", 1, &second), S_OK);
    // Two opens for the same printer give distinct handles, and closing one leaves the other
    // valid.
    EXPECT_NE(first, second);
    EXPECT_EQ(PTCloseProvider(first), S_OK);
    EXPECT_EQ(PTCloseProvider(first), E_HANDLE);  // already closed
    EXPECT_EQ(PTCloseProvider(nullptr), E_HANDLE);
    // An address that PTOpenProvider never returned is refused rather than closed.
    EXPECT_EQ(PTCloseProvider(reinterpret_cast<HPTPROVIDER>(&notAProvider)), E_HANDLE);
    EXPECT_EQ(PTCloseProvider(second), S_OK);  // the other one was not disturbed
}

TEST(ThreadToken, IsSetAndRevertedPerThread)
{
    // The addresses of two local ints serve as distinct token values.
    int tokenA = 0;
    int tokenB = 0;
    // A null thread argument means the calling thread.
    ASSERT_TRUE(SetThreadToken(nullptr, &tokenA));
    EXPECT_EQ(platform::win32::CurrentThreadToken(), &tokenA);

    // seenByOther starts non-null so the check below shows that the new thread really read a null
    // token.
    HANDLE seenByOther = &tokenA;
    HANDLE otherAfterSet = nullptr;
    // A new thread starts with no token, and setting one there leaves this thread's token as it
    // was.
    std::thread other([&] {
        seenByOther = platform::win32::CurrentThreadToken();
        SetThreadToken(nullptr, &tokenB);
        otherAfterSet = platform::win32::CurrentThreadToken();
    });
    other.join();
    EXPECT_EQ(seenByOther, nullptr);
    EXPECT_EQ(otherAfterSet, &tokenB);
    EXPECT_EQ(platform::win32::CurrentThreadToken(), &tokenA);  // the other thread's token stayed there

    // Naming a thread is not supported; the token stays.
    HANDLE thread = reinterpret_cast<HANDLE>(1);
    // The last error is cleared first so ERROR_INVALID_PARAMETER is known to come from this call.
    SetLastError(0);
    EXPECT_FALSE(SetThreadToken(&thread, &tokenB));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(platform::win32::CurrentThreadToken(), &tokenA);

    // Setting a null token clears it, and RevertToSelf also clears a token set before it.
    ASSERT_TRUE(SetThreadToken(nullptr, nullptr));
    EXPECT_EQ(platform::win32::CurrentThreadToken(), nullptr);
    ASSERT_TRUE(SetThreadToken(nullptr, &tokenB));
    EXPECT_TRUE(RevertToSelf());
    EXPECT_EQ(platform::win32::CurrentThreadToken(), nullptr);
}

TEST(ThreadToken, ProviderCallsRecordTheCallersToken)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    int token = 0;
    ASSERT_TRUE(SetThreadToken(nullptr, &token));
    HPTPROVIDER provider = nullptr;
    ASSERT_EQ(PTOpenProvider(u"Printer", 1, &provider), S_OK);
    // The count is read before and compared after, since other tests in the process also merge.
    const unsigned mergesBefore = platform::printticket::MergeCount();
    CComPtr<IStream> result;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &result), S_OK);
    EXPECT_EQ(PTMergeAndValidatePrintTicket(provider, StreamOf(TestTicket("empty_printticket.xml")), nullptr, kPTJobScope, result, nullptr),
              S_PT_NO_CONFLICT);
    // The token is cleared before closing, so the tokens checked below come from the open and
    // merge calls made while it was set.
    ASSERT_TRUE(SetThreadToken(nullptr, nullptr));
    EXPECT_EQ(PTCloseProvider(provider), S_OK);

    EXPECT_EQ(platform::printticket::LastOpenToken(), &token);
    EXPECT_EQ(platform::printticket::LastMergeToken(), &token);
    EXPECT_GT(platform::printticket::MergeCount(), mergesBefore);
}

}  // namespace
