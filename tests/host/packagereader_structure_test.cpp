// Packages that are broken, or sound in unusual ways: the reader opens the sound ones and refuses
// the others with a message that names the problem, never crashing or hanging.
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "host/package/zip/zipsource.h"
#include "packagereader_builder.h"
#include "platform/pipeline/fixedpagepart.h"

namespace host::test {
namespace {

using platform::pipeline::FixedPagePart;
using platform::pipeline::SendKind;
// One package to open: `change` edits the minimal package's entries, and `message` is text that
// the reader's error must contain. When `message` is empty, the package must open and send the
// same two pages and image that the minimal package does.
struct StructureCase {
    const char* name;
    std::function<void(Entries&)> change;
    const char* message;  // empty: the package opens
};

// gtest uses this to print the parameter when a case fails, so the report shows the case's name
// and not the raw bytes of the struct and its std::function.
void PrintTo(const StructureCase& c, std::ostream* os) { *os << c.name; }

// OpensOrNamesTheProblem checks the message with find, so it only needs to appear in the error. A
// message that ends in ": ", as in the malformed XML cases, leaves whatever the parser says after
// it unchecked.
const StructureCase kCases[] = {
    {"Minimal", [](Entries&) {}, ""},
    {"NoFixedRepresentation",
     [](Entries& e) { Replace(e, "_rels/.rels", Relationships(Relationship("R0", "http://example.com/other", "/Documents/1/Pages/1.fpage"))); },
     "no fixed document sequence"},
    {"NoPackageRelationships", [](Entries& e) { Remove(e, "_rels/.rels"); }, "no fixed document sequence"},
    {"NoContentTypes", [](Entries& e) { Remove(e, "[Content_Types].xml"); }, "not an XPS package: it has no [Content_Types].xml"},
    {"MissingPage",
     [](Entries& e) { Remove(e, "Documents/1/Pages/2.fpage"); },
     "page /Documents/1/Pages/2.fpage is missing (from /Documents/1/FixedDocument.fdoc)"},
    {"MissingDocument",
     [](Entries& e) { Remove(e, "Documents/1/FixedDocument.fdoc"); },
     "fixed document /Documents/1/FixedDocument.fdoc is missing"},
    {"MissingRelationshipTarget",
     [](Entries& e) { Remove(e, "Resources/a.png"); },
     "relationship target /Resources/a.png is missing (from /Documents/1/Pages/1.fpage)"},
    {"MissingSequence", [](Entries& e) { Remove(e, "FixedDocumentSequence.fdseq"); },
     "relationship target /FixedDocumentSequence.fdseq is missing (from /)"},
    {"MalformedDocument",
     [](Entries& e) { Replace(e, "Documents/1/FixedDocument.fdoc", "<FixedDocument><PageContent></FixedDocument>"); },
     "malformed XML in /Documents/1/FixedDocument.fdoc: "},
    {"MalformedRelationships",
     [](Entries& e) { Replace(e, "Documents/1/Pages/_rels/1.fpage.rels", "<Relationships"); },
     "malformed XML in /Documents/1/Pages/_rels/1.fpage.rels: "},
    {"MalformedContentTypes", [](Entries& e) { Replace(e, "[Content_Types].xml", "\x01"); }, "malformed XML in /[Content_Types].xml: "},
    {"DocumentTypeDeclaration",
     [](Entries& e) {
         // The entity "b" expands to eight copies of "a". The reader must refuse any document type
         // declaration rather than expand one. The substr keeps kContentTypes from just after its
         // "?>", so the DOCTYPE opens the part.
         Replace(e, "[Content_Types].xml",
                 "<!DOCTYPE Types [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>" +
                     kContentTypes.substr(kContentTypes.find("?>") + 2));
     },
     "malformed XML in /[Content_Types].xml: a document type declaration is not allowed"},
    // A prefix used without its declaration is a namespace error, which leaves the markup
    // well-formed: the structure is read as before.
    {"UndeclaredPrefixes",
     [](Entries& e) {
         // Cutting at rfind("</Types>") and adding the tag back puts the prefixed element last
         // inside Types.
         Replace(e, "[Content_Types].xml", kContentTypes.substr(0, kContentTypes.rfind("</Types>")) + "<x:Extra/></Types>");
         // The undeclared prefix is also on a relationship attribute. Beside it is an external
         // link, the one relationship that the check of the first page counts later.
         Replace(e, "Documents/1/Pages/_rels/1.fpage.rels",
                 Relationships(Relationship("R1", kXps + "required-resource", "../../../Resources/a.png", " x:note=\"1\"") +
                               Relationship("R2", "http://example.com/link", "http://example.com/", " TargetMode=\"External\"")));
         // Only the first PageContent carries the prefix, and both pages must still be read.
         Replace(e, "Documents/1/FixedDocument.fdoc",
                 "<FixedDocument xmlns=\"" + kXpsNamespace + "\"><PageContent Source=\"Pages/1.fpage\" x:note=\"1\"/>"
                 "<PageContent Source=\"Pages/2.fpage\"/></FixedDocument>");
     },
     ""},
    // An encoding whose characters are made of bytes below 0x80 is read as the parser reads it.
    {"ContentTypesInIso2022Jp",
     [](Entries& e) {
         // Only the declared encoding changes; the bytes that follow are the same ASCII. The
         // reader must read the part in that encoding and not refuse it.
         Replace(e, "[Content_Types].xml",
                 "<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?>" + kContentTypes.substr(kContentTypes.find("?>") + 2));
     },
     ""},
    {"SequenceOfAnotherKind",
     [](Entries& e) { Replace(e, "FixedDocumentSequence.fdseq", FixedDocument({})); },
     "/FixedDocumentSequence.fdseq is not a fixed document sequence"},
    {"PageListedTwice",
     [](Entries& e) {
         // The second reference is absolute and spelled in another case. Names match in ASCII
         // case, so this is page 1 listed twice, and the error quotes the second spelling.
         Replace(e, "Documents/1/FixedDocument.fdoc", FixedDocument({"Pages/1.fpage", "/documents/1/pages/1.fpage"}));
     },
     "page /documents/1/pages/1.fpage is referenced more than once"},
    {"RelationshipWithoutTarget",
     [](Entries& e) { Replace(e, "Documents/1/Pages/_rels/1.fpage.rels", Relationships("<Relationship Id=\"R1\" Type=\"x\"/>")); },
     "/Documents/1/Pages/_rels/1.fpage.rels: a relationship lacks its Type or Target"},
    {"NamesDifferingOnlyInCase", [](Entries& e) { e.emplace_back("resources/A.PNG", "x"); },
     "the package has two parts named /Resources/a.png and /resources/A.PNG"},
    {"MixedCaseEntryNames",
     [](Entries& e) {
         // Stored names may differ in case from the references to them and from each other's
         // folders, and the package still opens.
         Rename(e, "Documents/1/Pages/1.fpage", "DOCUMENTS/1/pages/1.FPAGE");
         Rename(e, "Documents/1/Pages/_rels/1.fpage.rels", "documents/1/PAGES/_RELS/1.fpage.RELS");
         Rename(e, "Resources/a.png", "resources/A.png");
     },
     ""},
    {"PercentEncodedReferences",
     [](Entries& e) {
         // The stored name has a space, and the reference spells it as %20. Both name one part.
         Rename(e, "Documents/1/Pages/2.fpage", "Documents/1/Pages/zwei seite.fpage");
         Replace(e, "Documents/1/FixedDocument.fdoc", FixedDocument({"Pages/1.fpage", "Pages/zwei%20seite.fpage"}));
     },
     ""},
    {"InterleavedPieces",
     [](Entries& e) {
         // As the PieceMissing cases show, Split makes one piece per number plus a last piece.
         // Here the four pieces include an empty one, and their suffixes are spelled in other
         // cases than ".piece" and ".last.piece".
         Split(e, "[Content_Types].xml", {10, 0, 200}, ".PIECE", ".Last.Piece");
         Split(e, "Documents/1/FixedDocument.fdoc", {5});
         Split(e, "Documents/1/Pages/1.fpage", {3, 3});
         // An empty first piece, with everything in the last piece.
         Split(e, "_rels/.rels", {0});
         // Pieces may come in any order among the other entries.
         std::reverse(e.begin(), e.end());
     },
     ""},
    {"PieceMissing",
     [](Entries& e) {
         // {5, 5} makes pieces [0], [1] and a last piece [2]. Removing [1] leaves a gap in the
         // indices.
         Split(e, "Documents/1/FixedDocument.fdoc", {5, 5});
         Remove(e, "Documents/1/FixedDocument.fdoc/[1].piece");
     },
     "interleaved part /Documents/1/FixedDocument.fdoc has missing, repeated or misplaced pieces"},
    {"LastPieceMissing",
     [](Entries& e) {
         // {5} makes [0] and a last piece [1]. Removing [1] leaves the part with no end.
         Split(e, "Documents/1/FixedDocument.fdoc", {5});
         Remove(e, "Documents/1/FixedDocument.fdoc/[1].last.piece");
     },
     "interleaved part /Documents/1/FixedDocument.fdoc has missing, repeated or misplaced pieces"},
    {"PiecesBesideTheWholePart",
     [](Entries& e) { e.emplace_back("Documents/1/FixedDocument.fdoc/[0].last.piece", "<x/>"); },
     "the package stores /Documents/1/FixedDocument.fdoc twice"},
    {"EntryNameWithDotSegment", [](Entries& e) { e.emplace_back("Resources/../b.png", "x"); },
     "ZIP entry name Resources/../b.png is not a valid part name"},
    // Names that another reader takes for other segments than ours (an encoded slash, a
    // backslash, an encoded "_" of "_rels") are no part names, stored or referred to.
    {"EntryNameWithAnEncodedSlash",
     [](Entries& e) {
         // The stored name is refused as it is stored, so the reference to it on the next line
         // never gets resolved.
         Rename(e, "Documents/1/Pages/2.fpage", "Documents%2F1%2FPages%2F2.fpage");
         Replace(e, "Documents/1/FixedDocument.fdoc", FixedDocument({"Pages/1.fpage", "/Documents%2F1%2FPages%2F2.fpage"}));
     },
     "ZIP entry name Documents%2F1%2FPages%2F2.fpage is not a valid part name"},
    {"EntryNameWithABackslash", [](Entries& e) { Rename(e, "Documents/1/Pages/2.fpage", "Documents/1/Pages\\2.fpage"); },
     "ZIP entry name Documents/1/Pages\\2.fpage is not a valid part name"},
    {"RelationshipsPartWithAnEncodedUnderscore",
     [](Entries& e) { Rename(e, "Documents/1/Pages/_rels/1.fpage.rels", "Documents/1/Pages/%5Frels/1.fpage.rels"); },
     "ZIP entry name Documents/1/Pages/%5Frels/1.fpage.rels is not a valid part name"},
    {"PageReferenceWithAnEncodedSlash",
     [](Entries& e) { Replace(e, "Documents/1/FixedDocument.fdoc", FixedDocument({"Pages/1.fpage", "Pages%2f2.fpage"})); },
     "page /Documents/1/Pages%2f2.fpage is not a valid part name (from /Documents/1/FixedDocument.fdoc)"},
    {"DocumentReferenceToAFolder",
     [](Entries& e) {
         // "Documents/1/FixedDocument.fdoc/.." resolves against the sequence to "/Documents/1/". A
         // name ending in a slash is a folder, not a part.
         Replace(e, "FixedDocumentSequence.fdseq",
                 "<FixedDocumentSequence xmlns=\"" + kXpsNamespace + "\"><DocumentReference Source=\"Documents/1/FixedDocument.fdoc/..\"/></FixedDocumentSequence>");
     },
     "fixed document /Documents/1/ is not a valid part name"},
    {"RelationshipTargetWithBackslashes",
     [](Entries& e) {
         // Backslashes are not turned into slashes. The target stays relative, is joined to the
         // page's folder as it stands, and is refused.
         Replace(e, "Documents/1/Pages/_rels/1.fpage.rels",
                 Relationships(Relationship("R1", kXps + "required-resource", "..\\..\\..\\Resources\\a.png")));
     },
     "relationship target /Documents/1/Pages/..\\..\\..\\Resources\\a.png is not a valid part name (from /Documents/1/Pages/1.fpage)"},
    {"RelationshipTargetWithEncodedDots",
     [](Entries& e) {
         // Escaped dots do not count as ".." segments, so nothing climbs a folder, and the joined
         // name is refused.
         Replace(e, "Documents/1/Pages/_rels/1.fpage.rels",
                 Relationships(Relationship("R1", kXps + "required-resource", "%2E%2E/%2E%2E/%2e%2e/Resources/a.png")));
     },
     "relationship target /Documents/1/Pages/%2E%2E/%2E%2E/%2e%2e/Resources/a.png is not a valid part name (from /Documents/1/Pages/1.fpage)"},
    {"RelationshipTargetOnAnotherHost",
     [](Entries& e) {
         // A target that starts with "//" names a host and not a path inside the package. It is
         // reported missing and quoted as written, not joined to the page's folder.
         Replace(e, "Documents/1/Pages/_rels/1.fpage.rels", Relationships(Relationship("R1", kXps + "required-resource", "//Resources/a.png")));
     },
     "relationship target //Resources/a.png is missing (from /Documents/1/Pages/1.fpage)"},
    {"PageContentNamesAnImage",
     [](Entries& e) {
         // The content type decides what a part may be. This part's name ends in .png, and the
         // error reports image/png for it, so it cannot be listed as a page.
         e.emplace_back("Documents/1/Pages/3.png", "\x89PNG");
         Replace(e, "Documents/1/FixedDocument.fdoc", FixedDocument({"Pages/1.fpage", "Pages/3.png"}));
     },
     "/Documents/1/Pages/3.png is not a fixed page: its content type is image/png"},
    {"DocumentReferenceNamesAPage",
     [](Entries& e) {
         // The reverse case: a document reference that names a page is refused by its content type
         // in the same way.
         Replace(e, "FixedDocumentSequence.fdseq",
                 "<FixedDocumentSequence xmlns=\"" + kXpsNamespace + "\"><DocumentReference Source=\"Documents/1/Pages/2.fpage\"/></FixedDocumentSequence>");
     },
     "/Documents/1/Pages/2.fpage is not a fixed document: its content type is application/vnd.ms-package.xps-fixedpage+xml"},
    {"PartInsideAPart", [](Entries& e) { e.emplace_back("Documents/1/Pages/1.fpage/extra.png", "x"); },
     "the package has a part /Documents/1/Pages/1.fpage and a part inside it, /Documents/1/Pages/1.fpage/extra.png"},
    {"PartInsideAPartOfAnotherCase", [](Entries& e) { e.emplace_back("resources/A.png/b.png", "x"); },
     "the package has a part /Resources/a.png and a part inside it, /resources/A.png/b.png"},
    {"PartDeepInsideAPartSpelledWithEscapes",
     [](Entries& e) {
         // The two names differ in case and in whether the space is escaped. The reader matches
         // both, so the deep name lies inside the first one. The error quotes both names as they
         // are stored.
         e.emplace_back("Other/My%20Folder", "x");
         e.emplace_back("other/my folder/a/b/c.bin", "x");
     },
     "the package has a part /Other/My%20Folder and a part inside it, /other/my folder/a/b/c.bin"},
    {"PieceWithANegativeIndex",
     [](Entries& e) {
         // The index in brackets must be a number from 0 on. A minus sign is refused, and so is a
         // letter (next case), with the entry quoted.
         Split(e, "Documents/1/FixedDocument.fdoc", {5});
         Rename(e, "Documents/1/FixedDocument.fdoc/[1].last.piece", "Documents/1/FixedDocument.fdoc/[-1].last.piece");
     },
     "ZIP entry Documents/1/FixedDocument.fdoc/[-1].last.piece is a piece whose index is not a number from 0 on"},
    {"PieceWithAnIndexThatIsNoNumber",
     [](Entries& e) {
         Split(e, "Documents/1/FixedDocument.fdoc", {5});
         Rename(e, "Documents/1/FixedDocument.fdoc/[0].piece", "Documents/1/FixedDocument.fdoc/[x].piece");
     },
     "ZIP entry Documents/1/FixedDocument.fdoc/[x].piece is a piece whose index is not a number from 0 on"},
    {"RelationshipToARelationshipsPart",
     [](Entries& e) {
         // Pointing a relationship at a relationships part is refused even though that part
         // exists.
         Replace(e, "Documents/1/Pages/_rels/1.fpage.rels", Relationships(Relationship("R1", "http://example.com/x", "/_rels/.rels")));
     },
     "relationship target /_rels/.rels is a relationships part, which nothing may relate to (from /Documents/1/Pages/1.fpage)"},
};

class PackageReaderStructure : public ::testing::TestWithParam<StructureCase> {};

TEST_P(PackageReaderStructure, OpensOrNamesTheProblem)
{
    // Each instance builds its package in its own temporary folder, starting from the minimal
    // package.
    const StructureCase& c = GetParam();
    Entries entries = MinimalPackage();
    c.change(entries);
    TempFolder folder;
    const std::string path = folder.File("package.xps");
    ASSERT_TRUE(WriteZip(path, entries));
    OpenedPackage opened = OpenPackage(path);
    // message is a const char*; it is wrapped in std::string to test for "".
    if (std::string(c.message).empty()) {
        ASSERT_EQ(opened.result, S_OK) << opened.error.message;
        // Each opening case keeps the minimal package's two pages, so five parts are sent and the
        // pages are the last two, at [3] and [4].
        std::vector<SentPart> sent = SendAll(*opened.reader, opened.factory);
        ASSERT_EQ(sent.size(), 5u);
        // The static_cast relies on sent[3] being the first page.
        auto* first = static_cast<FixedPagePart*>(PartOf(sent[3]));
        ASSERT_EQ(first->Resources().size(), 1u);
        EXPECT_EQ(Bytes(*first->Resources()[0].part), std::string("\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ(Bytes(*first), Page("one"));
        EXPECT_EQ(first->ContentType(), u"application/vnd.ms-package.xps-fixedpage+xml");
        // Only one relationship is left on the first page, as the comment says; the image is
        // reached through Resources instead.
        EXPECT_EQ(first->Relationships().size(), 1u);  // the hyperlink
        EXPECT_EQ(Bytes(*PartOf(sent[4])), Page("two"));
        EXPECT_TRUE(opened.reader->PackageOnlyParts().empty());
    } else {
        // On refusal there is no reader. The error's code equals the returned result, and the
        // message is a single line.
        EXPECT_TRUE(FAILED(opened.result));
        EXPECT_FALSE(opened.reader);
        EXPECT_EQ(opened.error.code, opened.result);
        EXPECT_NE(opened.error.message.find(c.message), std::string::npos) << opened.error.message;
        EXPECT_EQ(opened.error.message.find('\n'), std::string::npos) << opened.error.message;
    }
}

// The name generator makes each instance's test name its case name, so the names in kCases must be
// valid identifiers.
INSTANTIATE_TEST_SUITE_P(Synthetic, PackageReaderStructure, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The reader names parts by how the references resolve, not by how the ZIP stores them.
TEST(PackageReaderStructure, NamesPartsAsTheReferencesSpellThem)
{
    Entries entries = MinimalPackage();
    Rename(entries, "Documents/1/Pages/1.fpage", "DOCUMENTS/1/pages/1.FPAGE");
    Rename(entries, "Documents/1/Pages/2.fpage", "Documents/1/Pages/zwei seite.fpage");
    // "./Pages/1.fpage" resolves to /Documents/1/Pages/1.fpage, in the reference's case and not
    // the stored "DOCUMENTS/1/pages/1.FPAGE". The escaped space stays %20 in the name.
    Replace(entries, "Documents/1/FixedDocument.fdoc", FixedDocument({"./Pages/1.fpage", "Pages/zwei%20seite.fpage"}));
    TempFolder folder;
    ASSERT_TRUE(WriteZip(folder.File("p.xps"), entries));
    OpenedPackage opened = OpenPackage(folder.File("p.xps"));
    ASSERT_EQ(opened.result, S_OK) << opened.error.message;
    std::vector<SentPart> sent = SendAll(*opened.reader, opened.factory);
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(PartOf(sent[3])->Name(), u"/Documents/1/Pages/1.fpage");
    EXPECT_EQ(PartOf(sent[4])->Name(), u"/Documents/1/Pages/zwei%20seite.fpage");
    EXPECT_EQ(static_cast<FixedPagePart*>(PartOf(sent[3]))->Resources()[0].name, u"/Resources/a.png");
    // Names of the package's own parts are taken: a stage cannot make a part over them.
    EXPECT_TRUE(opened.factory->Names().Contains(u"/[Content_Types].xml"));
    EXPECT_TRUE(opened.factory->Names().Contains(u"/_rels/.rels"));
    // This spelling matches neither the stored name nor the resolved one, so Contains matches in
    // ASCII case.
    EXPECT_TRUE(opened.factory->Names().Contains(u"/documents/1/pages/1.fpage"));
}

TEST(PackageReaderStructure, RefusesFilesThatAreNoSoundZip)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    TempFolder folder;
    // A sound package cut short loses its directory.
    const std::string whole = TestPackage("remote_dict_shared_1p.xps");
    std::ifstream in(whole, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // One cut loses two thirds of the file, the other only its last 30 bytes. The comment above
    // says both lose the directory.
    for (std::size_t keep : {bytes.size() * 2 / 3, bytes.size() - 30}) {
        // Opening with trunc replaces the earlier cut on each pass.
        std::ofstream(folder.File("cut.xps"), std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(keep));
        OpenedPackage opened = OpenPackage(folder.File("cut.xps"));
        EXPECT_TRUE(FAILED(opened.result)) << keep;
        EXPECT_NE(opened.error.message.find("truncated or damaged ZIP archive"), std::string::npos) << opened.error.message;
    }
    // A zero-byte file, which must be reported as not a ZIP archive.
    std::ofstream(folder.File("empty.xps"), std::ios::binary | std::ios::trunc);

    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {TestPackage("invalid/encrypted_cfb_not_zip.xps"), "not a ZIP archive"},
        {TestPackage("invalid/corrupt_local_headers.xps"), "damaged ZIP archive: the local header of "},
        {folder.File("empty.xps"), "not a ZIP archive"},
        {folder.File("absent.xps"), "cannot be opened: no such file or folder"},
    };
    for (const auto& c : cases) {
        OpenedPackage opened = OpenPackage(c.path);
        EXPECT_TRUE(FAILED(opened.result)) << c.path;
        EXPECT_FALSE(opened.reader);
        // rfind(c.message, 0) == 0 means the message starts with the expected text.
        EXPECT_EQ(opened.error.message.rfind(c.message, 0), 0u) << c.path << ": " << opened.error.message;
    }
}

// Entry names and directory fields that no ZIP library writes, and files that are no package file:
// each refused with one line that says what is wrong, the name quoted as it is stored.
TEST(PackageReaderStructure, RefusesArchivesWhoseDirectoryItCannotTrust)
{
    TempFolder folder;
    // Appends one hand-made entry to the minimal package's entries, so the rest of the archive
    // stays sound.
    auto withEntry = [](RawEntry extra) {
        std::vector<RawEntry> entries = RawEntries(MinimalPackage());
        entries.push_back(std::move(extra));
        return RawZip(entries);
    };
    std::vector<RawEntry> fullSize = RawEntries(MinimalPackage());
    // Entry 6 is /Documents/1/Pages/1.fpage, as the expected message shows. Its directory sizes
    // are written as 0xFFFFFFFF with no ZIP64 record to go with them.
    fullSize[6].fullSizeField = true;
    std::filesystem::create_directory(folder.File("folder.xps"));
    // A FIFO blocks whoever opens it until a writer comes. The reader must turn it away by its
    // file type, as the case's message shows, without hanging.
    ASSERT_EQ(mkfifo(folder.File("fifo.xps").c_str(), 0600), 0);

    // 0x0800 is ZIP general purpose flag bit 11, which marks a name as UTF-8. The messages are
    // compared whole, so each quotes the stored name byte for byte, NUL included.
    const struct {
        const char* what;
        std::string bytes;  // empty: the file is made above
        std::string path;
        std::string message;
    } cases[] = {
        {"a NUL in a name", withEntry({std::string("Resources/b") + '\0' + "c.png", "x"}), "nul.xps",
         std::string("damaged ZIP archive: ZIP entry name Resources/b") + '\0' + "c.png holds a NUL byte"},
        {"a name marked UTF-8 that is not", withEntry({"Resources/\xC3\x28.png", "x", 0x0800}), "utf8.xps",
         "damaged ZIP archive: ZIP entry name Resources/\xC3\x28.png is marked as UTF-8 but is not"},
        {"a name that is UTF-8 as marked", withEntry({"Resources/\xC3\xA9.png", "x", 0x0800}), "sound-utf8.xps", ""},
        {"a size field without its ZIP64 record", RawZip(fullSize), "zip64.xps",
         "damaged ZIP archive: the directory gives a size or offset of Documents/1/Pages/1.fpage as 0xFFFFFFFF without its ZIP64 record"},
        {"a folder", "", "folder.xps", "is a folder, not an XPS package file"},
        {"a FIFO", "", "fifo.xps", "is a FIFO, not an XPS package file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.File(c.path);
        // The folder and the FIFO have no bytes; they were made above and are only opened here.
        if (!c.bytes.empty()) std::ofstream(path, std::ios::binary).write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
        OpenedPackage opened = OpenPackage(path);
        if (c.message.empty()) {
            EXPECT_EQ(opened.result, S_OK) << opened.error.message;
            continue;
        }
        EXPECT_TRUE(FAILED(opened.result));
        EXPECT_EQ(opened.error.message, c.message);
    }
}

// The number of entries is bounded by the archive's size, not by a count: the smallest entries a
// ZIP can hold are read however many there are, and a directory whose records share local headers
// (more entries than the file has room for) is refused before anything is kept for them.
TEST(PackageReaderStructure, BoundsTheEntriesByTheArchivesSize)
{
    TempFolder folder;
    // Entries with one-character names and no data: the least room an entry takes.
    std::vector<RawEntry> least;
    // The printable ASCII characters apart from '/', each as a whole one-character name with no
    // data. That is 93 entries, all of which must be read.
    for (char name = '!'; name <= '~'; ++name) {
        if (name != '/') least.push_back(RawEntry{std::string(1, name), ""});
    }
    // Builds `records` directory records all named "a". Only the first gets a full entry; by the
    // case names, the rest lie on its local header.
    auto sharing = [](std::size_t records) {
        std::vector<RawEntry> entries = {RawEntry{"a", "x"}};
        // The loop starts at 1, so sharing(1) is one ordinary entry, and that entry is read.
        for (std::size_t i = 1; i < records; ++i) entries.push_back(RawEntry{"a", "x", 0, false, 0});
        return entries;
    };

    const struct {
        const char* what;
        std::vector<RawEntry> entries;
        std::size_t read;  // entries read; 0: refused for their number
    } cases[] = {
        {"the smallest entries", least, least.size()},
        {"one entry", sharing(1), 1},
        {"two records on one local header", sharing(2), 0},
        {"a thousand records on one local header", sharing(1000), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.File("entries.zip");
        const std::string bytes = RawZip(c.entries);
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        package::reading::ZipSourcePtr source;
        std::vector<package::reading::ZipEntry> entries;
        PackageError error;
        // Opens the ZIP layer directly, below the package reader, so `entries` is the directory
        // exactly as listed.
        const HRESULT hr = package::reading::ZipSource::Open(path, source, entries, error);
        if (c.read != 0) {
            EXPECT_EQ(hr, S_OK) << error.message;
            EXPECT_EQ(entries.size(), c.read);
            continue;
        }
        EXPECT_TRUE(FAILED(hr));
        // The message gives the number of records and the file's size, so a refusal shows how the
        // count outran the bytes.
        EXPECT_EQ(error.message, "the ZIP archive has too many entries (" + std::to_string(c.entries.size()) + ") for its size (" +
                                     std::to_string(bytes.size()) + " bytes)");
        // A refused archive leaves no source open.
        EXPECT_FALSE(source);
    }
}

}  // namespace
}  // namespace host::test
