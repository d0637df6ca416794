// The package reader over the shared real-world packages: each opens, yields its documents and
// pages in order with their tickets and resources, every part's bytes are those of the package,
// and every entry of the package is accounted for.
#include <set>

#include "packagereader_support.h"
#include "xpspipe_support.h"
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

// One row per shared package. The ticket counts are the documents and pages that carry a ticket.
// Thumbnail is whether the XPS document part exposes one.
struct PackageCase {
    const char* file;
    std::size_t documents;
    std::size_t pages;
    bool sequenceTicket;
    std::size_t documentTickets;
    std::size_t pageTickets;
    bool thumbnail;  // the package's own
};

// Lets gtest print the file name for a failing case instead of the struct's raw bytes.
void PrintTo(const PackageCase& c, std::ostream* os) { *os << c.file; }

// For example, letter_52p has 52 pages, each with its own ticket, and no document ticket.
// Multidoc_21docs has 21 documents, each with a ticket.
const PackageCase kPackages[] = {
    {"office_various_images_fonts_1p.xps", 1, 1, false, 0, 0, true},
    {"office_ppt_3p_utf16.xps", 1, 3, false, 0, 0, true},
    {"openxps_datadescriptor_1p.xps", 1, 1, true, 1, 0, true},
    {"word_33p_images_mixed_orient.xps", 1, 33, false, 0, 0, true},
    {"letter_52p_perpage_pt.xps", 1, 52, true, 0, 52, false},
    {"multidoc_21docs_38p_mixed_sizes.xps", 21, 38, false, 21, 0, true},
    {"multidoc_4docs_13p.xps", 4, 13, false, 0, 0, false},
    {"interleaved_crop_1p.xps", 1, 1, true, 1, 1, true},
    {"interleaved_2dicts_2p.xps", 1, 2, true, 1, 2, true},
    {"interleaved_doc_page_pt_1p.xps", 1, 1, true, 1, 1, false},
    {"remote_dict_cjk_5p.xps", 1, 5, true, 1, 0, true},
    {"remote_dict_shared_1p.xps", 1, 1, true, 1, 1, true},
    {"tiff_icc_colorconverted_1p.xps", 1, 1, false, 0, 0, false},
    {"poster_44x34in_3p.xps", 1, 3, false, 0, 0, false},
    {"tiny_450x450_1p.xps", 1, 1, false, 0, 0, false},
    {"pt_duplex_outputbin_1p.xps", 1, 1, true, 1, 1, false},
    {"required_resources_2046_3p.xps", 1, 3, true, 1, 0, true},
    {"printed_a4_job_page_pt_1p.xps", 1, 1, true, 1, 1, true},
};

// Every part that the job reaches: the ones sent and the ones they relate to.
std::vector<CComPtr<Part>> ReachableParts(const std::vector<SentPart>& sent)
{
    // `seen` removes duplicates by object pointer, so a resource shared by pages, or a ticket
    // shared by a document and a page, appears once. Null thumbnails and tickets are dropped by
    // add.
    std::vector<CComPtr<Part>> parts;
    std::set<Part*> seen;
    auto add = [&](Part* part) {
        if (part && seen.insert(part).second) parts.emplace_back(part);
    };
    for (const SentPart& item : sent) {
        Part* part = PartOf(item);
        add(part);
        // The casts are independent checks, and each sent part matches the one type it is.
        if (auto* document = dynamic_cast<XpsDocumentPart*>(part)) add(document->Thumbnail());
        if (auto* sequence = dynamic_cast<FixedDocumentSequencePart*>(part)) add(sequence->Ticket());
        if (auto* fixed = dynamic_cast<FixedDocumentPart*>(part)) add(fixed->Ticket());
        if (auto* page = dynamic_cast<FixedPagePart*>(part)) {
            add(page->Ticket());
            for (const auto& related : page->Resources()) add(related.part);
        }
    }
    return parts;
}

class PackageReaderPackages : public ::testing::TestWithParam<PackageCase> {};

TEST_P(PackageReaderPackages, YieldsTheJobInDocumentOrder)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    const PackageCase& c = GetParam();
    OpenedPackage opened = OpenPackage(TestPackage(c.file));
    ASSERT_EQ(opened.result, S_OK) << opened.error.message;
    EXPECT_TRUE(opened.error.message.empty());
    std::vector<SentPart> sent = SendAll(*opened.reader, opened.factory);
    // Every job starts with the XPS document and the sequence, so at least two sends are required.
    ASSERT_GE(sent.size(), 2u);

    EXPECT_EQ(sent[0].kind, SendKind::XpsDocument);
    auto* document = static_cast<XpsDocumentPart*>(PartOf(sent[0]));
    EXPECT_EQ(document->Name(), u"/");
    EXPECT_EQ(bool(document->Thumbnail()), c.thumbnail);
    if (c.thumbnail) {
        EXPECT_EQ(document->Thumbnail()->Kind(), PartKind::Thumbnail);
    }

    EXPECT_EQ(sent[1].kind, SendKind::FixedDocumentSequence);
    auto* sequence = static_cast<FixedDocumentSequencePart*>(PartOf(sent[1]));
    EXPECT_EQ(bool(sequence->Ticket()), c.sequenceTicket);

    std::size_t documents = 0, pages = 0, documentTickets = 0, pageTickets = 0;
    // From index 2 on, only fixed documents and pages may appear, and a page must follow some
    // document.
    for (std::size_t i = 2; i < sent.size(); ++i) {
        Part* part = PartOf(sent[i]);
        ASSERT_NE(part, nullptr);
        if (sent[i].kind == SendKind::FixedDocument) {
            ++documents;
            if (static_cast<FixedDocumentPart*>(part)->Ticket()) ++documentTickets;
        } else {
            ASSERT_EQ(sent[i].kind, SendKind::FixedPage) << i;
            ASSERT_GT(documents, 0u) << "a page before any document";
            ++pages;
            auto* page = static_cast<FixedPagePart*>(part);
            if (page->Ticket()) {
                ++pageTickets;
                EXPECT_EQ(page->Ticket()->Kind(), PartKind::PrintTicket);
            }
            for (const auto& related : page->Resources()) {
                // Tickets are reached through Ticket(), never through Resources(). A relation's
                // name is the related part's own name.
                EXPECT_NE(related.part->Kind(), PartKind::PrintTicket) << Utf8(related.name);
                EXPECT_EQ(related.name, related.part->Name());
            }
        }
    }
    EXPECT_EQ(documents, c.documents);
    EXPECT_EQ(pages, c.pages);
    EXPECT_EQ(documentTickets, c.documentTickets);
    EXPECT_EQ(pageTickets, c.pageTickets);
}

TEST_P(PackageReaderPackages, AccountsForEveryEntryWithItsBytes)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    const PackageCase& c = GetParam();
    const std::string path = TestPackage(c.file);
    OpenedPackage opened = OpenPackage(path);
    ASSERT_EQ(opened.result, S_OK) << opened.error.message;
    std::vector<CComPtr<Part>> parts = ReachableParts(SendAll(*opened.reader, opened.factory));
    // Parts that the job never reaches must still come from the package. They are all of Unknown
    // kind.
    for (const CComPtr<Part>& part : opened.reader->PackageOnlyParts()) {
        EXPECT_EQ(part->Kind(), PartKind::Unknown) << Utf8(part->Name());
        parts.push_back(part);
    }

    std::map<std::string, std::string> expected = AssembleWithLibzip(path);
    std::set<std::string> seen;
    for (const CComPtr<Part>& part : parts) {
        // The XPS document part, named "/", has no ZIP entry of its own.
        if (part->Kind() == PartKind::XpsDocument) continue;
        const std::string key = NameKey(Utf8(part->Name()));
        // Each name may belong to one part only, whether it was reached through a send, a relation
        // or PackageOnlyParts.
        EXPECT_TRUE(seen.insert(key).second) << "two parts named " << key;
        auto found = expected.find(key);
        ASSERT_NE(found, expected.end()) << "no entry for " << key;
        EXPECT_TRUE(Bytes(*part) == found->second) << key << " differs from the package";
        EXPECT_FALSE(part->ContentType().empty()) << key;
    }
    // What is left is the package's own bookkeeping: content types, relationships, and the
    // discard-control parts, which speak of the input's pages only.
    std::map<std::string, std::string> packageRelationships;
    // Only the package-level relationships part is passed on, under its absolute name. The
    // discard-control parts are found from it.
    if (expected.count("_rels/.rels")) packageRelationships["/_rels/.rels"] = expected["_rels/.rels"];
    std::set<std::string> discardControls;
    for (const std::string& name : pipetest::DiscardControlParts(pipetest::RelationshipMeanings(packageRelationships))) {
        discardControls.insert(NameKey(name));
    }
    for (const auto& [name, bytes] : expected) {
        if (seen.count(name)) continue;
        // Any entry that no part covered must be the content types, a relationships part, or a
        // discard-control part.
        const bool bookkeeping = name == "[content_types].xml" || name.ends_with(".rels") || discardControls.count(name);
        EXPECT_TRUE(bookkeeping) << name << " is not accounted for";
    }
    EXPECT_TRUE(opened.reader->ReadError().message.empty()) << opened.reader->ReadError().message;
}

// Test names are the file names up to the first dot, e.g. "word_33p_images_mixed_orient". Each is
// distinct and uses only letters, digits and underscores, as gtest needs.
INSTANTIATE_TEST_SUITE_P(Shared, PackageReaderPackages, ::testing::ValuesIn(kPackages),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             return name;
                         });

}  // namespace
}  // namespace host::test
