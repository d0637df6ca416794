// The package writer fed directly with parts assembled in memory: what it writes for each kind of
// part, how it stores them, and that a failed package leaves nothing behind.
#include <gtest/gtest.h>
#include <zip.h>

#include <functional>
#include <regex>

#include "host/package/xps/packagewriter.h"
#include "platform/pipeline/comobject.h"
#include "platform/pipeline/jobbuilder.h"
#include "platform/pipeline/memorycontent.h"
#include "packagereader_support.h"
#include "xpspipe_support.h"

namespace host::pipetest {
namespace {

using platform::pipeline::JobBuilder;
using platform::pipeline::Part;
using platform::pipeline::PartKind;
using platform::pipeline::Relationship;
using platform::pipeline::SentPart;

// Drives the package writer directly with parts built in memory and checks the package it leaves
// on disk. Parts come from JobBuilder or from MakePart outside the job's registry. WriteParts runs
// the writer's calls in the order each test needs: Create, AddPackageOnlyParts, an optional
// SetUnsentParts, Receive for each sent part, Commit, then Error and Summary. The support helpers
// read the output back as parts, relationship meanings, content types and zip entries, or reopen
// it as a package. Failing cases expect the output path before the message, and the fixture's
// earlier file left alone, which PutEarlierFile restores before each table case.
constexpr const char* kStartPart = "http://schemas.microsoft.com/xps/2005/06/fixedrepresentation";
constexpr const char* kRequiredResource = "http://schemas.microsoft.com/xps/2005/06/required-resource";
constexpr const char* kPrintTicket = "http://schemas.microsoft.com/xps/2005/06/printticket";
// The expected meanings below give these types as written and give targets in lowercase, as
// RelationshipMeanings reports them.
constexpr const char* kThumbnail = "http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail";

// One document reference, to /Documents/1/FixedDocument.fdoc, the name every test gives its
// document, so a written package holds exactly one document.
const std::string kSequenceMarkup =
    "<FixedDocumentSequence xmlns=\"http://schemas.microsoft.com/xps/2005/06\">"
    "<DocumentReference Source=\"/Documents/1/FixedDocument.fdoc\"/></FixedDocumentSequence>";

// Builds a fixed document with one PageContent per entry, each a relative Source. For example,
// {"Pages/1.fpage", "Pages/2.fpage"} gives two PageContent elements that resolve against
// /Documents/1/ to the page names the tests add. An empty list gives a document with no pages.
std::string DocumentMarkup(const std::vector<std::string>& pages)
{
    std::string markup = "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\">";
    for (const std::string& page : pages) markup += "<PageContent Source=\"" + page + "\"/>";
    return markup + "</FixedDocument>";
}

// A 96 by 96 fixed page around `body`, empty by default. Tests compare written page bytes with
// PageMarkup(), so the writer must store page markup unchanged.
std::string PageMarkup(const std::string& body = {})
{
    return "<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\" Width=\"96\" Height=\"96\">" + body + "</FixedPage>";
}

// A discard-control part as a filter makes it: an object of its own, no part of the pipeline.
class DiscardNotice final : public platform::pipeline::ComObject<IPartDiscardControl> {
public:
    DiscardNotice(std::u16string sentinel, std::u16string target) : _sentinel(std::move(sentinel)), _target(std::move(target)) {}
    // Allocates a fresh BSTR for each out parameter on every call, which the caller then frees
    // under COM rules. It always returns S_OK.
    HRESULT GetDiscardProperties(BSTR* sentinel, BSTR* target) override
    {
        *sentinel = SysAllocString(_sentinel.c_str());
        *target = SysAllocString(_target.c_str());
        return S_OK;
    }

private:
    // The sentinel and target names handed back by GetDiscardProperties.
    std::u16string _sentinel, _target;
};

// What WriteParts hands back. The result starts as E_FAIL, so a Written that is never filled in
// reads as a failure.
struct Written {
    HRESULT result = E_FAIL;
    PackageError error;
    WriteSummary summary;
};

// Writes the parts as the last stage would send them.
Written WriteParts(const std::string& output, const std::vector<SentPart>& parts,
                   std::vector<CComPtr<Part>> packageOnly = {}, std::vector<Relationship> packageRelationships = {},
                   UnsentPartLookup unsentParts = nullptr)
{
    Written written;
    std::unique_ptr<PackageWriter> writer;
    // When Create fails, the error it filled in is returned as it is, and the summary keeps its
    // defaults.
    written.result = PackageWriter::Create(output, writer, written.error);
    if (FAILED(written.result)) return written;
    // Package-only parts and the package's own relationships are handed over before any part is
    // received. The writer writes them at the end.
    writer->AddPackageOnlyParts(std::move(packageOnly), std::move(packageRelationships));
    // The lookup is set only when given. Without one, a relationship to a part that never came has
    // nothing to resolve it.
    if (unsentParts) writer->SetUnsentParts(std::move(unsentParts));
    for (const SentPart& part : parts) {
        written.result = writer->Receive(part);
        // Stops at the first failing Receive, so later parts are not sent and Commit is skipped.
        // The writer is then destroyed uncommitted, which must leave no file.
        if (FAILED(written.result)) break;
    }
    if (SUCCEEDED(written.result)) written.result = writer->Commit(written.error);
    // Overwrites whatever Commit put in `error`, so Error() must also carry a failure that came
    // from Receive.
    written.error = writer->Error();
    written.summary = writer->Summary();
    return written;
}

// A part made as the reader makes parts, outside the job's registry, which would refuse names that
// a reader does not; none when `name` is none.
CComPtr<Part> ReaderMadeImage(const char16_t* name)
{
    CComPtr<Part> part;
    // A null name gives a null pointer, which WriteTwoPages takes for no part.
    if (name == nullptr) return part;
    // EXPECT rather than ASSERT, because the function returns a value. On failure `part` stays
    // null and no content is set.
    EXPECT_EQ(platform::pipeline::MakePart(PartKind::Image, name, nullptr, part), S_OK);
    // Every reader-made part holds "bytes", which the tests look for under the part's name once it
    // is written.
    if (part) part->SetContent(platform::pipeline::MakeMemoryContent("bytes"));
    return part;
}

// Writes a job of two pages: `first` a resource of page 1, `second` (when given) one of page 2, and
// `carried` (when given) a part that the input carried.
void WriteTwoPages(const std::string& output, Part* first, Part* second, Part* carried, Written& written)
{
    JobBuilder job;
    job.AddSequence(u"/FixedDocumentSequence.fdseq", nullptr, kSequenceMarkup);
    job.AddDocument(u"/Documents/1/FixedDocument.fdoc", nullptr, DocumentMarkup({"Pages/1.fpage", "Pages/2.fpage"}));
    // Page 1 always lists `first`, so every case must give one.
    job.AddPage(u"/Documents/1/Pages/1.fpage", PageMarkup(), {first});
    job.AddPage(u"/Documents/1/Pages/2.fpage", PageMarkup(), second ? std::vector<Part*>{second} : std::vector<Part*>{});
    // An ASSERT inside a void helper only returns from the helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(job.Status(), S_OK);
    // The carried part goes in as a package-only part with no package relationships of its own.
    written = WriteParts(output, job.Parts(), carried ? std::vector<CComPtr<Part>>{carried} : std::vector<CComPtr<Part>>{});
}

// Each test gets a fresh scratch folder with the output at out.xps inside it.
class PackageWriterTest : public ::testing::Test {
protected:
    // A file where the package goes, which a package that fails must leave as it was.
    void PutEarlierFile() { WriteFile(output, "what was there"); }
    // What a failed package leaves: the earlier file as it was, and nothing beside it.
    void ExpectEarlierFileAlone()
    {
        EXPECT_EQ(ReadFile(output), "what was there");
        // Only out.xps remains: no temporary or partial file beside it.
        EXPECT_EQ(folder.Files(), std::vector<std::string>{"out.xps"});
    }

    // Declared before `output`, so it is constructed first and `output` can be taken from it.
    ScratchFolder folder;
    std::string output = folder.File("out.xps");
};

TEST_F(PackageWriterTest, WritesEveryPartWithItsRelationshipsAndContentType)
{
    JobBuilder job;
    CComPtr<Part> jobTicket = job.MakeTicket(u"/Metadata/Job_PT.xml", "<job/>");
    CComPtr<Part> documentTicket = job.MakeTicket(u"/Documents/1/Document_PT.xml", "<document/>");
    CComPtr<Part> pageTicket = job.MakeTicket(u"/Documents/1/Page1_PT.xml", "<page/>");
    CComPtr<Part> png = job.MakeResource(PartKind::Image, u"/Resources/a.png", "png bytes");
    CComPtr<Part> font = job.MakeResource(PartKind::Font, u"/Resources/1234.odttf", "font bytes");
    CComPtr<Part> dictionary = job.MakeResource(PartKind::ResourceDictionary, u"/Resources/d.dict", "<ResourceDictionary/>");
    CComPtr<Part> thumbnail = job.MakeResource(PartKind::Thumbnail, u"/Metadata/thumb.jpg", "jpeg bytes");
    // Makes the package root relate to the thumbnail, which shows up as the thumbnail meaning of
    // "/".
    job.AddXpsDocument(u"/", thumbnail);
    job.AddSequence(u"/FixedDocumentSequence.fdseq", jobTicket, kSequenceMarkup);
    job.AddDocument(u"/Documents/1/FixedDocument.fdoc", documentTicket, DocumentMarkup({"Pages/1.fpage"}));
    job.AddPage(u"/Documents/1/Pages/1.fpage", PageMarkup(), {png, font, dictionary}, pageTicket);
    ASSERT_EQ(job.Status(), S_OK);

    Written written = WriteParts(output, job.Parts());
    ASSERT_EQ(written.result, S_OK) << written.error.message;
    // The summary counts one document and one page, matching the sequence's single reference and
    // the document's single PageContent.
    EXPECT_EQ(written.summary.documents, 1u);
    EXPECT_EQ(written.summary.pages, 1u);

    // The map is keyed by part name with a leading slash and holds relationships parts and the
    // content types as well.
    std::map<std::string, std::string> parts = AssembledParts(output, true);
    const std::map<std::string, std::string> expectedBytes = {
        {"/FixedDocumentSequence.fdseq", kSequenceMarkup},
        {"/Documents/1/FixedDocument.fdoc", DocumentMarkup({"Pages/1.fpage"})},
        {"/Documents/1/Pages/1.fpage", PageMarkup()},
        {"/Metadata/Job_PT.xml", "<job/>"},
        {"/Documents/1/Document_PT.xml", "<document/>"},
        {"/Documents/1/Page1_PT.xml", "<page/>"},
        {"/Resources/a.png", "png bytes"},
        {"/Resources/1234.odttf", "font bytes"},
        {"/Resources/d.dict", "<ResourceDictionary/>"},
        {"/Metadata/thumb.jpg", "jpeg bytes"},
    };
    std::size_t contentParts = 0;
    for (const auto& [name, bytes] : parts) {
        // Relationships parts and the content types are checked separately. Every other part must
        // be one of the expected ten.
        if (IsRelationshipsPart(name) || name == "/[Content_Types].xml") continue;
        ++contentParts;
        auto expected = expectedBytes.find(name);
        ASSERT_NE(expected, expectedBytes.end()) << "unexpected part " << name;
        EXPECT_EQ(bytes, expected->second) << name;
    }
    // Together with the lookup above, the count shows that no expected part is missing and none
    // was added.
    EXPECT_EQ(contentParts, expectedBytes.size());

    // Keyed by source part name, with "/" for the package. Each ticket is related from the part it
    // was given to, and each page resource from the page.
    std::map<std::string, std::set<Meaning>> relationships = RelationshipMeanings(parts);
    EXPECT_EQ(relationships["/"], (std::set<Meaning>{{kStartPart, "/fixeddocumentsequence.fdseq", false},
                                                     {kThumbnail, "/metadata/thumb.jpg", false}}));
    EXPECT_EQ(relationships["/FixedDocumentSequence.fdseq"], (std::set<Meaning>{{kPrintTicket, "/metadata/job_pt.xml", false}}));
    EXPECT_EQ(relationships["/Documents/1/FixedDocument.fdoc"],
              (std::set<Meaning>{{kPrintTicket, "/documents/1/document_pt.xml", false}}));
    // The page's ticket, image, font and dictionary are all related from the page: the ticket with
    // the print ticket type and the others as required resources.
    EXPECT_EQ(relationships["/Documents/1/Pages/1.fpage"], (std::set<Meaning>{{kPrintTicket, "/documents/1/page1_pt.xml", false},
                                                                              {kRequiredResource, "/resources/a.png", false},
                                                                              {kRequiredResource, "/resources/1234.odttf", false},
                                                                              {kRequiredResource, "/resources/d.dict", false}}));

    // Keys include relationships parts, which get the relationships content type.
    std::map<std::string, std::string> types = DeclaredContentTypes(parts);
    const std::map<std::string, std::string> expectedTypes = {
        {"/FixedDocumentSequence.fdseq", "application/vnd.ms-package.xps-fixeddocumentsequence+xml"},
        {"/Documents/1/FixedDocument.fdoc", "application/vnd.ms-package.xps-fixeddocument+xml"},
        {"/Documents/1/Pages/1.fpage", "application/vnd.ms-package.xps-fixedpage+xml"},
        {"/Metadata/Job_PT.xml", "application/vnd.ms-printing.printticket+xml"},
        {"/Resources/a.png", "image/png"},
        {"/Resources/1234.odttf", "application/vnd.ms-package.obfuscated-opentype"},
        {"/Resources/d.dict", "application/vnd.ms-package.xps-resourcedictionary+xml"},
        {"/Metadata/thumb.jpg", "image/jpeg"},
        {"/_rels/.rels", "application/vnd.openxmlformats-package.relationships+xml"},
        {"/Documents/1/Pages/_rels/1.fpage.rels", "application/vnd.openxmlformats-package.relationships+xml"},
    };
    // Only a sample is named. The document and page tickets are absent here and are covered by the
    // non-empty check below.
    for (const auto& [name, type] : expectedTypes) EXPECT_EQ(types[name], type) << name;
    for (const auto& [name, type] : types) EXPECT_FALSE(type.empty()) << name << " has no content type";
}

TEST_F(PackageWriterTest, StoresThePartsAStageAskedToLeaveUncompressed)
{
    // Maps each compression option to the zip method expected. Only Compression_NotCompressed is
    // stored; Normal, Fast and Small are all deflated.
    const struct {
        const char16_t* name;
        EXpsCompressionOptions compression;
        unsigned method;
    } cases[] = {
        {u"/Resources/stored.png", Compression_NotCompressed, ZIP_CM_STORE},
        {u"/Resources/normal.png", Compression_Normal, ZIP_CM_DEFLATE},
        {u"/Resources/fast.png", Compression_Fast, ZIP_CM_DEFLATE},
        {u"/Resources/small.png", Compression_Small, ZIP_CM_DEFLATE},
    };
    JobBuilder job;
    std::vector<Part*> images;
    std::vector<CComPtr<Part>> keep;
    for (const auto& test : cases) {
        // 4096 repeated bytes, so deflate clearly changes the stored bytes while the read-back
        // bytes stay the same.
        CComPtr<Part> image = job.MakeResource(PartKind::Image, test.name, std::string(4096, 'x'));
        ASSERT_EQ(image->SetCompression(test.compression), S_OK);
        images.push_back(image);
        // `keep` holds a reference to each part behind the raw pointers in `images`.
        keep.push_back(image);
    }
    job.AddSequence(u"/FixedDocumentSequence.fdseq", nullptr, kSequenceMarkup);
    job.AddDocument(u"/Documents/1/FixedDocument.fdoc", nullptr, DocumentMarkup({"Pages/1.fpage"}));
    job.AddPage(u"/Documents/1/Pages/1.fpage", PageMarkup(), images);
    ASSERT_EQ(job.Status(), S_OK);

    Written written = WriteParts(output, job.Parts());
    ASSERT_EQ(written.result, S_OK) << written.error.message;
    std::map<std::string, ZipEntry> entries;
    // Indexed by entry name, which has no leading slash.
    for (ZipEntry& entry : ReadZipEntries(output, true)) entries[entry.name] = std::move(entry);
    for (const auto& test : cases) {
        // Drops the leading slash to match zip entry names. For example, "/Resources/stored.png"
        // becomes "Resources/stored.png".
        std::string name = platform::text::ToUtf8(test.name).substr(1);
        ASSERT_TRUE(entries.count(name)) << name;
        EXPECT_EQ(entries[name].method, test.method) << name;
        // The bytes read back are the same whichever method stored them.
        EXPECT_EQ(entries[name].bytes, std::string(4096, 'x')) << name;
    }
}

TEST_F(PackageWriterTest, WritesAPartSharedByPagesOnceAndRelatesEveryPageToIt)
{
    JobBuilder job;
    CComPtr<Part> image = job.MakeResource(PartKind::Image, u"/Resources/shared.png", "shared");
    CComPtr<Part> ticket = job.MakeTicket(u"/Metadata/Page_PT.xml", "<ticket/>");
    job.AddSequence(u"/FixedDocumentSequence.fdseq", nullptr, kSequenceMarkup);
    job.AddDocument(u"/Documents/1/FixedDocument.fdoc", nullptr, DocumentMarkup({"Pages/1.fpage", "Pages/2.fpage", "Pages/3.fpage"}));
    for (const char16_t* page : {u"/Documents/1/Pages/1.fpage", u"/Documents/1/Pages/2.fpage", u"/Documents/1/Pages/3.fpage"}) {
        // All three pages share one image object and one ticket object.
        job.AddPage(page, PageMarkup(), {image}, ticket);
    }
    ASSERT_EQ(job.Status(), S_OK);

    Written written = WriteParts(output, job.Parts());
    ASSERT_EQ(written.result, S_OK) << written.error.message;
    std::map<std::string, int> occurrences;
    // Counts zip entries by name, so a part written twice shows a count of 2.
    for (const ZipEntry& entry : ReadZipEntries(output, true)) ++occurrences[entry.name];
    EXPECT_EQ(occurrences["Resources/shared.png"], 1);
    EXPECT_EQ(occurrences["Metadata/Page_PT.xml"], 1);
    // No entry of any name may appear twice, not only the shared ones.
    for (const auto& [name, count] : occurrences) EXPECT_EQ(count, 1) << name;

    std::map<std::string, std::set<Meaning>> relationships = RelationshipMeanings(AssembledParts(output, true));
    for (const char* page : {"/Documents/1/Pages/1.fpage", "/Documents/1/Pages/2.fpage", "/Documents/1/Pages/3.fpage"}) {
        // Each page gets its own relationship to the single written image and ticket.
        EXPECT_EQ(relationships[page], (std::set<Meaning>{{kRequiredResource, "/resources/shared.png", false},
                                                          {kPrintTicket, "/metadata/page_pt.xml", false}}))
            << page;
    }
}

// The reader makes a resource again for a later page once no stage holds it: the same name, so
// the same part. It is written once, as it first came.
TEST_F(PackageWriterTest, WritesTwoObjectsOfOneNameAsOnePartAsTheFirstCame)
{
    JobBuilder job;
    CComPtr<Part> first = job.MakeResource(PartKind::Image, u"/Resources/again.png", "first");
    // Made as the reader makes it, outside the job's registry, which has the name taken.
    CComPtr<Part> second;
    // The name differs from the first's only in ASCII case, so the writer must take it for the
    // same part.
    ASSERT_EQ(platform::pipeline::MakePart(PartKind::Image, u"/resources/AGAIN.png", nullptr, second), S_OK);
    second->SetContent(platform::pipeline::MakeMemoryContent("second"));
    // The second asks to be stored. The deflate method expected below shows its setting is ignored
    // along with its bytes.
    ASSERT_EQ(second->SetCompression(Compression_NotCompressed), S_OK);
    job.AddSequence(u"/FixedDocumentSequence.fdseq", nullptr, kSequenceMarkup);
    job.AddDocument(u"/Documents/1/FixedDocument.fdoc", nullptr, DocumentMarkup({"Pages/1.fpage", "Pages/2.fpage"}));
    job.AddPage(u"/Documents/1/Pages/1.fpage", PageMarkup(), {first});
    job.AddPage(u"/Documents/1/Pages/2.fpage", PageMarkup(), {second});
    ASSERT_EQ(job.Status(), S_OK);

    Written written = WriteParts(output, job.Parts());
    ASSERT_EQ(written.result, S_OK) << written.error.message;
    std::vector<ZipEntry> images;
    for (ZipEntry& entry : ReadZipEntries(output, true)) {
        // Folded is compared with the lowercase name, so an entry of any spelling is gathered.
        if (Folded(entry.name) == "resources/again.png") images.push_back(std::move(entry));
    }
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].name, "Resources/again.png");
    EXPECT_EQ(images[0].bytes, "first");
    // Deflate is the default compression the first object kept.
    EXPECT_EQ(images[0].method, ZIP_CM_DEFLATE);
}

// A reader takes a part named like the relationships part of another for that part's
// relationships, whether or not either has any, and matches names whatever their ASCII case or
// percent-encoding: the writer never writes both, in either order, and a package that would have
// them fails, naming both. What a reader takes for no part's relationships is written: the
// relationships part of a part named as relationships, and one whose part is not in the package.
// A name of the same key not spelled as a relationships part ("%5Frels", "a.png%2Erels") is one
// that a reader refuses: the package fails, naming it.
TEST_F(PackageWriterTest, NeverWritesAPartWhereAReaderWouldTakeItForAnotherPartsRelationships)
{
    const std::u16string other = u"http://example.com/relationships/other";
    // The tail of the message for a name a reader refuses, added after "the part <name>".
    const std::string refusedName = " cannot be written: its name is not a valid part name";
    const struct {
        const char* what;
        const char16_t* withPage1;     // a resource of page 1
        bool page1ResourceRelates;     // it has a relationship of its own (to page 1)
        const char16_t* withPage2;     // a resource of page 2
        const char16_t* packageOnly;   // a part the input carried, written at the end
        std::string message;           // the failure; none when the package is written
        // Only the case where the %5Frels name comes first sets this, so the part that does relate
        // comes second.
        bool page2ResourceRelates = false;
    } cases[] = {
        {"a part, then one named as its relationships", u"/Resources/a.png", false, u"/Resources/_rels/a.png.rels", nullptr,
         "the part /Resources/_rels/a.png.rels takes the place of the relationships of /Resources/a.png"},
        {"one named as the relationships, then the part", u"/Resources/_rels/a.png.rels", false, u"/Resources/a.png", nullptr,
         "the part /Resources/_rels/a.png.rels takes the place of the relationships of /Resources/a.png"},
        {"in other cases", u"/Resources/a.png", false, u"/RESOURCES/_RELS/A.PNG.RELS", nullptr,
         "the part /RESOURCES/_RELS/A.PNG.RELS takes the place of the relationships of /Resources/a.png"},
        {"percent-encoded", u"/Resources/a b.png", false, u"/Resources/_rels/a%20b.png.rels", nullptr,
         "the part /Resources/_rels/a%20b.png.rels takes the place of the relationships of /Resources/a b.png"},
        {"the part percent-encoded", u"/Resources/_rels/a b.png.rels", false, u"/Resources/a%20b.png", nullptr,
         "the part /Resources/_rels/a b.png.rels takes the place of the relationships of /Resources/a%20b.png"},
        {"a name beyond ASCII, percent-encoded", u"/Resources/\u00e4.png", false, u"/Resources/_rels/%C3%A4.png.rels", nullptr,
         "the part /Resources/_rels/%C3%A4.png.rels takes the place of the relationships of /Resources/\u00e4.png"},
        {"a part whose relationships are written, then one named as them, percent-encoded", u"/Resources/a b.png", true,
         u"/Resources/_rels/a%20b.png.rels", nullptr,
         "the part /Resources/_rels/a%20b.png.rels takes the place of the relationships of /Resources/a b.png"},
        {"a carried part, at the end", u"/Resources/a.png", false, nullptr, u"/Resources/_rels/a.png.rels",
         "the part /Resources/_rels/a.png.rels takes the place of the relationships of /Resources/a.png"},
        {"a carried part of another case, at the end", u"/Resources/a.png", true, nullptr, u"/resources/_rels/A.PNG.rels",
         "the part /resources/_rels/A.PNG.rels takes the place of the relationships of /Resources/a.png"},
        {"the relationships of a relationships part", u"/Resources/a.png", true, nullptr, u"/Resources/_rels/_rels/a.png.rels.rels", ""},
        {"the relationships of a part named as relationships", u"/Resources/_rels/b.png.rels", false, u"/Resources/_rels/_rels/b.png.rels.rels",
         nullptr, ""},
        {"an escaped character that needs no escape", u"/Resources/a.png", false, u"/Resources/_rels/a%2Epng.rels", nullptr,
         "the part /Resources/_rels/a%2Epng.rels" + refusedName},
        {"the part so escaped", u"/Resources/_rels/a.png.rels", false, u"/Resources/%61.png", nullptr, "the part /Resources/%61.png" + refusedName},
        {"a part whose relationships are written, then one so escaped", u"/Resources/a.png", true, u"/Resources/_rels/a.png%2Erels", nullptr,
         "the part /Resources/_rels/a.png%2Erels" + refusedName},
        {"a name of the relationships' key not named as relationships", u"/Resources/a.png", false, u"/Resources/%5Frels/a.png.rels", nullptr,
         "the part /Resources/%5Frels/a.png.rels" + refusedName},
        {"that name, then the part with relationships", u"/Resources/%5Frels/a.png.rels", false, u"/Resources/a.png", nullptr,
         "the part /Resources/%5Frels/a.png.rels" + refusedName, true},
        {"the part with relationships, then that name", u"/Resources/a.png", true, u"/Resources/%5Frels/a.png.rels", nullptr,
         "the part /Resources/%5Frels/a.png.rels" + refusedName},
        {"the relationships of a part not in the package", u"/Resources/a.png", false, u"/Resources/_rels/b.png.rels",
         u"/Metadata/_rels/Job_PT_2.xml.rels", ""},
    };
    // Cases run in one fixture, so each restores the earlier file that the previous case may have
    // replaced.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        PutEarlierFile();
        CComPtr<Part> first = ReaderMadeImage(test.withPage1);
        CComPtr<Part> second = ReaderMadeImage(test.withPage2);
        CComPtr<Part> carried = ReaderMadeImage(test.packageOnly);
        // Gives the page 1 resource a relationship of its own, so its relationships part is
        // actually written. For example, for "/Resources/a b.png" that part is
        // "/Resources/_rels/a%20b.png.rels", the name page 2 then tries.
        if (test.page1ResourceRelates) first->AddRelationship(Relationship{other, u"/Documents/1/Pages/1.fpage", u"R1"});
        if (test.page2ResourceRelates) second->AddRelationship(Relationship{other, u"/Documents/1/Pages/1.fpage", u"R1"});

        Written written;
        ASSERT_NO_FATAL_FAILURE(WriteTwoPages(output, first, second, carried, written));
        if (!test.message.empty()) {
            EXPECT_TRUE(FAILED(written.result));
            // The message is the output path, ": ", then the case's text naming both parts, each
            // spelled as it was given.
            EXPECT_EQ(written.error.message, output + ": " + test.message);
            ExpectEarlierFileAlone();
            continue;
        }
        ASSERT_EQ(written.result, S_OK) << written.error.message;
        std::map<std::string, std::string> parts = AssembledParts(output, true);
        // Each given part is written under its name as given. For example,
        // "/Resources/_rels/_rels/a.png.rels.rels" holds "bytes".
        for (const char16_t* name : {test.withPage1, test.withPage2, test.packageOnly}) {
            if (name == nullptr) continue;
            EXPECT_EQ(parts[platform::text::ToUtf8(name)], "bytes") << platform::text::ToUtf8(name);
        }
        // Reopening the package shows a reader accepts what was written.
        test::OpenedPackage again = test::OpenPackage(output);
        EXPECT_EQ(again.result, S_OK) << "the package is not read back: " << again.error.message;
    }
}

// A part made outside the job's factory may have a name that a reader refuses, as a page, a
// resource or a part carried from the input: the package fails, naming it, and nothing is written.
// Names that a reader accepts, however unusual, are written and read back.
TEST_F(PackageWriterTest, NeverWritesAPartUnderANameAReaderRefuses)
{
    // Where the part enters: as a resource of page 1, as an extra fixed page sent after the job's
    // parts, or as a package-only part.
    enum class Place { Resource, Page, Carried };
    const struct {
        const char16_t* name;
        Place place;
        bool written;
    } cases[] = {
        {u"/Resources/a\\b.png", Place::Resource, false},
        {u"/Resources%2Fa.png", Place::Resource, false},
        {u"/Resources/a%5cb.png", Place::Resource, false},
        {u"/Resources//a.png", Place::Resource, false},
        {u"/Resources/./a.png", Place::Resource, false},
        {u"/Resources/a/..", Place::Resource, false},
        {u"/Resources/", Place::Resource, false},
        {u"/Resources/%7Ea.png", Place::Resource, false},
        {u"/Documents/1/Pages/%32.fpage", Place::Page, false},
        {u"/Extra/%2Enotes", Place::Carried, false},
        {u"/Resources/a%20b.png", Place::Resource, true},
        {u"/Resources/%C3%A4 \u00e4.png", Place::Resource, true},
        {u"/Resources/a%25.png", Place::Resource, true},
        {u"/Extra/notes%21.bin", Place::Carried, true},
    };
    for (const auto& test : cases) {
        const std::string name = platform::text::ToUtf8(test.name);
        SCOPED_TRACE(name);
        PutEarlierFile();
        CComPtr<Part> part;
        // A page place gets a fixed-page part, and every other place an image.
        ASSERT_EQ(platform::pipeline::MakePart(test.place == Place::Page ? PartKind::FixedPage : PartKind::Image, test.name, nullptr, part), S_OK);
        part->SetContent(platform::pipeline::MakeMemoryContent(test.place == Place::Page ? PageMarkup() : "bytes"));
        JobBuilder job;
        job.AddSequence(u"/FixedDocumentSequence.fdseq", nullptr, kSequenceMarkup);
        job.AddDocument(u"/Documents/1/FixedDocument.fdoc", nullptr, DocumentMarkup({"Pages/1.fpage"}));
        // Only the resource place attaches the part to page 1. The other places leave the page
        // without resources.
        job.AddPage(u"/Documents/1/Pages/1.fpage", PageMarkup(), test.place == Place::Resource ? std::vector<Part*>{part} : std::vector<Part*>{});
        ASSERT_EQ(job.Status(), S_OK);
        std::vector<SentPart> sent = job.Parts();
        // The page is sent on its own, after the job's parts, and no PageContent of the document
        // names it.
        if (test.place == Place::Page) sent.push_back(SentPart{platform::pipeline::SendKind::FixedPage, CComPtr<IUnknown>(part->Unknown())});

        // For the carried place, the part goes in as package-only and is written at the end.
        Written written = WriteParts(output, sent, test.place == Place::Carried ? std::vector<CComPtr<Part>>{part} : std::vector<CComPtr<Part>>{});
        if (!test.written) {
            // Exactly E_INVALIDARG, not merely a failure.
            EXPECT_EQ(written.result, E_INVALIDARG);
            EXPECT_EQ(written.error.message, output + ": the part " + name + " cannot be written: its name is not a valid part name");
            ExpectEarlierFileAlone();
            continue;
        }
        ASSERT_EQ(written.result, S_OK) << written.error.message;
        // Every written case is a resource or a carried part, so the bytes are "bytes" rather than
        // page markup.
        EXPECT_EQ(AssembledParts(output, true)[name], "bytes");
        test::OpenedPackage again = test::OpenPackage(output);
        EXPECT_EQ(again.result, S_OK) << "the package is not read back: " << again.error.message;
    }
}

// A reader refuses a package with a part whose name is a folder of another's ("/a.png" beside
// "/a.png/b.png"), in any spelling that it matches and whichever came first, also where the other
// is a relationships part or the content types: the package fails, naming both. A name that only
// starts like another's is no folder of it.
TEST_F(PackageWriterTest, NeverWritesAPartInsideAnother)
{
    // Page 1 always has a resource, so its relationships part,
    // /Documents/1/Pages/_rels/1.fpage.rels, is written. That is why the carried
    // "/Documents/1/Pages/_rels" fails, naming the relationships part as the one inside. The last
    // case shares only a prefix, "a.png" against "a.pngx" and "a.p", and is written.
    const struct {
        const char* what;
        const char16_t* withPage1;    // a resource of page 1
        const char16_t* withPage2;    // a resource of page 2
        const char16_t* packageOnly;  // a part the input carried, written at the end
        std::string message;          // the failure; none when the package is written
    } cases[] = {
        {"a part, then one inside it", u"/Resources/a.png", u"/Resources/a.png/b.png", nullptr,
         "the part /Resources/a.png/b.png cannot be written: it lies inside the part /Resources/a.png"},
        {"a part inside one that comes after it", u"/Resources/a.png/b.png", u"/Resources/a.png", nullptr,
         "the part /Resources/a.png/b.png cannot be written: it lies inside the part /Resources/a.png"},
        {"deep inside, in another case and escaped", u"/Resources/a b", u"/RESOURCES/a%20b/c/d.png", nullptr,
         "the part /RESOURCES/a%20b/c/d.png cannot be written: it lies inside the part /Resources/a b"},
        {"a carried part where a page's relationships go", u"/Resources/a.png", nullptr, u"/Documents/1/Pages/_rels",
         "the part /Documents/1/Pages/_rels/1.fpage.rels cannot be written: it lies inside the part /Documents/1/Pages/_rels"},
        {"a part inside the content types", u"/Resources/a.png", u"/[Content_Types].xml/b.png", nullptr,
         "the part /[Content_Types].xml/b.png cannot be written: it lies inside the part /[Content_Types].xml"},
        {"a name that only starts like another", u"/Resources/a.png", u"/Resources/a.pngx/b.png", u"/Resources/a.p/c.png", ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        PutEarlierFile();
        Written written;
        ASSERT_NO_FATAL_FAILURE(
            WriteTwoPages(output, ReaderMadeImage(test.withPage1), ReaderMadeImage(test.withPage2), ReaderMadeImage(test.packageOnly), written));
        if (!test.message.empty()) {
            EXPECT_TRUE(FAILED(written.result));
            EXPECT_EQ(written.error.message, output + ": " + test.message);
            ExpectEarlierFileAlone();
            continue;
        }
        ASSERT_EQ(written.result, S_OK) << written.error.message;
        test::OpenedPackage again = test::OpenPackage(output);
        EXPECT_EQ(again.result, S_OK) << "the package is not read back: " << again.error.message;
    }
}

TEST_F(PackageWriterTest, LeavesDiscardControlPartsOutAndWritesPartsOfNoKnownKind)
{
    JobBuilder job;
    CComPtr<Part> image = job.MakeResource(PartKind::Image, u"/Resources/a.png", "a");
    job.AddSequence(u"/FixedDocumentSequence.fdseq", nullptr, kSequenceMarkup);
    job.AddDocument(u"/Documents/1/FixedDocument.fdoc", nullptr, DocumentMarkup({"Pages/1.fpage", "Pages/2.fpage"}));
    job.AddPage(u"/Documents/1/Pages/1.fpage", PageMarkup(), {image});
    CComPtr<IPartDiscardControl> notice;
    // Attach takes over the reference made by new without adding one. The notice names page 2 as
    // its sentinel and the image as its target.
    notice.Attach(new DiscardNotice(u"/Documents/1/Pages/2.fpage", u"/Resources/a.png"));
    // Sent as an object that is not a part, between page 1 and the unknown part.
    job.AddUnknown(notice);
    // A part of no known kind, which must be written with the generic octet-stream type.
    job.AddUnknownPart(u"/Extra/notes.bin", "notes");
    job.AddPage(u"/Documents/1/Pages/2.fpage", PageMarkup());
    ASSERT_EQ(job.Status(), S_OK);

    Written written = WriteParts(output, job.Parts());
    ASSERT_EQ(written.result, S_OK) << written.error.message;
    std::map<std::string, std::string> parts = AssembledParts(output, true);
    EXPECT_EQ(parts["/Extra/notes.bin"], "notes");
    EXPECT_EQ(DeclaredContentTypes(parts)["/Extra/notes.bin"], "application/octet-stream");
    for (const auto& [name, bytes] : parts) {
        // No written name contains a discard-control part, whatever the case of its first letter.
        EXPECT_EQ(name.find("iscard"), std::string::npos) << name;
    }
    // Nine parts: content types, package relationships, sequence, document, two pages, page 1's
    // relationships, the image and the notes.
    EXPECT_EQ(parts.size(), 9u);  // content types, package rels, fdseq, fdoc, 2 pages, page rels, image, notes
}

TEST_F(PackageWriterTest, WritesTheRelationshipTypesOfTheInputsFormatFamily)
{
    const std::string openXps = "http://schemas.openxps.org/oxps/v1.0/";
    JobBuilder job;
    CComPtr<Part> image = job.MakeResource(PartKind::Image, u"/Resources/a.png", "a");
    CComPtr<Part> ticket = job.MakeTicket(u"/Metadata/Job_PT.xml", "<job/>");
    job.AddSequence(u"/FixedDocumentSequence.fdseq", ticket, kSequenceMarkup);
    job.AddDocument(u"/Documents/1/FixedDocument.fdoc", nullptr, DocumentMarkup({"Pages/1.fpage"}));
    job.AddPage(u"/Documents/1/Pages/1.fpage", PageMarkup(), {image});
    ASSERT_EQ(job.Status(), S_OK);
    // As the input had it: a relative target, an id of its own.
    Relationship start{platform::text::FromUtf8(openXps + "fixedrepresentation"), u"FixedDocumentSequence.fdseq", u"R0"};

    // Given as the package's only relationship, in the place of the start part relationship the
    // writer would otherwise make.
    Written written = WriteParts(output, job.Parts(), {}, {start});
    ASSERT_EQ(written.result, S_OK) << written.error.message;
    std::map<std::string, std::string> parts = AssembledParts(output, true);
    std::map<std::string, std::set<Meaning>> relationships = RelationshipMeanings(parts);
    // The print ticket and required resource relationships also take the family of the input's
    // start relationship type, not the default family of the constants above.
    EXPECT_EQ(relationships["/"], (std::set<Meaning>{{openXps + "fixedrepresentation", "/fixeddocumentsequence.fdseq", false}}));
    EXPECT_EQ(relationships["/FixedDocumentSequence.fdseq"], (std::set<Meaning>{{openXps + "printticket", "/metadata/job_pt.xml", false}}));
    EXPECT_EQ(relationships["/Documents/1/Pages/1.fpage"], (std::set<Meaning>{{openXps + "required-resource", "/resources/a.png", false}}));
    EXPECT_NE(parts["/_rels/.rels"].find("Target=\"FixedDocumentSequence.fdseq\" Id=\"R0\""), std::string::npos)
        << "the input's relationship is kept as it was written: " << parts["/_rels/.rels"];
}

TEST_F(PackageWriterTest, CarriesPackageOnlyPartsWithTheirRelationships)
{
    JobBuilder job;
    CComPtr<Part> core, structure;
    // Made through the job's factory with no known kind, so its content type is set by hand.
    ASSERT_EQ(job.Factory()->CreatePart(PartKind::Unknown, u"/docProps/core.xml", core,
                                        platform::pipeline::MakeMemoryContent("<core/>")),
              S_OK);
    core->SetContentType(u"application/vnd.openxmlformats-package.core-properties+xml");
    ASSERT_EQ(job.Factory()->CreatePart(PartKind::Unknown, u"/Documents/1/Structure/DocStructure.struct", structure,
                                        platform::pipeline::MakeMemoryContent("<DocumentStructure/>")),
              S_OK);
    structure->SetContentType(u"application/vnd.ms-package.xps-documentstructure+xml");
    const std::string structureType = "http://schemas.microsoft.com/xps/2005/06/documentstructure";
    const std::string coreType = "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
    job.AddSequence(u"/FixedDocumentSequence.fdseq", nullptr, kSequenceMarkup);
    CComPtr<Part> document = job.AddDocument(u"/Documents/1/FixedDocument.fdoc", nullptr, DocumentMarkup({"Pages/1.fpage"}));
    // Resolves against the document's folder to /Documents/1/Structure/DocStructure.struct, which
    // exists because `structure` is carried.
    document->AddRelationship(Relationship{platform::text::FromUtf8(structureType), u"Structure/DocStructure.struct", u"rId1"});
    job.AddPage(u"/Documents/1/Pages/1.fpage", PageMarkup());
    ASSERT_EQ(job.Status(), S_OK);

    // Both parts are carried. The core relationship goes from the package root, with a target
    // relative to it.
    Written written = WriteParts(output, job.Parts(), {core, structure},
                                 {Relationship{platform::text::FromUtf8(coreType), u"docProps/core.xml", u"rId3"}});
    ASSERT_EQ(written.result, S_OK) << written.error.message;
    std::map<std::string, std::string> parts = AssembledParts(output, true);
    EXPECT_EQ(parts["/docProps/core.xml"], "<core/>");
    EXPECT_EQ(parts["/Documents/1/Structure/DocStructure.struct"], "<DocumentStructure/>");
    std::map<std::string, std::string> types = DeclaredContentTypes(parts);
    EXPECT_EQ(types["/docProps/core.xml"], "application/vnd.openxmlformats-package.core-properties+xml");
    std::map<std::string, std::set<Meaning>> relationships = RelationshipMeanings(parts);
    // The carried core relationship sits beside the start part relationship the writer makes.
    EXPECT_EQ(relationships["/"], (std::set<Meaning>{{coreType, "/docprops/core.xml", false},
                                                     {kStartPart, "/fixeddocumentsequence.fdseq", false}}));
    EXPECT_EQ(relationships["/Documents/1/FixedDocument.fdoc"],
              (std::set<Meaning>{{structureType, "/documents/1/structure/docstructure.struct", false}}));
}

TEST_F(PackageWriterTest, GivesEveryRelationshipAnIdOfItsOwn)
{
    JobBuilder job;
    CComPtr<Part> image = job.MakeResource(PartKind::Image, u"/Resources/a.png", "a");
    CComPtr<Part> fragment;
    ASSERT_EQ(job.Factory()->CreatePart(PartKind::Unknown, u"/Structure/1.frag", fragment, platform::pipeline::MakeMemoryContent("f")), S_OK);
    job.AddSequence(u"/FixedDocumentSequence.fdseq", nullptr, kSequenceMarkup);
    job.AddDocument(u"/Documents/1/FixedDocument.fdoc", nullptr, DocumentMarkup({"Pages/1.fpage"}));
    CComPtr<Part> page = job.AddPage(u"/Documents/1/Pages/1.fpage", PageMarkup(), {image});
    const std::u16string fragments = u"http://schemas.microsoft.com/xps/2005/06/storyfragments";
    // Both of the page's own relationships use id R1, and the image relationship needs an id as
    // well, so three distinct ids are expected.
    page->AddRelationship(Relationship{fragments, u"/Structure/1.frag", u"R1"});
    // The fourth field marks the target external, so it needs no part in the package.
    page->AddRelationship(Relationship{u"http://example.com/link", u"http://example.com/", u"R1", true});
    ASSERT_EQ(job.Status(), S_OK);

    // The fragment is carried so that the page's relationship names a part the package holds.
    Written written = WriteParts(output, job.Parts(), {fragment});
    ASSERT_EQ(written.result, S_OK) << written.error.message;
    std::string markup = AssembledParts(output, true)["/Documents/1/Pages/_rels/1.fpage.rels"];
    std::set<std::string> ids;
    // Captures the value of each Id attribute in the page's relationships markup.
    static const std::regex id(" Id=\"([^\"]*)\"");
    for (auto match = std::sregex_iterator(markup.begin(), markup.end(), id); match != std::sregex_iterator(); ++match) {
        EXPECT_TRUE(ids.insert((*match)[1]).second) << "repeated id " << (*match)[1] << " in " << markup;
    }
    EXPECT_EQ(ids.size(), 3u) << markup;
    // The first relationship given with R1 keeps it, and the later one gets another id.
    EXPECT_NE(markup.find("Target=\"/Structure/1.frag\" Id=\"R1\""), std::string::npos) << "the first keeps its id: " << markup;
    EXPECT_NE(markup.find("TargetMode=\"External\""), std::string::npos) << markup;
}

// Every relationship written names a part of the package. One that names a part that never came
// waits for the end: the input's part of that name is carried over, one to a part that the job
// left out (a page made into tiles) goes, and any other fails the package in one line that names
// the relationship and its part, the file that was there kept as it was.
TEST_F(PackageWriterTest, WritesNoRelationshipToAPartThePackageDoesNotHold)
{
    const std::u16string other = u"http://example.com/relationships/other";
    const std::string otherType = "http://example.com/relationships/other";
    // Relative targets resolve against the source's folder. "../../../Metadata/Gone.xml" from
    // /Documents/1/Pages/1.fpage gives /Metadata/Gone.xml, and "9.fpage" gives
    // /Documents/1/Pages/9.fpage, as the messages show.
    const struct {
        const char* what;
        std::vector<Relationship> page1;    // page 1's relationships besides its resource
        std::vector<Relationship> package;  // the package's besides the start part
        const char* message;                // the failure, if any
        std::set<Meaning> page1Written;     // otherwise
        std::set<Meaning> packageWritten;
    } cases[] = {
        {"a part that never came, from a page",
         {Relationship{other, u"../../../Metadata/Gone.xml", u"R7"}},
         {},
         "out.xps: relationship R7 of /Documents/1/Pages/1.fpage names /Metadata/Gone.xml, which is not in the package",
         {},
         {}},
        {"a part that never came, from the package",
         {},
         {Relationship{other, u"/Gone/part.bin", u"rId9"}},
         "out.xps: relationship rId9 of the package names /Gone/part.bin, which is not in the package",
         {},
         {}},
        {"a target that names no part", {Relationship{other, u"#fragment", u"R7"}}, {}, "relationship R7 of /Documents/1/Pages/1.fpage names #fragment", {}, {}},
        {"a part of the input, from a page and from the package",
         {Relationship{other, u"/Metadata/Input_PT.xml", u"R7"}},
         {Relationship{other, u"Metadata/Input_PT.xml", u"rId9"}},
         nullptr,
         {{kRequiredResource, "/resources/a.png", false}, {otherType, "/metadata/input_pt.xml", false}},
         {{kStartPart, "/fixeddocumentsequence.fdseq", false}, {otherType, "/metadata/input_pt.xml", false}}},
        {"a page the job left out",
         {Relationship{other, u"9.fpage", u"R7"}},
         {Relationship{other, u"/Documents/1/Pages/9.fpage", u"rId9"}},
         nullptr,
         {{kRequiredResource, "/resources/a.png", false}},
         {{kStartPart, "/fixeddocumentsequence.fdseq", false}}},
        {"a page sent later", {Relationship{other, u"2.fpage", u"R7"}}, {}, nullptr,
         {{kRequiredResource, "/resources/a.png", false}, {otherType, "/documents/1/pages/2.fpage", false}},
         {{kStartPart, "/fixeddocumentsequence.fdseq", false}}},
    };
    // What the input has: a ticket, which is written when named, and a page that the job left out.
    std::vector<std::u16string> asked;
    // Records every name asked for. It marks only page 9 as left out and makes a ticket only for
    // Input_PT. For any other name it returns S_OK with no part.
    UnsentPartLookup input = [&](const std::u16string& name, CComPtr<Part>& part, bool& leftOut) -> HRESULT {
        asked.push_back(name);
        leftOut = name == u"/Documents/1/Pages/9.fpage";
        if (name != u"/Metadata/Input_PT.xml") return S_OK;
        HRESULT hr = platform::pipeline::MakePart(PartKind::PrintTicket, name, nullptr, part);
        if (SUCCEEDED(hr)) part->SetContent(platform::pipeline::MakeMemoryContent("<input/>"));
        return hr;
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        PutEarlierFile();
        asked.clear();
        JobBuilder job;
        CComPtr<Part> image = job.MakeResource(PartKind::Image, u"/Resources/a.png", "a");
        job.AddSequence(u"/FixedDocumentSequence.fdseq", nullptr, kSequenceMarkup);
        job.AddDocument(u"/Documents/1/FixedDocument.fdoc", nullptr, DocumentMarkup({"Pages/1.fpage", "Pages/2.fpage"}));
        CComPtr<Part> page = job.AddPage(u"/Documents/1/Pages/1.fpage", PageMarkup(), {image});
        for (const Relationship& relationship : test.page1) page->AddRelationship(relationship);
        job.AddPage(u"/Documents/1/Pages/2.fpage", PageMarkup());
        ASSERT_EQ(job.Status(), S_OK);

        // Failing cases get no lookup at all, so the failure does not depend on how the lookup
        // answers.
        Written written = WriteParts(output, job.Parts(), {}, test.package, test.message ? nullptr : input);
        if (test.message) {
            EXPECT_TRUE(FAILED(written.result));
            EXPECT_NE(written.error.message.find(test.message), std::string::npos) << written.error.message;
            // The whole error stays on one line.
            EXPECT_EQ(written.error.message.find('\n'), std::string::npos) << written.error.message;
            ExpectEarlierFileAlone();
            continue;
        }
        ASSERT_EQ(written.result, S_OK) << written.error.message;
        std::map<std::string, std::string> parts = AssembledParts(output, true);
        std::map<std::string, std::set<Meaning>> relationships = RelationshipMeanings(parts);
        EXPECT_EQ(relationships["/Documents/1/Pages/1.fpage"], test.page1Written);
        EXPECT_EQ(relationships["/"], test.packageWritten);
        // The input's ticket is written exactly when page 1 relates to it, giving a count of 0 or
        // 1.
        EXPECT_EQ(parts.count("/Metadata/Input_PT.xml"), test.page1Written.count({otherType, "/metadata/input_pt.xml", false}));
        for (const auto& [source, meanings] : relationships) {
            for (const Meaning& meaning : meanings) {
                const std::string& target = std::get<1>(meaning);
                // Every relationship target must match a written part by its folded name, unless
                // the relationship is external.
                const bool found = std::any_of(parts.begin(), parts.end(), [&](const auto& part) { return Folded(part.first) == target; });
                EXPECT_TRUE(std::get<2>(meaning) || found) << source << " names " << target;
            }
        }
        // Only what never came is asked for.
        for (const std::u16string& name : asked) EXPECT_TRUE(name == u"/Metadata/Input_PT.xml" || name == u"/Documents/1/Pages/9.fpage");
    }
}

// However the package fails, the output folder holds nothing afterwards: no package, no spool,
// no half-written archive.
TEST_F(PackageWriterTest, AFailedPackageLeavesNoFileBehind)
{
    const struct {
        const char* what;
        std::function<void(JobBuilder&)> assemble;
        bool commit;
        // A text that must appear in the error; empty matches any message.
        const char* message;  // part of the error; empty when the writer is only abandoned
    } cases[] = {
        {"abandoned before Commit",
         [](JobBuilder& job) {
             job.AddSequence(u"/FixedDocumentSequence.fdseq", nullptr, kSequenceMarkup);
             job.AddDocument(u"/Documents/1/FixedDocument.fdoc", nullptr, DocumentMarkup({"Pages/1.fpage"}));
             job.AddPage(u"/Documents/1/Pages/1.fpage", PageMarkup());
         },
         false, ""},
        {"nothing sent", [](JobBuilder&) {}, true, "no fixed document sequence"},
        {"a page outside any document",
         [](JobBuilder& job) {
             job.AddSequence(u"/FixedDocumentSequence.fdseq", nullptr, kSequenceMarkup);
             job.AddPage(u"/Documents/1/Pages/1.fpage", PageMarkup());
         },
         true, "before any fixed document"},
        {"content that cannot be read",
         [](JobBuilder& job) {
             CComPtr<Part> image = job.MakeResource(PartKind::Image, u"/Resources/broken.png", "x");
             image->SetContent(platform::pipeline::MakeFailedContent(STG_E_READFAULT));
             job.AddSequence(u"/FixedDocumentSequence.fdseq", nullptr, kSequenceMarkup);
             job.AddDocument(u"/Documents/1/FixedDocument.fdoc", nullptr, DocumentMarkup({"Pages/1.fpage"}));
             job.AddPage(u"/Documents/1/Pages/1.fpage", PageMarkup(), {image});
         },
         true, "/Resources/broken.png"},
        {"document markup that is not XML",
         [](JobBuilder& job) {
             job.AddSequence(u"/FixedDocumentSequence.fdseq", nullptr, kSequenceMarkup);
             job.AddDocument(u"/Documents/1/FixedDocument.fdoc", nullptr, "<FixedDocument><PageContent");
             job.AddPage(u"/Documents/1/Pages/1.fpage", PageMarkup());
         },
         true, "not well-formed"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // A folder of its own for each case, apart from the fixture's, so an empty file list means
        // nothing at all was left.
        ScratchFolder scratch;
        JobBuilder job;
        test.assemble(job);
        {
            std::unique_ptr<PackageWriter> writer;
            PackageError error;
            ASSERT_EQ(PackageWriter::Create(scratch.File("out.xps"), writer, error), S_OK) << error.message;
            HRESULT hr = S_OK;
            for (const SentPart& part : job.Parts()) {
                // After the first failure no more parts are sent, but the loop runs on to its end.
                if (SUCCEEDED(hr)) hr = writer->Receive(part);
            }
            if (test.commit) {
                // Commit fails and Error() reports a failure too. In the "nothing sent" case,
                // Commit is called without any part received.
                EXPECT_TRUE(FAILED(writer->Commit(error)));
                EXPECT_TRUE(FAILED(writer->Error().code));
                EXPECT_NE(error.message.find(test.message), std::string::npos) << error.message;
                EXPECT_EQ(error.message.find('\n'), std::string::npos) << error.message;
            }
        }
        // Nothing is left, whether the writer failed or was only abandoned.
        EXPECT_EQ(scratch.Files(), std::vector<std::string>{});
    }
}

TEST_F(PackageWriterTest, CannotBeCreatedWhereNoFileCanBeWritten)
{
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {folder.File("missing/out.xps"), "cannot write in"},
        {folder.Path().string(), "is a folder"},
        {"", "not a file name"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        std::unique_ptr<PackageWriter> writer;
        PackageError error;
        EXPECT_TRUE(FAILED(PackageWriter::Create(test.path, writer, error)));
        // On failure the writer is left null.
        EXPECT_FALSE(writer);
        EXPECT_NE(error.message.find(test.message), std::string::npos) << error.message;
    }
}

TEST_F(PackageWriterTest, CommitsOnce)
{
    JobBuilder job;
    job.AddSequence(u"/FixedDocumentSequence.fdseq", nullptr, kSequenceMarkup);
    job.AddDocument(u"/Documents/1/FixedDocument.fdoc", nullptr, DocumentMarkup({"Pages/1.fpage"}));
    job.AddPage(u"/Documents/1/Pages/1.fpage", PageMarkup());
    std::unique_ptr<PackageWriter> writer;
    PackageError error;
    ASSERT_EQ(PackageWriter::Create(output, writer, error), S_OK);
    for (const SentPart& part : job.Parts()) ASSERT_EQ(writer->Receive(part), S_OK);
    ASSERT_EQ(writer->Commit(error), S_OK) << error.message;
    // A second Commit returns exactly E_UNEXPECTED, and a Receive after Commit fails.
    EXPECT_EQ(writer->Commit(error), E_UNEXPECTED);
    EXPECT_TRUE(FAILED(writer->Receive(job.Parts().back())));
    // The committed package is the only file, and neither the second Commit nor the late Receive
    // added one.
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"out.xps"});
}

}  // namespace
}  // namespace host::pipetest
