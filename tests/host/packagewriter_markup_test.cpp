// The package's own markup as the writer makes it: the document and page lists fitted to what
// was sent, references between parts, and the content types.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/package/opc/opcmarkup.h"
#include "host/package/opc/partreference.h"
#include "host/package/xps/referencelist.h"
#include "host/package/xps/packagewriter.h"
#include "platform/pipeline/jobbuilder.h"
#include "xpspipe_support.h"

namespace host::pipetest {
namespace {

using package::FitReferenceList;
using package::ReadReferenceList;
using package::ReferenceList;
using platform::pipeline::JobBuilder;
using platform::pipeline::Part;

std::vector<std::u16string> Names(std::initializer_list<const char16_t*> names) { return {names.begin(), names.end()}; }

// Each case resolves `reference` against the folder of `base` and expects the part name it
// reaches. An empty `resolved` means the reference names no part. Five ".." steps from
// /Documents/1/Pages/1.fpage climb past the root and still land on /a.png. "." segments drop out,
// and a fragment is cut off. An absolute URL, an empty reference and an empty segment all give no
// part.
TEST(PartReferenceTest, ResolvesReferencesAgainstThePartThatMakesThem)
{
    const struct {
        const char16_t* base;
        const char16_t* reference;
        const char16_t* resolved;
    } cases[] = {
        {u"/Documents/1/FixedDocument.fdoc", u"Pages/1.fpage", u"/Documents/1/Pages/1.fpage"},
        {u"/Documents/1/Pages/1.fpage", u"../../../Resources/a.png", u"/Resources/a.png"},
        {u"/Documents/1/Pages/1.fpage", u"../../../../../a.png", u"/a.png"},
        {u"/Documents/1/Pages/1.fpage", u"./x/./y.png", u"/Documents/1/Pages/x/y.png"},
        {u"/Documents/1/Pages/1.fpage", u"/Resources/a.png#frag", u"/Resources/a.png"},
        {u"/", u"FixedDocumentSequence.fdseq", u"/FixedDocumentSequence.fdseq"},
        // An empty segment is in no part name: the reference names no part, as the reader reads it.
        {u"/FixedDocumentSequence.fdseq", u"Documents//1/FixedDocument.fdoc", u""},
        {u"/a.fpage", u"http://example.com/a.png", u""},
        {u"/a.fpage", u"", u""},
    };
    // On failure, the base and reference are printed in UTF-8 side by side, so the failing case
    // can be found among the rows.
    for (const auto& test : cases) {
        EXPECT_EQ(package::ResolvePartReference(test.base, test.reference), test.resolved)
            << platform::text::ToUtf8(test.base) << " + " << platform::text::ToUtf8(test.reference);
    }
}

// RelationshipsPartName puts a "_rels" folder beside the part and adds ".rels" to its last
// segment. The root "/" has an empty last segment, so it gets "/_rels/.rels". ReferenceFrom writes
// the target relative to the base's folder when it lies below it, and absolute otherwise.
TEST(PartReferenceTest, NamesTheRelationshipsPartOfAPart)
{
    EXPECT_EQ(package::RelationshipsPartName(u"/Documents/1/Pages/1.fpage"), u"/Documents/1/Pages/_rels/1.fpage.rels");
    EXPECT_EQ(package::RelationshipsPartName(u"/FixedDocumentSequence.fdseq"), u"/_rels/FixedDocumentSequence.fdseq.rels");
    EXPECT_EQ(package::RelationshipsPartName(u"/"), u"/_rels/.rels");
    // The base's folder is /Documents/1/ and the target lies below it, so only "Pages/3.fpage"
    // remains.
    EXPECT_EQ(package::ReferenceFrom(u"/Documents/1/FixedDocument.fdoc", u"/Documents/1/Pages/3.fpage"), u"Pages/3.fpage");
    // /custom_page_1.xaml is not under /Documents/1/, so it stays an absolute reference.
    EXPECT_EQ(package::ReferenceFrom(u"/Documents/1/FixedDocument.fdoc", u"/custom_page_1.xaml"), u"/custom_page_1.xaml");
    // A reference is written as it is read back.
    for (const char16_t* target : {u"/Documents/1/Pages/3.fpage", u"/Documents/1/a:b.fpage", u"/Documents/1/Pages/a:b.fpage", u"/a.fpage"}) {
        // Round trip: whatever form ReferenceFrom picks must resolve back to the same name. The
        // colon names matter here, because a relative reference whose first segment holds a colon
        // would read as a URI scheme.
        EXPECT_EQ(package::ResolvePartReference(u"/Documents/1/FixedDocument.fdoc", package::ReferenceFrom(u"/Documents/1/FixedDocument.fdoc", target)), target)
            << platform::text::ToUtf8(target);
    }
}

// Three entries that differ on purpose. Page 1 is relative with sizes, page 2 is absolute with
// sizes and link-target content, and page 3 has no attributes but Source. Later tests check that
// each entry's attributes and content travel with its page.
const std::string kDocument =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\">\n"
    "  <PageContent Source=\"Pages/1.fpage\" Width=\"816\" Height=\"1056\"/>\n"
    "  <PageContent Source=\"/Documents/1/Pages/2.fpage\" Width=\"1056\" Height=\"816\">"
    "<PageContent.LinkTargets><LinkTarget Name=\"Two\"/></PageContent.LinkTargets></PageContent>\n"
    "  <PageContent Source=\"Pages/3.fpage\"/>\n"
    "</FixedDocument>\n";
// The base that the relative Sources in kDocument resolve against. For example, "Pages/1.fpage"
// becomes /Documents/1/Pages/1.fpage.
constexpr const char16_t* kDocumentName = u"/Documents/1/FixedDocument.fdoc";

// A sent list equal to kDocument's pages in order, differing only in ASCII case, needs no rewrite,
// so the result is S_FALSE rather than S_OK.
TEST(ReferenceListTest, LeavesAListThatMatchesWhatWasSentAsItIs)
{
    std::string rewritten, error;
    // Names compare without regard to ASCII case.
    EXPECT_EQ(FitReferenceList(kDocument, kDocumentName, ReferenceList::Pages,
                               Names({u"/Documents/1/Pages/1.fpage", u"/documents/1/PAGES/2.fpage", u"/Documents/1/Pages/3.fpage"}),
                               rewritten, error),
              S_FALSE)
        << error;
    // Nothing is written when the list already fits, so the caller keeps the original bytes.
    EXPECT_TRUE(rewritten.empty());
}

// Each case fits kDocument to a sent list, reads the result back to check its names, then checks
// how each Source is written.
TEST(ReferenceListTest, RewritesTheListToThePagesSentKeepingWhatEntriesSaid)
{
    const struct {
        const char* what;
        std::vector<std::u16string> sent;
        // Entries that came from the input keep their written form, relative or absolute.
        // /Pad_page_1.xaml lies outside the document's folder, so it is written absolute. In "a
        // page twice", only the first page-2 entry keeps the input's absolute form; the second is
        // new and written relative.
        std::vector<std::string> expectedSources;
    } cases[] = {
        {"reversed", Names({u"/Documents/1/Pages/3.fpage", u"/Documents/1/Pages/2.fpage", u"/Documents/1/Pages/1.fpage"}),
         {"Pages/3.fpage", "/Documents/1/Pages/2.fpage", "Pages/1.fpage"}},
        {"a page dropped", Names({u"/Documents/1/Pages/1.fpage", u"/Documents/1/Pages/3.fpage"}), {"Pages/1.fpage", "Pages/3.fpage"}},
        {"pages added", Names({u"/Documents/1/Pages/1.fpage", u"/Pad_page_1.xaml", u"/Documents/1/Pages/2.fpage", u"/Documents/1/Pages/3.fpage", u"/Documents/1/Pages/4.fpage"}),
         {"Pages/1.fpage", "/Pad_page_1.xaml", "/Documents/1/Pages/2.fpage", "Pages/3.fpage", "Pages/4.fpage"}},
        {"a page twice", Names({u"/Documents/1/Pages/2.fpage", u"/Documents/1/Pages/2.fpage"}),
         {"/Documents/1/Pages/2.fpage", "Pages/2.fpage"}},
        {"nothing", {}, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        std::string rewritten, error;
        ASSERT_EQ(FitReferenceList(kDocument, kDocumentName, ReferenceList::Pages, test.sent, rewritten, error), S_OK) << error;
        std::vector<std::u16string> listed;
        ASSERT_EQ(ReadReferenceList(rewritten, kDocumentName, ReferenceList::Pages, listed, error), S_OK) << error << rewritten;
        EXPECT_EQ(listed, test.sent) << rewritten;
        // `at` carries on from the previous match, so the sources must appear in the listed order,
        // not just somewhere.
        std::size_t at = 0;
        for (const std::string& source : test.expectedSources) {
            at = rewritten.find("Source=\"" + source + "\"", at);
            EXPECT_NE(at, std::string::npos) << source << " in " << rewritten;
        }
        // What the input said about page 2 goes with the first entry for page 2.
        if (std::count(test.sent.begin(), test.sent.end(), u"/Documents/1/Pages/2.fpage") > 0) {
            // The Width, Height and LinkTargets of kDocument's page-2 entry must still sit on the
            // entry with its original absolute Source.
            EXPECT_NE(rewritten.find("Source=\"/Documents/1/Pages/2.fpage\" Width=\"1056\" Height=\"816\"><PageContent.LinkTargets>"),
                      std::string::npos)
                << rewritten;
        }
        // The root keeps its namespace through the rewrite.
        EXPECT_NE(rewritten.find("xmlns=\"http://schemas.microsoft.com/xps/2005/06\""), std::string::npos);
    }
}

// A Documents list is fitted the same way as a page list. The added document is written relative
// to the sequence at the package root, and the OpenXPS namespace of the input stays as given.
TEST(ReferenceListTest, RewritesTheDocumentListOfASequence)
{
    const std::string sequence =
        "<FixedDocumentSequence xmlns=\"http://schemas.openxps.org/oxps/v1.0\">"
        "<DocumentReference Source=\"Documents/1/FixedDocument.fdoc\"/></FixedDocumentSequence>";
    std::string rewritten, error;
    std::vector<std::u16string> sent = Names({u"/Documents/1/FixedDocument.fdoc", u"/Documents/2/FixedDocument.fdoc"});
    ASSERT_EQ(FitReferenceList(sequence, u"/FixedDocumentSequence.fdseq", ReferenceList::Documents, sent, rewritten, error), S_OK);
    std::vector<std::u16string> listed;
    ASSERT_EQ(ReadReferenceList(rewritten, u"/FixedDocumentSequence.fdseq", ReferenceList::Documents, listed, error), S_OK);
    EXPECT_EQ(listed, sent);
    EXPECT_NE(rewritten.find("<DocumentReference Source=\"Documents/2/FixedDocument.fdoc\"/>"), std::string::npos) << rewritten;
    EXPECT_NE(rewritten.find("xmlns=\"http://schemas.openxps.org/oxps/v1.0\""), std::string::npos) << rewritten;
}

// The fitted list is written entry by entry, not built into the document, and comes out as the
// document with its entries put in serialises: the spacing (which joins adjacent text), prefixes,
// escapes, characters outside ASCII, the markup's own encoding, text and comments around the list.
const std::string kXpsNs = "http://schemas.microsoft.com/xps/2005/06";
// The markup is UTF-16 with a byte-order mark, laid out byte by byte in the host's order, two
// bytes per unit. Its é is later expected as UTF-8 bytes in the output.
const std::string kUtf16Doc = [] {
    std::u16string text = u"\xFEFF<?xml version=\"1.0\" encoding=\"utf-16\"?><FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\">\r\n\t"
                          u"<PageContent Source=\"Pages/\x00E9t\x00E9.fpage\" Width=\"1\"/>\r\n\t<PageContent Source=\"Pages/2.fpage\"/>\r\n</FixedDocument>";
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}();
// Each case gives the exact output. Every expected string starts with an XML declaration naming
// UTF-8, whatever the input's encoding; a standalone attribute stays. Every expected string also
// ends with a newline. The fitted entries take the place of the first entry, and text, comments
// and processing instructions that sat among the entries follow the list.
const struct {
    const char* what;
    std::string markup;
    std::vector<std::u16string> sent;
    const char* expected;  // as the list built into the document serialises
} kFitCases[] = {
    {"reversed, an entry with content", kDocument,
     Names({u"/Documents/1/Pages/3.fpage", u"/Documents/1/Pages/2.fpage", u"/Documents/1/Pages/1.fpage"}),
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\">\n"
     "  \n"
     "<PageContent Source=\"Pages/3.fpage\"/>\n"
     "  <PageContent Source=\"/Documents/1/Pages/2.fpage\" Width=\"1056\" Height=\"816\"><PageContent.LinkTargets><LinkTarget Name=\"Two\"/></PageContent.LinkTargets></PageContent>\n"
     "  <PageContent Source=\"Pages/1.fpage\" Width=\"816\" Height=\"1056\"/></FixedDocument>\n"},
    {"tiles in place of pages", kDocument,
     Names({u"/custom_page_1_0.xaml", u"/custom_page_1_1.xaml", u"/Documents/1/Pages/2.fpage", u"/custom_page_1_2.xaml"}),
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\">\n"
     "  \n"
     "<PageContent Source=\"/custom_page_1_0.xaml\"/>\n"
     "  <PageContent Source=\"/custom_page_1_1.xaml\"/>\n"
     "  <PageContent Source=\"/Documents/1/Pages/2.fpage\" Width=\"1056\" Height=\"816\"><PageContent.LinkTargets><LinkTarget Name=\"Two\"/></PageContent.LinkTargets></PageContent>\n"
     "  <PageContent Source=\"/custom_page_1_2.xaml\"/></FixedDocument>\n"},
    {"everything dropped", kDocument, {},
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\">\n"
     "</FixedDocument>\n"},
    {"a prefix, no spacing, a comment and a processing instruction among the entries",
     "<x:FixedDocument xmlns:x=\"" + kXpsNs + "\" xmlns:y=\"urn:y\" y:note=\"a &amp; b\"><!-- list --><x:PageContent Source=\"1.fpage\"/>"
     "<?keep it?><x:PageContent Source=\"2.fpage\" y:w=\"&#9;&#10;&#13;&lt;&quot;\"><x:PageContent.LinkTargets/></x:PageContent>"
     "<!-- end --></x:FixedDocument>",
     Names({u"/Documents/1/2.fpage", u"/Documents/1/3.fpage", u"/Documents/1/1.fpage", u"/Documents/1/1.fpage"}),
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<x:FixedDocument xmlns:x=\"http://schemas.microsoft.com/xps/2005/06\" xmlns:y=\"urn:y\" y:note=\"a &amp; b\"><!-- list --><x:PageContent Source=\"2.fpage\" y:w=\"&#9;&#10;&#13;&lt;&quot;\"><x:PageContent.LinkTargets/></x:PageContent><x:PageContent Source=\"3.fpage\"/><x:PageContent Source=\"1.fpage\"/><x:PageContent Source=\"1.fpage\"/><?keep it?><!-- end --></x:FixedDocument>\n"},
    {"names outside ASCII, escaped characters and an entry declaring its own namespace",
     "<?xml version=\"1.0\" standalone=\"yes\"?>\n<FixedDocument xmlns=\"" + kXpsNs + "\">\r\n"
     "  <PageContent xmlns:z=\"urn:z\" z:t=\"\xC3\xA9&#x10000;\" Source=\"Pages/%C3%A9.fpage\"/>\r\n"
     "  <PageContent Source=\"Pages/\xE2\x82\xAC.fpage\"><![CDATA[<kept>]]></PageContent>\r\n</FixedDocument>",
     Names({u"/Documents/1/Pages/\x20AC.fpage", u"/Documents/1/Pages/%C3%A9.fpage", u"/Documents/1/Pages/a&b'\x00FC.fpage",
            u"/Documents/1/Pages/\xD83D\xDE00.fpage"}),
     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
     "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\">\n"
     "  \n"
     "<PageContent Source=\"Pages/\xE2\x82\xAC.fpage\"><![CDATA[<kept>]]></PageContent>\n"
     "  <PageContent xmlns:z=\"urn:z\" z:t=\"\xC3\xA9\xF0\x90\x80\x80\" Source=\"Pages/%C3%A9.fpage\"/>\n"
     "  <PageContent Source=\"Pages/a&amp;b'\xC3\xBC.fpage\"/>\n"
     "  <PageContent Source=\"Pages/\xF0\x9F\x98\x80.fpage\"/></FixedDocument>\n"},
    {"text between the entries", "<FixedDocument xmlns=\"" + kXpsNs + "\">one <PageContent Source=\"a.fpage\"/> two\n  <PageContent Source=\"b.fpage\"/>three</FixedDocument>",
     Names({u"/Documents/1/b.fpage", u"/Documents/1/c.fpage"}),
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\">one <PageContent Source=\"b.fpage\"/><PageContent Source=\"c.fpage\"/> two\n"
     "  three</FixedDocument>\n"},
    {"an empty list", "<FixedDocument xmlns=\"" + kXpsNs + "\"/>", Names({u"/Documents/1/a.fpage", u"/b.fpage"}),
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\"><PageContent Source=\"a.fpage\"/><PageContent Source=\"/b.fpage\"/></FixedDocument>\n"},
    {"an empty list left empty", "<FixedDocument xmlns=\"" + kXpsNs + "\"><PageContent Source=\"a.fpage\"/></FixedDocument>", {},
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\"/>\n"},
    {"an empty list with an end tag", "<FixedDocument xmlns=\"" + kXpsNs + "\">\n</FixedDocument>\n<!-- after -->", Names({u"/Documents/1/a.fpage"}),
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\">\n"
     "<PageContent Source=\"a.fpage\"/></FixedDocument>\n"
     "<!-- after -->\n"},
    {"markup in UTF-16", kUtf16Doc, Names({u"/Documents/1/Pages/2.fpage", u"/Documents/1/Pages/\x00E9t\x00E9.fpage", u"/Documents/1/Pages/3.fpage"}),
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\">\n"
     "\t\n"
     "<PageContent Source=\"Pages/2.fpage\"/>\n"
     "\t<PageContent Source=\"Pages/\xC3\xA9t\xC3\xA9.fpage\" Width=\"1\"/>\n"
     "\t<PageContent Source=\"Pages/3.fpage\"/></FixedDocument>\n"},
    {"texts after the list", "<FixedDocument xmlns=\"" + kXpsNs + "\">\n  <PageContent Source=\"a.fpage\"/>x<PageContent Source=\"b.fpage\"/>y</FixedDocument>",
     Names({u"/Documents/1/a.fpage", u"/Documents/1/c.fpage", u"/Documents/1/b.fpage"}),
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\">\n"
     "  x<PageContent Source=\"a.fpage\"/>\n"
     "  <PageContent Source=\"c.fpage\"/>\n"
     "  <PageContent Source=\"b.fpage\"/>y</FixedDocument>\n"},
    {"a comment before the list, text after it", "<FixedDocument xmlns=\"" + kXpsNs + "\"><!--c-->\n  <PageContent Source=\"a.fpage\"/>tail</FixedDocument>",
     Names({u"/Documents/1/b.fpage", u"/Documents/1/a.fpage"}),
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\"><!--c-->\n"
     "  <PageContent Source=\"b.fpage\"/>\n"
     "  <PageContent Source=\"a.fpage\"/>tail</FixedDocument>\n"},
    {"text before the list", "<FixedDocument xmlns=\"" + kXpsNs + "\">head\n <PageContent Source=\"a.fpage\"/>\n <PageContent Source=\"b.fpage\"/>\n</FixedDocument>",
     Names({u"/Documents/1/b.fpage", u"/Documents/1/z.fpage", u"/Documents/1/a.fpage"}),
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\">head\n"
     " <PageContent Source=\"b.fpage\"/><PageContent Source=\"z.fpage\"/><PageContent Source=\"a.fpage\"/>\n"
     "</FixedDocument>\n"},
    {"a marker-like comment", "<FixedDocument xmlns=\"" + kXpsNs + "\"><!--fitted-list-0--><PageContent Source=\"a.fpage\"/><![CDATA[<!--fitted-list-0-->]]></FixedDocument>",
     Names({u"/Documents/1/b.fpage", u"/Documents/1/a.fpage"}),
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\"><!--fitted-list-0--><PageContent Source=\"b.fpage\"/><PageContent Source=\"a.fpage\"/><![CDATA[<!--fitted-list-0-->]]></FixedDocument>\n"},
};

TEST(ReferenceListTest, WritesTheFittedListAsTheDocumentSerialisesIt)
{
    // All cases use kDocumentName as the base, so relative Sources resolve under /Documents/1/.
    for (const auto& test : kFitCases) {
        SCOPED_TRACE(test.what);
        std::string rewritten, error;
        ASSERT_EQ(FitReferenceList(test.markup, kDocumentName, ReferenceList::Pages, test.sent, rewritten, error), S_OK) << error;
        EXPECT_EQ(rewritten, test.expected);
    }
    // Names are asked for as they are written; a name that cannot be given is the answer.
    std::string rewritten, error;
    // Indices 0 and 1 succeed; index 2 fills in a name but returns E_OUTOFMEMORY.
    auto nameAt = [](std::size_t index, std::u16string& name) {
        name = u"/custom_page_" + platform::text::FromUtf8(std::to_string(index)) + u".xaml";
        return index < 2 ? S_OK : E_OUTOFMEMORY;
    };
    // With a count of 3, the third request fails. The fit must return that failure rather than
    // S_OK or a failure of its own.
    EXPECT_EQ(FitReferenceList(kDocument, kDocumentName, ReferenceList::Pages, 3, nameAt, rewritten, error), E_OUTOFMEMORY);
}

// The job commit fits the page list of a long job: the work grows with the pages, not with pages
// read times pages sent (counted, not timed).
TEST(ReferenceListTest, FitsALongPageListWithWorkInProportionToItsLength)
{
    // Two sizes, a hundred times apart, so the work counts can be compared against the length at
    // both scales.
    const struct {
        const char* what;
        std::size_t pages;
    } cases[] = {{"a thousand pages", 1000}, {"a hundred thousand pages", 100000}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        std::string markup = "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\">\n";
        // One line per page, each Source relative, in the markup's own case ("Pages/<i>.fpage").
        for (std::size_t i = 1; i <= test.pages; ++i) markup += "  <PageContent Source=\"Pages/" + std::to_string(i) + ".fpage\"/>\n";
        markup += "</FixedDocument>\n";
        // Reversed, the second page sent twice, the first dropped, a pad page at the end; names in
        // another case than the markup's.
        std::vector<std::u16string> sent;
        // The loop stops at 2, so the unsigned `i` never wraps below zero. For 1000 pages, `sent`
        // holds 999 reversed names, then page 2 again and the pad page: 1001 names.
        for (std::size_t i = test.pages; i >= 2; --i) {
            // The lower-case "documents" and upper-case "PAGES" make matching depend on ASCII case
            // folding.
            sent.push_back(u"/documents/1/PAGES/" + platform::text::FromUtf8(std::to_string(i)) + u".fpage");
        }
        sent.push_back(u"/Documents/1/Pages/2.fpage");
        sent.push_back(u"/Pad_page_1.xaml");
        std::string rewritten, error;
        package::ReferenceListWork work;
        ASSERT_EQ(FitReferenceList(markup, kDocumentName, ReferenceList::Pages, sent, rewritten, error, &work), S_OK) << error;
        // One key is made for each name read and each name sent. For 1000 pages that is 1000 +
        // 1001 = 2001 keys and at most 6003 comparisons, far below the roughly 1000 × 1001 that
        // pairwise matching would take.
        const std::size_t length = test.pages + sent.size();
        EXPECT_EQ(work.keysMade, length);
        EXPECT_LE(work.keyComparisons, 3 * length);

        std::vector<std::u16string> listed;
        ASSERT_EQ(ReadReferenceList(rewritten, kDocumentName, ReferenceList::Pages, listed, error), S_OK) << error;
        ASSERT_EQ(listed.size(), sent.size());
        // The kept entry is the markup's, so the name read back has the markup's case even though
        // it was sent in another case.
        EXPECT_EQ(listed.front(), u"/Documents/1/Pages/" + platform::text::FromUtf8(std::to_string(test.pages)) + u".fpage");
        // Page 2 appears last in the reversed run and again as the appended copy, just before the
        // pad page.
        EXPECT_EQ(listed[listed.size() - 3], u"/Documents/1/Pages/2.fpage");
        EXPECT_EQ(listed[listed.size() - 2], u"/Documents/1/Pages/2.fpage");
        EXPECT_EQ(listed.back(), u"/Pad_page_1.xaml");
        // The entry the markup had for page 2 goes to its first occurrence; the second is new.
        EXPECT_NE(rewritten.find("<PageContent Source=\"Pages/2.fpage\"/>\n  <PageContent Source=\"Pages/2.fpage\"/>"), std::string::npos);
    }
}

// A list much longer than the pieces it is parsed in, with comments and text among its entries and
// entries with content: each kept entry comes out as the document serialises it, the whitespace
// before each entry goes, and what is not an entry stays, after the list.
TEST(ReferenceListTest, FitsALongListWithCommentsAndTextAmongItsEntries)
{
    // Far longer than one parse piece, so comments, text and entries with content fall across
    // piece boundaries.
    constexpr std::size_t kPages = 20000;
    // Every third page gets content (a Width and a LinkTarget named after it); the rest are
    // self-closing. This checks that content is carried along with its entry.
    auto entry = [](std::size_t i) {
        const std::string source = "<PageContent Source=\"Pages/" + std::to_string(i) + ".fpage\"";
        if (i % 3 != 0) return source + "/>";
        return source + " Width=\"816\"><PageContent.LinkTargets><LinkTarget Name=\"p" + std::to_string(i) +
               "\"/></PageContent.LinkTargets></PageContent>";
    };
    const std::string start = "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\"><!--head-->";
    std::string markup = start, rest;
    for (std::size_t i = 1; i <= kPages; ++i) {
        // A comment before every 97th entry. It is expected in `rest`, after the list, with the
        // whitespace before it.
        if (i % 97 == 0) {
            markup += "\n  <!--note " + std::to_string(i) + "-->";
            rest += "\n  <!--note " + std::to_string(i) + "-->";
        }
        // A text before every 89th entry. Page 8633 is a multiple of both 97 and 89, so it gets
        // the comment first and then the text, in that order in both `markup` and `rest`.
        if (i % 89 == 0) {
            // Not whitespace: the text before the entry stays, its line break with it.
            markup += "text&amp;" + std::to_string(i);
            rest += "text&amp;" + std::to_string(i) + "\n  ";
        }
        markup += "\n  " + entry(i);
    }
    // The last line break before the end tag is not before any entry, so it survives into `rest`.
    markup += "\n</FixedDocument>";
    rest += "\n";
    // Reversed, the first page dropped, a new page last.
    std::vector<std::u16string> sent;
    std::string list;
    // The expected list is every page from 20000 down to 2 in sent order, each after "\n  ". Page
    // 1 is dropped.
    for (std::size_t i = kPages; i >= 2; --i) {
        sent.push_back(u"/Documents/1/Pages/" + platform::text::FromUtf8(std::to_string(i)) + u".fpage");
        list += "\n  " + entry(i);
    }
    // The pad page lies outside /Documents/1/, so its Source is expected absolute.
    sent.push_back(u"/Pad_page_1.xaml");
    list += "\n  <PageContent Source=\"/Pad_page_1.xaml\"/>";

    std::string rewritten, error;
    ASSERT_EQ(FitReferenceList(markup, kDocumentName, ReferenceList::Pages, sent, rewritten, error), S_OK) << error;
    // The expected output is the declaration, the root with its head comment, the list, what
    // stays, then the end tag.
    const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + start + list + rest + "</FixedDocument>\n";
    // Compared from a little before the first difference, so that a failure shows a readable piece.
    std::size_t at = 0;
    while (at < rewritten.size() && at < expected.size() && rewritten[at] == expected[at]) ++at;
    // A 200-character window starting up to 80 before the difference. For example, a difference at
    // 1000 shows characters 920 to 1119 of each string.
    EXPECT_EQ(rewritten.substr(at > 80 ? at - 80 : 0, 200), expected.substr(at > 80 ? at - 80 : 0, 200));
    // The window alone would miss output that only runs long or short at the end, so the sizes are
    // compared too.
    EXPECT_EQ(rewritten.size(), expected.size());
}

// Reading alone, with no rewrite: a byte-order-marked UTF-16 document yields the same names as
// UTF-8 markup.
TEST(ReferenceListTest, ReadsMarkupInUtf16)
{
    std::u16string text = u"\xFEFF<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\"><PageContent Source=\"Pages/1.fpage\"/></FixedDocument>";
    std::string markup(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    std::vector<std::u16string> listed;
    std::string error;
    ASSERT_EQ(ReadReferenceList(markup, kDocumentName, ReferenceList::Pages, listed, error), S_OK) << error;
    EXPECT_EQ(listed, Names({u"/Documents/1/Pages/1.fpage"}));
}

// Each failure must say what is wrong and name the document part it came from.
TEST(ReferenceListTest, RefusesMarkupItCannotTrust)
{
    const struct {
        const char* what;
        std::string markup;
        const char* message;
    } cases[] = {
        {"not well-formed", "<FixedDocument><PageContent Source=\"a\"></FixedDocument>", "not well-formed"},
        {"another root", "<FixedPage/>", "not a FixedDocument"},
        {"a document type",
         "<!DOCTYPE FixedDocument [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;\">]>"
         "<FixedDocument><PageContent Source=\"&b;\"/></FixedDocument>",
         "document type"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        std::string rewritten, error;
        // Any failing HRESULT will do; only the message text is pinned down.
        EXPECT_TRUE(FAILED(FitReferenceList(test.markup, kDocumentName, ReferenceList::Pages, Names({u"/a"}), rewritten, error)));
        EXPECT_NE(error.find(test.message), std::string::npos) << error;
        EXPECT_NE(error.find("/Documents/1/FixedDocument.fdoc"), std::string::npos) << error;
    }
}

// The type of /a.png and /b.PNG becomes the png default, with the extension compared regardless of
// case, so neither gets an Override. /c.png differs from that default and is overridden. The xml
// default is the print ticket type, so core.xml is overridden. A part with no extension can only
// be overridden. An empty type is declared as application/octet-stream for its extension.
TEST(ContentTypeTableTest, DeclaresADefaultPerExtensionAndOverridesTheRest)
{
    package::ContentTypeTable table;
    table.Add(u"/a.png", u"image/png");
    table.Add(u"/b.PNG", u"image/png");
    table.Add(u"/c.png", u"image/x-odd");
    table.Add(u"/Metadata/Job_PT.xml", u"application/vnd.ms-printing.printticket+xml");
    table.Add(u"/docProps/core.xml", u"application/vnd.openxmlformats-package.core-properties+xml");
    table.Add(u"/Metadata/Page_PT.xml", u"application/vnd.ms-printing.printticket+xml");
    table.Add(u"/noextension", u"application/x-thing");
    table.Add(u"/untyped.bin", u"");
    std::string markup = table.Markup();
    for (const char* expected : {
             "<Default Extension=\"png\" ContentType=\"image/png\"/>",
             "<Override PartName=\"/c.png\" ContentType=\"image/x-odd\"/>",
             "<Default Extension=\"xml\" ContentType=\"application/vnd.ms-printing.printticket+xml\"/>",
             "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>",
             "<Override PartName=\"/noextension\" ContentType=\"application/x-thing\"/>",
             "<Default Extension=\"bin\" ContentType=\"application/octet-stream\"/>",
         }) {
        EXPECT_NE(markup.find(expected), std::string::npos) << expected << " in " << markup;
    }
    // Parts that match their extension's default must not be listed again as overrides.
    EXPECT_EQ(markup.find("PartName=\"/a.png\""), std::string::npos);
    EXPECT_EQ(markup.find("PartName=\"/b.PNG\""), std::string::npos);
}

// Through the writer: a filter that reorders pages and adds one gets the document's list to match.
TEST(PackageWriterMarkupTest, ListsThePagesInTheOrderTheyWereSent)
{
    // The output file lives in a folder of its own for the test.
    ScratchFolder folder;
    JobBuilder job;
    const std::string sequence = "<FixedDocumentSequence xmlns=\"http://schemas.microsoft.com/xps/2005/06\">"
                                 "<DocumentReference Source=\"Documents/1/FixedDocument.fdoc\"/></FixedDocumentSequence>";
    // The sequence lists only document 1, so adding document 2 forces its list to be rewritten.
    job.AddSequence(u"/FixedDocumentSequence.fdseq", nullptr, sequence);
    job.AddDocument(kDocumentName, nullptr, kDocument);
    const std::string page = "<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\" Width=\"1\" Height=\"1\"/>";
    // Pages are added out of order, and the tile lies outside document 1's folder. The expected
    // list below shows they all fall to the document added before them.
    for (const char16_t* name : {u"/Documents/1/Pages/3.fpage", u"/Documents/1/Pages/1.fpage", u"/Documents/1/Pages/2.fpage", u"/Tile_1.fpage"}) {
        job.AddPage(name, page);
    }
    job.AddDocument(u"/Documents/2/FixedDocument.fdoc");  // no markup: the writer makes its list
    job.AddPage(u"/Documents/2/Pages/1.fpage", page);
    ASSERT_EQ(job.Status(), S_OK);

    std::unique_ptr<PackageWriter> writer;
    PackageError error;
    ASSERT_EQ(PackageWriter::Create(folder.File("out.xps"), writer, error), S_OK);
    // Each part goes to the writer in the order the job built them. The first refusal stops the
    // test and shows the writer's message.
    for (const auto& part : job.Parts()) ASSERT_EQ(writer->Receive(part), S_OK) << writer->Error().message;
    ASSERT_EQ(writer->Commit(error), S_OK) << error.message;
    // Three lists are rewritten: document 1's (reordered, with a tile added), document 2's (made
    // from nothing) and the sequence's (grown to two documents). The page count is five: four in
    // document 1 and one in document 2.
    EXPECT_EQ(writer->Summary().rewrittenLists, 3u);
    EXPECT_EQ(writer->Summary().pages, 5u);

    // The output package is read back as assembled parts, keyed by their full part names.
    std::map<std::string, std::string> parts = AssembledParts(folder.File("out.xps"));
    std::vector<std::u16string> listed;
    std::string problem;
    ASSERT_EQ(ReadReferenceList(parts["/Documents/1/FixedDocument.fdoc"], kDocumentName, ReferenceList::Pages, listed, problem), S_OK);
    // Document 1's list follows the send order exactly, tile included.
    EXPECT_EQ(listed, Names({u"/Documents/1/Pages/3.fpage", u"/Documents/1/Pages/1.fpage", u"/Documents/1/Pages/2.fpage", u"/Tile_1.fpage"}));
    ASSERT_EQ(ReadReferenceList(parts["/Documents/2/FixedDocument.fdoc"], u"/Documents/2/FixedDocument.fdoc", ReferenceList::Pages, listed, problem), S_OK);
    EXPECT_EQ(listed, Names({u"/Documents/2/Pages/1.fpage"}));
    // The sequence now lists both documents, in the order they were sent.
    ASSERT_EQ(ReadReferenceList(parts["/FixedDocumentSequence.fdseq"], u"/FixedDocumentSequence.fdseq", ReferenceList::Documents, listed, problem), S_OK);
    EXPECT_EQ(listed, Names({u"/Documents/1/FixedDocument.fdoc", u"/Documents/2/FixedDocument.fdoc"}));
}

}  // namespace
}  // namespace host::pipetest
