// A part that the package's structure holds (the sequence, a document, a page) and that a
// relationship also makes a ticket, a thumbnail or a resource is refused, whichever the reader
// meets first: a filter that reorders pages must not turn a package that was read into one that
// is refused. Relationships that the job does not read by their type stay as they are.
#include <algorithm>

#include "packagereader_builder.h"

namespace host::test {
namespace {

const std::string kThumbnailType = "http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail";

// Two documents, the first of pages 1 and 2, the second of page 3; `reversed` lists the
// documents and the first document's pages last first.
Entries TwoDocumentPackage(bool reversed)
{
    Entries entries = MinimalPackage();
    std::vector<std::string> documents = {"Documents/1/FixedDocument.fdoc", "Documents/2/FixedDocument.fdoc"};
    std::vector<std::string> pages = {"Pages/1.fpage", "Pages/2.fpage"};
    if (reversed) {
        std::reverse(documents.begin(), documents.end());
        std::reverse(pages.begin(), pages.end());
    }
    std::string sequence = "<FixedDocumentSequence xmlns=\"" + kXpsNamespace + "\">";
    for (const std::string& document : documents) sequence += "<DocumentReference Source=\"" + document + "\"/>";
    Replace(entries, "FixedDocumentSequence.fdseq", sequence + "</FixedDocumentSequence>");
    Replace(entries, "Documents/1/FixedDocument.fdoc", FixedDocument(pages));
    Replace(entries, "Documents/2/FixedDocument.fdoc", FixedDocument({"Pages/3.fpage"}));
    Replace(entries, "Documents/2/Pages/3.fpage", Page("three"));
    return entries;
}

// Adds a relationship to the relationships part `rels`, after those it holds.
void Relate(Entries& entries, const std::string& rels, const std::string& type, const std::string& target)
{
    std::string inner;
    for (const auto& [name, bytes] : entries) {
        if (name != rels) continue;
        const std::size_t open = bytes.find('>') + 1;
        inner = bytes.substr(open, bytes.rfind("</Relationships>") - open);
    }
    Replace(entries, rels, Relationships(inner + Relationship("Rx", type, target)));
}

struct Use {
    const char* source;  // the part name
    const char* rels;    // its relationships part
    std::string type;
    const char* said;    // the use, as the message names it
};

struct Structure {
    const char* name;
    const char* role;
};

TEST(PackageReaderUses, RefusesAStructurePartThatARelationshipMakesATicketThumbnailOrResourceInEitherOrder)
{
    const std::string page1Rels = "Documents/1/Pages/_rels/1.fpage.rels";
    const std::string page3Rels = "Documents/2/Pages/_rels/3.fpage.rels";
    const Use uses[] = {
        {"/", "_rels/.rels", kThumbnailType, "thumbnail"},
        {"/FixedDocumentSequence.fdseq", "_rels/FixedDocumentSequence.fdseq.rels", kPrintTicketType, "print ticket"},
        {"/Documents/1/FixedDocument.fdoc", "Documents/1/_rels/FixedDocument.fdoc.rels", kPrintTicketType, "print ticket"},
        {"/Documents/2/FixedDocument.fdoc", "Documents/2/_rels/FixedDocument.fdoc.rels", kPrintTicketType, "print ticket"},
        {"/Documents/1/Pages/1.fpage", page1Rels.c_str(), kPrintTicketType, "print ticket"},
        {"/Documents/1/Pages/1.fpage", page1Rels.c_str(), kXps + "required-resource", "required resource"},
        {"/Documents/1/Pages/1.fpage", page1Rels.c_str(), kThumbnailType, "thumbnail"},
        {"/Documents/2/Pages/3.fpage", page3Rels.c_str(), kPrintTicketType, "print ticket"},
        {"/Documents/2/Pages/3.fpage", page3Rels.c_str(), kXps + "required-resource", "required resource"},
        {"/Documents/2/Pages/3.fpage", page3Rels.c_str(), kThumbnailType, "thumbnail"},
    };
    const Structure targets[] = {
        {"/FixedDocumentSequence.fdseq", "fixed document sequence"},
        {"/Documents/1/FixedDocument.fdoc", "fixed document"},
        {"/Documents/2/FixedDocument.fdoc", "fixed document"},
        {"/Documents/1/Pages/1.fpage", "page"},
        {"/Documents/1/Pages/2.fpage", "page"},
        {"/Documents/2/Pages/3.fpage", "page"},
    };
    TempFolder folder;
    const std::string path = folder.File("package.xps");
    for (bool reversed : {false, true}) {
        for (const Use& use : uses) {
            for (const Structure& target : targets) {
                SCOPED_TRACE(std::string(use.source) + " uses " + target.name + " as a " + use.said + (reversed ? ", reversed" : ""));
                Entries entries = TwoDocumentPackage(reversed);
                Relate(entries, use.rels, use.type, target.name);
                ASSERT_TRUE(WriteZip(path, entries));
                OpenedPackage opened = OpenPackage(path);
                EXPECT_TRUE(FAILED(opened.result));
                EXPECT_EQ(opened.error.message, std::string(target.role) + " " + target.name + " is also used as a " + use.said +
                                                    " (from " + use.source + ")");
            }
        }
    }
}

// Relationships that the job keeps as they are written, whatever their target (a restricted
// font's, a document structure's, a dictionary's resources, and a document's resource, which only
// pages have), say nothing of what the target is: the package opens in either order.
TEST(PackageReaderUses, KeepsRelationshipsToStructurePartsThatSayNothingOfTheirKind)
{
    const struct {
        const char* what;
        const char* rels;
        std::string type;
        const char* target;
    } cases[] = {
        {"a page's restricted font", "Documents/1/Pages/_rels/1.fpage.rels", kXps + "restricted-font", "/Documents/1/Pages/2.fpage"},
        {"a page's story fragments", "Documents/2/Pages/_rels/3.fpage.rels", kXps + "storyfragments", "/Documents/1/Pages/1.fpage"},
        {"a document's structure", "Documents/1/_rels/FixedDocument.fdoc.rels", kXps + "documentstructure", "/Documents/2/FixedDocument.fdoc"},
        {"a document's resource", "Documents/1/_rels/FixedDocument.fdoc.rels", kXps + "required-resource", "/Documents/1/Pages/2.fpage"},
        {"the sequence's thumbnail", "_rels/FixedDocumentSequence.fdseq.rels", kThumbnailType, "/Documents/2/Pages/3.fpage"},
        {"a resource's resource", "Resources/_rels/a.png.rels", kXps + "required-resource", "/Documents/1/Pages/1.fpage"},
        {"the package's other", "_rels/.rels", "http://example.com/other", "/Documents/1/Pages/2.fpage"},
    };
    TempFolder folder;
    const std::string path = folder.File("package.xps");
    for (bool reversed : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (reversed ? ", reversed" : ""));
            Entries entries = TwoDocumentPackage(reversed);
            Relate(entries, c.rels, c.type, c.target);
            ASSERT_TRUE(WriteZip(path, entries));
            OpenedPackage opened = OpenPackage(path);
            ASSERT_EQ(opened.result, S_OK) << opened.error.message;
            HRESULT sent = E_FAIL;
            EXPECT_EQ(SendAll(*opened.reader, opened.factory, &sent).size(), 7u);
            EXPECT_EQ(sent, S_OK);
        }
    }
}

}  // namespace
}  // namespace host::test
