// How the reader relates the parts of the shared packages: a resource is one part object however
// many pages use it, resources get their kind from their content type, names are absolute in the
// spelling of the references, and relationships that the part interfaces do not express stay
// with their parts.
#include <set>

#include "packagereader_support.h"
#include "platform/pipeline/documentparts.h"
#include "platform/pipeline/fixedpagepart.h"

namespace host::test {
namespace {

using platform::pipeline::FixedDocumentPart;
using platform::pipeline::FixedDocumentSequencePart;
using platform::pipeline::FixedPagePart;
using platform::pipeline::PartKind;
using platform::pipeline::SendKind;
using platform::pipeline::XpsDocumentPart;

// Opens a shared package and sends all of its parts in the constructor. A failed open is recorded
// by EXPECT_EQ, and `sent` stays empty when there is no reader.
struct Job {
    OpenedPackage opened;
    std::vector<SentPart> sent;

    explicit Job(const std::string& file) : opened(OpenPackage(TestPackage(file)))
    {
        EXPECT_EQ(opened.result, S_OK) << file << ": " << opened.error.message;
        if (opened.reader) sent = SendAll(*opened.reader, opened.factory);
    }
    // Returns the pages in send order, so index 0 is the job's first page.
    std::vector<FixedPagePart*> Pages() const
    {
        std::vector<FixedPagePart*> pages;
        for (const SentPart& part : sent) {
            if (part.kind == SendKind::FixedPage) pages.push_back(static_cast<FixedPagePart*>(PartOf(part)));
        }
        return pages;
    }
    // Returns the first sent part of the given send kind, cast to Kind, or nullptr when none was
    // sent. The caller must pick the Kind that matches the send kind.
    template <typename Kind>
    Kind* First(SendKind kind) const
    {
        for (const SentPart& part : sent) {
            if (part.kind == kind) return static_cast<Kind*>(PartOf(part));
        }
        return nullptr;
    }
};

struct ResourceCase {
    const char* file;
    PartKind kind;
    std::size_t distinctParts;  // part objects of that kind that pages relate to
    std::size_t relations;      // page → part relations of that kind
};

// Prints the file and kind, since several rows share one file.
void PrintTo(const ResourceCase& c, std::ostream* os) { *os << c.file << " " << platform::pipeline::PartKindName(c.kind); }

// Distinct parts fewer than relations means pages share that part. For example, letter_52p has 10
// fonts across 154 relations. remote_dict_cjk has 74 images across 75 relations, so one image is
// related one extra time.
const ResourceCase kResources[] = {
    // Pages 1-4 use the dictionary; page 5 has no relationship to it.
    {"remote_dict_cjk_5p.xps", PartKind::ResourceDictionary, 1, 4},
    {"remote_dict_cjk_5p.xps", PartKind::Image, 74, 75},
    {"remote_dict_cjk_5p.xps", PartKind::Font, 5, 21},
    {"interleaved_2dicts_2p.xps", PartKind::ResourceDictionary, 2, 2},
    {"required_resources_2046_3p.xps", PartKind::Image, 2065, 2065},
    {"required_resources_2046_3p.xps", PartKind::ResourceDictionary, 1, 3},
    {"multidoc_21docs_38p_mixed_sizes.xps", PartKind::Image, 28, 28},
    {"multidoc_21docs_38p_mixed_sizes.xps", PartKind::Font, 21, 101},
    {"tiff_icc_colorconverted_1p.xps", PartKind::ColorProfile, 1, 1},
    {"tiff_icc_colorconverted_1p.xps", PartKind::Image, 1, 1},
    {"word_33p_images_mixed_orient.xps", PartKind::Image, 104, 105},
    {"letter_52p_perpage_pt.xps", PartKind::Font, 10, 154},
    {"office_various_images_fonts_1p.xps", PartKind::Image, 2, 2},
    {"office_various_images_fonts_1p.xps", PartKind::Font, 7, 7},
};

class PackageReaderResources : public ::testing::TestWithParam<ResourceCase> {};

// Only relations whose part has the case's kind are counted. Other kinds on the same pages are
// skipped.
TEST_P(PackageReaderResources, RelatesEachResourceAsOnePartObject)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    const ResourceCase& c = GetParam();
    Job job(c.file);
    std::set<Part*> distinct;
    std::set<std::string> names;
    std::size_t relations = 0;
    for (FixedPagePart* page : job.Pages()) {
        for (const auto& related : page->Resources()) {
            if (related.part->Kind() != c.kind) continue;
            ++relations;
            // Counting raw pointers shows how many part objects exist. Counting name keys shows
            // how many names exist. Equal counts mean no name is served by two objects.
            distinct.insert(related.part.p);
            names.insert(NameKey(Utf8(related.name)));
        }
    }
    EXPECT_EQ(distinct.size(), c.distinctParts);
    EXPECT_EQ(names.size(), c.distinctParts);
    EXPECT_EQ(relations, c.relations);
}

INSTANTIATE_TEST_SUITE_P(Shared, PackageReaderResources, ::testing::ValuesIn(kResources));

TEST(PackageReaderRelations, NamesTicketsAndResourcesAbsolutelyAsTheReferencesSpellThem)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    // The expected names keep the case the references spell, such as "/MetaData/" and ".ODTTF",
    // but are made absolute. An empty string means no ticket.
    struct {
        const char* file;
        std::u16string sequenceTicket, documentTicket, firstPageTicket, firstPageResource;
    } const cases[] = {
        {"openxps_datadescriptor_1p.xps", u"/Metadata/Job_PT.xml", u"/Metadata/MXDC_Empty_PT.xml", u"",
         u"/Documents/1/Resources/Fonts/34840253-B610-4BD1-AD80-6F4D39F22740.odttf"},
        {"letter_52p_perpage_pt.xps", u"/MetaData/Job_PT.xml", u"", u"/Documents/1/Page1_PT.xml",
         u"/Resources/4af108ad-6ab6-4cfa-be87-581df111b156.ODTTF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Job job(c.file);
        // A missing ticket maps to an empty name, which matches the table's u"".
        auto name = [](const CComPtr<Part>& part) { return part ? part->Name() : std::u16string(); };
        // These packages have a sequence and a fixed document, so First does not return null here.
        EXPECT_EQ(name(job.First<FixedDocumentSequencePart>(SendKind::FixedDocumentSequence)->Ticket()), c.sequenceTicket);
        EXPECT_EQ(name(job.First<FixedDocumentPart>(SendKind::FixedDocument)->Ticket()), c.documentTicket);
        FixedPagePart* page = job.Pages().at(0);
        EXPECT_EQ(name(page->Ticket()), c.firstPageTicket);
        ASSERT_FALSE(page->Resources().empty());
        EXPECT_EQ(page->Resources()[0].name, c.firstPageResource);
        EXPECT_EQ(page->Resources()[0].part->Kind(), PartKind::Font);
        EXPECT_EQ(page->Resources()[0].part->ContentType(), u"application/vnd.ms-package.obfuscated-opentype");
    }
}

TEST(PackageReaderRelations, SharesOneTicketPartBetweenDocumentAndPages)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    // The empty ticket is the document's and the page's.
    Job job("interleaved_crop_1p.xps");
    CComPtr<Part> documentTicket = job.First<FixedDocumentPart>(SendKind::FixedDocument)->Ticket();
    ASSERT_TRUE(documentTicket);
    // Pointer equality shows the document and the page hold the same part object, not two copies
    // of one entry.
    EXPECT_EQ(documentTicket.p, job.Pages().at(0)->Ticket().p);
    EXPECT_EQ(documentTicket->Name(), u"/Metadata/MXDC_Empty_PT.xml");
}

TEST(PackageReaderRelations, KeepsRelationshipsThatTheInterfacesDoNotExpress)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    Job job("office_various_images_fonts_1p.xps");
    auto* document = job.First<FixedDocumentPart>(SendKind::FixedDocument);
    const std::vector<platform::pipeline::Relationship> documentRelationships = document->Relationships();
    // The document's structure relationship is not a resource or a ticket, so it stays listed on
    // the document with its id and relative target.
    ASSERT_EQ(documentRelationships.size(), 1u);
    EXPECT_EQ(documentRelationships[0].type, u"http://schemas.microsoft.com/xps/2005/06/documentstructure");
    EXPECT_EQ(documentRelationships[0].target, u"Structure/DocStructure.struct");
    EXPECT_EQ(documentRelationships[0].id, u"rId1");

    // The page's resources are the interface's business; its story fragments are not.
    const std::vector<platform::pipeline::Relationship> pageRelationships = job.Pages().at(0)->Relationships();
    const std::vector<platform::pipeline::Relationship> expectedPage = {
        {u"http://schemas.microsoft.com/xps/2005/06/storyfragments", u"../Structure/Fragments/1.frag", u"rId10", false}};
    EXPECT_EQ(pageRelationships, expectedPage);
    // The page's nine resources are served through Resources(), and none of them appears among its
    // Relationships().
    EXPECT_EQ(job.Pages().at(0)->Resources().size(), 9u);

    // The package's relationships as written, the ones the pipeline stands for included.
    const auto packageRelationships = job.opened.reader->PackageRelationships();
    // The package relationships are kept as written, including the thumbnail relationship that
    // Thumbnail() also exposes.
    ASSERT_EQ(packageRelationships.size(), 3u);
    EXPECT_EQ(packageRelationships[0].target, u"docProps/core.xml");
    EXPECT_EQ(packageRelationships[1].type, u"http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail");
    EXPECT_EQ(packageRelationships[2].target, u"FixedDocSeq.fdseq");
    EXPECT_EQ(job.First<XpsDocumentPart>(SendKind::XpsDocument)->Thumbnail()->Name(), u"/docProps/thumbnail.jpeg");

    std::map<std::u16string, std::u16string> packageOnly;
    // The structure, story-fragment and core-properties parts are reached by no send. They stay
    // available with their content types.
    for (const auto& part : job.opened.reader->PackageOnlyParts()) packageOnly[part->Name()] = part->ContentType();
    const std::map<std::u16string, std::u16string> expected = {
        {u"/docProps/core.xml", u"application/vnd.openxmlformats-package.core-properties+xml"},
        {u"/Documents/1/Structure/DocStructure.struct", u"application/vnd.ms-package.xps-documentstructure+xml"},
        {u"/Documents/1/Structure/Fragments/1.frag", u"application/vnd.ms-package.xps-storyfragments+xml"},
    };
    EXPECT_EQ(packageOnly, expected);
}

// What the package's discard-control part announces holds for the input's pages only: it is read
// for a check, and neither it nor its relationship is carried to the output.
TEST(PackageReaderRelations, ReadsDiscardControlWithoutCarryingIt)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    Job job("interleaved_crop_1p.xps");
    std::vector<std::u16string> names;
    for (const auto& part : job.opened.reader->PackageOnlyParts()) names.push_back(part->Name());
    // This package's remaining entries are all reached by the job or are bookkeeping, so no part
    // is left over.
    EXPECT_EQ(names, std::vector<std::u16string>{});
    std::vector<std::u16string> targets;
    for (const auto& relationship : job.opened.reader->PackageRelationships()) targets.push_back(relationship.target);
    // The package relationships omit the discard-control relationship, since it is not carried to
    // the output.
    EXPECT_EQ(targets, (std::vector<std::u16string>{u"/FixedDocumentSequence.fdseq", u"/Documents/1/Metadata/Page1_Thumbnail.JPG"}));

    std::vector<PackageReader::DiscardAnnouncement> announced;
    PackageError error;
    // The announcements are read on demand. A failure returns an HRESULT and fills `error`.
    ASSERT_EQ(job.opened.reader->DiscardAnnouncements(announced, error), S_OK) << error.message;
    ASSERT_EQ(announced.size(), 3u);
    // Every announcement names page 2 as its sentinel, although the input has a single page, so
    // none of its announcements applies to the pages the job sends.
    for (const auto& announcement : announced) EXPECT_EQ(announcement.sentinel, u"/Documents/1/Pages/2.fpage");
    EXPECT_EQ(announced[0].part, u"/Documents/1/Resources/Fonts/396808A4-9345-45F5-9B25-8D2C9CC593DE.odttf");
    EXPECT_EQ(announced[2].part, u"/Documents/1/Resources/Fonts/C7F8A2D3-2E8D-4EE4-B41F-A510BDE5A33B.odttf");
}

}  // namespace
}  // namespace host::test
