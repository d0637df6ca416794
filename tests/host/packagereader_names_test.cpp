// Names inside a package: references resolved against the part that makes them, names matched to
// entries, piece names and the parts that relationships parts belong to.
#include <gtest/gtest.h>

#include "host/package/opc/partnames.h"
#include "host/package/opc/partreference.h"
#include "host/package/opc/pieces.h"
#include "host/package/xps/resourcekind.h"
#include "platform/text/wide.h"

namespace host::package::reading {
namespace {

using platform::pipeline::PartKind;

TEST(PackageReaderNames, ResolvesReferencesAgainstTheReferringPart)
{
    const struct {
        std::u16string source, reference;
        std::optional<std::u16string> expected;
    } cases[] = {
        {u"/Documents/1/FixedDocument.fdoc", u"Pages/1.fpage", u"/Documents/1/Pages/1.fpage"},
        {u"/Documents/1/FixedDocument.fdoc", u"../../Metadata/PT.xml", u"/Metadata/PT.xml"},
        {u"/Documents/1/Pages/1.fpage", u"./../Resources/./a.png", u"/Documents/1/Resources/a.png"},
        {u"/Documents/1/Pages/1.fpage", u"/Resources/A%20b.PNG", u"/Resources/A%20b.PNG"},
        {u"/", u"FixedDocumentSequence.fdseq", u"/FixedDocumentSequence.fdseq"},
        {u"/a.fdseq", u"../../../b.fdoc", u"/b.fdoc"},  // no climbing above the root
        {u"/a/b.fpage", u"c.fpage#Anchor", u"/a/c.fpage"},
        {u"/a/b.fpage", u"c.fpage?x=1", u"/a/c.fpage"},
        {u"/a/b.fpage", u"http://example.com/c", std::nullopt},
        {u"/a/b.fpage", u"//host/c", std::nullopt},
        {u"/a/b.fpage", u"#top", std::nullopt},
        {u"/a/b.fpage", u"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(package::ResolvePartReference(c.source, c.reference), c.expected.value_or(u"")) << platform::text::ToUtf8(c.reference);
    }
}

// The reader finds a part by a reference, and the writer keeps a relationship while its target is
// written, through the same reading of the reference: a reference names one part for both, or
// none. A reference names no part when it is no path in the package, or when its path is no part
// name: a folder, an empty segment, or what another reader would take for other segments.
TEST(PackageReaderNames, ReadsReferencesToNoPartAlike)
{
    const struct {
        const char16_t* reference;
        const char16_t* name;  // from the page /Documents/1/Pages/1.fpage; empty: no path
        bool validName;
    } cases[] = {
        {u"2.fpage", u"/Documents/1/Pages/2.fpage", true},
        {u"//host/share/a.png", u"", false},
        {u"///a.png", u"", false},
        {u"http://example.com/a.png", u"", false},
        {u"urn:x", u"", false},
        {u"c:\\a.png", u"", false},
        {u"a:b.png", u"", false},  // a scheme, or no reference at all
        {u"./a:b.png", u"/Documents/1/Pages/a:b.png", true},
        {u"x/a:b.png", u"/Documents/1/Pages/x/a:b.png", true},
        {u"?q", u"", false},
        {u".", u"/Documents/1/Pages/", false},
        {u"..", u"/Documents/1/", false},
        {u"x/.", u"/Documents/1/Pages/x/", false},
        {u"x/..", u"/Documents/1/Pages/", false},
        {u"../../../..", u"/", false},
        {u"x/", u"/Documents/1/Pages/x/", false},
        {u"x//a.png", u"/Documents/1/Pages/x//a.png", false},
        {u"/Documents%2F1%2FPages%2F2.fpage", u"/Documents%2F1%2FPages%2F2.fpage", false},
        {u"2%2ffpage", u"/Documents/1/Pages/2%2ffpage", false},
        {u"..%5C2.fpage", u"/Documents/1/Pages/..%5C2.fpage", false},
        {u"..%5c2.fpage", u"/Documents/1/Pages/..%5c2.fpage", false},
        {u"..\\2.fpage", u"/Documents/1/Pages/..\\2.fpage", false},
        {u"%2E%2E/2.fpage", u"/Documents/1/Pages/%2E%2E/2.fpage", false},
        {u".%2e/2.fpage", u"/Documents/1/Pages/.%2e/2.fpage", false},
        {u"2%2Efpage", u"/Documents/1/Pages/2%2Efpage", false},
        {u"%5Frels/2.fpage.rels", u"/Documents/1/Pages/%5Frels/2.fpage.rels", false},
        {u"%41.png", u"/Documents/1/Pages/%41.png", false},
        // Escapes of what a name may not hold as it is, and a '%' that starts no escape.
        {u"zwei%20seite.fpage", u"/Documents/1/Pages/zwei%20seite.fpage", true},
        {u"%E4%B8%AD.png", u"/Documents/1/Pages/%E4%B8%AD.png", true},
        {u"%5B0%5D.png", u"/Documents/1/Pages/%5B0%5D.png", true},
        {u"100%.png", u"/Documents/1/Pages/100%.png", true},
        {u"100%2", u"/Documents/1/Pages/100%2", true},
        {u"%252F.png", u"/Documents/1/Pages/%252F.png", true},
        {u"...png", u"/Documents/1/Pages/...png", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::text::ToUtf8(c.reference));
        const package::ResolvedReference resolved = package::ResolveReference(u"/Documents/1/Pages/1.fpage", c.reference);
        EXPECT_EQ(resolved.name, c.name);
        EXPECT_EQ(resolved.validName, c.validName);
        EXPECT_EQ(package::ResolvePartReference(u"/Documents/1/Pages/1.fpage", c.reference), c.validName ? c.name : u"");
    }
}

// A ZIP entry's name is a part name only when no reader could take it for other segments than
// ours: the entry is refused rather than found under another name.
TEST(PackageReaderNames, TellsStoredNamesThatCanBePartNames)
{
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"Documents/1/Pages/1.fpage", true},
        {"[Content_Types].xml", true},
        {"Documents/1/Pages/zwei seite.fpage", true},
        {"Documents/1/Pages/zwei%20seite.fpage", true},
        {"Resources/100%.png", true},
        {"Resources/a%2", true},
        {"Resources/%252F.png", true},
        {"Resources/\xE4\xB8\xAD.png", true},
        {"", false},
        {"/Resources/a.png", false},
        {"Resources/", false},
        {"Resources//a.png", false},
        {"Resources/./a.png", false},
        {"Resources/../a.png", false},
        {"Documents%2F1%2FPages%2F1.fpage", false},
        {"Documents%2f1.fpage", false},
        {"Documents%5C1.fpage", false},
        {"Documents%5c1.fpage", false},
        {"Documents\\1\\Pages\\1.fpage", false},
        {"Resources/%2E%2E/a.png", false},
        {"Resources/%2e/a.png", false},
        {"Documents/1/Pages/%5Frels/1.fpage.rels", false},
        {"Documents/1/Pages/_rels/1.fpage%2Erels", false},
        {"Resources/%7E.png", false},
        {"Resources/%30.png", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidStoredName(c.name), c.valid) << c.name;
        EXPECT_EQ(IsValidPartName(u"/" + platform::text::FromUtf8(c.name)), c.valid) << c.name;
    }
}

TEST(PackageReaderNames, MatchesNamesWithoutRegardToCaseOrPercentEncoding)
{
    EXPECT_EQ(LookupKey("/Documents/1/My%20Page.FPage"), LookupKey("documents/1/my page.fpage"));
    EXPECT_EQ(LookupKey(u"/Resources/%E4%B8%AD.png"), LookupKey("Resources/\xE4\xB8\xAD.png"));
    EXPECT_NE(LookupKey("/a/b.png"), LookupKey("/a/c.png"));
    // A '%' that starts no escape stays as it is.
    EXPECT_EQ(LookupKey("/100%.png"), "100%.png");
    EXPECT_EQ(LookupKey("/a%2.png"), "a%2.png");
}

TEST(PackageReaderNames, ReadsPieceNames)
{
    const struct {
        const char* entry;
        bool piece;
        const char* part;
        std::uint32_t number;
        bool last;
    } cases[] = {
        {"Documents/1/Pages/1.fpage/[0].piece", true, "Documents/1/Pages/1.fpage", 0, false},
        {"[Content_Types].xml/[15].last.piece", true, "[Content_Types].xml", 15, true},
        {"a.xml/[2].Last.PIECE", true, "a.xml", 2, true},
        {"a.xml/[01].piece", false, "", 0, false},  // one spelling per number
        {"a.xml/[].piece", false, "", 0, false},
        {"a.xml/[1x].piece", false, "", 0, false},
        {"a.xml/[1234567890].piece", false, "", 0, false},
        {"[0].piece", false, "", 0, false},  // a piece of no part
        {"a.xml/[0].pieces", false, "", 0, false},
        {"a.xml", false, "", 0, false},
    };
    for (const auto& c : cases) {
        std::optional<PieceName> piece = ParsePieceName(c.entry);
        ASSERT_EQ(piece.has_value(), c.piece) << c.entry;
        if (!piece) continue;
        EXPECT_EQ(piece->partName, c.part);
        EXPECT_EQ(piece->number, c.number);
        EXPECT_EQ(piece->last, c.last);
    }
}

TEST(PackageReaderNames, FindsThePartARelationshipsPartBelongsTo)
{
    const struct {
        const char* name;
        std::optional<std::string> source;
    } cases[] = {
        {"_rels/.rels", ""},
        {"_RELS/.Rels", ""},
        {"_rels/FixedDocumentSequence.fdseq.rels", "FixedDocumentSequence.fdseq"},
        {"Documents/1/Pages/_rels/1.fpage.rels", "Documents/1/Pages/1.fpage"},
        {"Documents/_rels/.rels", std::nullopt},  // a folder has no relationships
        {"Documents/1/Pages/1.fpage.rels", std::nullopt},
        {"rels/a.rels", std::nullopt},
        {"_rels", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RelationshipsSource(c.name), c.source) << c.name;
}

TEST(PackageReaderNames, TellsResourceKindsByContentTypeThenExtension)
{
    const struct {
        std::u16string contentType, name;
        PartKind kind;
    } cases[] = {
        {u"image/png", u"/a.bin", PartKind::Image},
        {u"image/vnd.ms-photo", u"/a.wdp", PartKind::Image},
        {u"Application/vnd.ms-package.obfuscated-opentype", u"/a.odttf", PartKind::Font},
        {u"application/vnd.ms-opentype", u"/a.ttf", PartKind::Font},
        {u"application/x-font-ttf", u"/a.ttf", PartKind::Font},
        {u"application/vnd.ms-color.iccprofile", u"/a.icc", PartKind::ColorProfile},
        {u"application/vnd.ms-package.xps-resourcedictionary+xml; charset=utf-8", u"/a.dict", PartKind::ResourceDictionary},
        {u"application/octet-stream", u"/a.png", PartKind::Unknown},  // the package's type decides
        {u"", u"/Resources/A.JPG", PartKind::Image},
        {u"", u"/Resources/A.ODTTF", PartKind::Font},
        {u"", u"/Resources/a.dict", PartKind::ResourceDictionary},
        {u"", u"/Resources.d/a", PartKind::Unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResourceKindFor(c.contentType, c.name), c.kind) << platform::text::ToUtf8(c.contentType + u" " + c.name);
    }
}

}  // namespace
}  // namespace host::package::reading
