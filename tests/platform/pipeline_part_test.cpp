// Part objects: each kind answers exactly its own interfaces, keeps its name's spelling, its
// content type and options; a page keeps its ticket and resources in relationship order with
// case-insensitive names; documents keep their tickets.
#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pipeline/documentparts.h"
#include "platform/pipeline/fixedpagepart.h"
#include "platform/pipeline/fontrestriction.h"
#include "platform/pipeline/memorycontent.h"
#include "platform/pipeline/partfactory.h"
#include "platform/pipeline/resourceparts.h"
#include "platform/text/wide.h"

namespace pp = platform::pipeline;
using pp::PartKind;

namespace {

// Makes a part of the given kind and name. On failure it fails the current test but still returns
// the pointer, which may be empty, so callers that dereference it should only run when it
// succeeded.
CComPtr<pp::Part> Make(PartKind kind, const char16_t* name)
{
    CComPtr<pp::Part> part;
    EXPECT_EQ(pp::MakePart(kind, name, nullptr, part), S_OK);
    return part;
}

// Gives "<not a part>" for an object without IPartBase, which makes a mismatch visible in the
// comparison. It gives an empty string when GetUri succeeds with a null BSTR.
std::u16string UriOf(IUnknown* object)
{
    CComPtr<IPartBase> base;
    if (FAILED(object->QueryInterface(IID_IPartBase, reinterpret_cast<void**>(&base)))) return u"<not a part>";
    CComBSTR uri;
    EXPECT_EQ(base->GetUri(&uri), S_OK);
    return uri.m_str ? std::u16string(uri.m_str) : u"";
}

struct NamedInterface {
    const char* name;
    const IID& id;
};

// Every kind is asked for each of these ids. No kind answers IPartDiscardControl or
// IXpsPartIterator, so those two entries check refusals only.
const NamedInterface kAskedInterfaces[] = {
    {"IUnknown", IID_IUnknown},
    {"IPartBase", IID_IPartBase},
    {"IXpsDocument", IID_IXpsDocument},
    {"IFixedDocumentSequence", IID_IFixedDocumentSequence},
    {"IFixedDocument", IID_IFixedDocument},
    {"IFixedPage", IID_IFixedPage},
    {"IPartImage", IID_IPartImage},
    {"IPartFont", IID_IPartFont},
    {"IPartFont2", IID_IPartFont2},
    {"IPartThumbnail", IID_IPartThumbnail},
    {"IPartColorProfile", IID_IPartColorProfile},
    {"IPartResourceDictionary", IID_IPartResourceDictionary},
    {"IPartPrintTicket", IID_IPartPrintTicket},
    {"IPartDiscardControl", IID_IPartDiscardControl},
    {"IXpsPartIterator", IID_IXpsPartIterator},
};

struct KindInterfaces {
    PartKind kind;
    std::set<std::string> answered;
};

// The document kinds answer without IPartBase, while every page-level kind answers it. Font
// answers both font interfaces, and Unknown answers only IUnknown and IPartBase.
const KindInterfaces kKindInterfaces[] = {
    {PartKind::XpsDocument, {"IUnknown", "IXpsDocument"}},
    {PartKind::FixedDocumentSequence, {"IUnknown", "IFixedDocumentSequence"}},
    {PartKind::FixedDocument, {"IUnknown", "IFixedDocument"}},
    {PartKind::FixedPage, {"IUnknown", "IPartBase", "IFixedPage"}},
    {PartKind::Image, {"IUnknown", "IPartBase", "IPartImage"}},
    {PartKind::Font, {"IUnknown", "IPartBase", "IPartFont", "IPartFont2"}},
    {PartKind::Thumbnail, {"IUnknown", "IPartBase", "IPartThumbnail"}},
    {PartKind::ColorProfile, {"IUnknown", "IPartBase", "IPartColorProfile"}},
    {PartKind::ResourceDictionary, {"IUnknown", "IPartBase", "IPartResourceDictionary"}},
    {PartKind::PrintTicket, {"IUnknown", "IPartBase", "IPartPrintTicket"}},
    {PartKind::Unknown, {"IUnknown", "IPartBase"}},
};

// For each kind, every id in kAskedInterfaces is asked of the part. Each answer must succeed
// exactly when the kind's set names it. A refused answer must be E_NOINTERFACE with a null
// pointer. A granted answer must lead back to the same IUnknown identity and the same Part.
TEST(PipelinePart, EachKindAnswersExactlyItsOwnInterfaces)
{
    for (const KindInterfaces& expected : kKindInterfaces) {
        SCOPED_TRACE(pp::PartKindName(expected.kind));
        CComPtr<pp::Part> part = Make(expected.kind, u"/Some/Part.bin");
        IUnknown* identity = nullptr;
        ASSERT_EQ(part->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
        for (const NamedInterface& asked : kAskedInterfaces) {
            // A non-null sentinel, so a refusal that forgets to clear the out pointer is caught.
            void* answer = reinterpret_cast<void*>(1);
            HRESULT hr = part->Unknown()->QueryInterface(asked.id, &answer);
            bool expectedAnswer = expected.answered.count(asked.name) != 0;
            EXPECT_EQ(SUCCEEDED(hr), expectedAnswer) << asked.name;
            if (!expectedAnswer) {
                EXPECT_EQ(hr, E_NOINTERFACE) << asked.name;
                EXPECT_EQ(answer, nullptr) << asked.name;
                continue;
            }
            // Every interface leads back to the same object.
            IUnknown* again = nullptr;
            ASSERT_EQ(static_cast<IUnknown*>(answer)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again)), S_OK);
            EXPECT_EQ(again, identity) << asked.name;
            // FromUnknown must recover the one Part from any interface the part answers, not only
            // from its IUnknown.
            EXPECT_EQ(pp::Part::FromUnknown(static_cast<IUnknown*>(answer)), part.p) << asked.name;
            again->Release();
            static_cast<IUnknown*>(answer)->Release();
        }
        identity->Release();
    }
}

// A discard-control part as a filter makes it: not a part of the pipeline.
class DiscardControlDouble final : public IPartDiscardControl {
public:
    // Answers only IUnknown and its own interface, as an object made outside the pipeline would.
    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        *out = nullptr;
        if (riid != IID_IUnknown && riid != IID_IPartDiscardControl) return E_NOINTERFACE;
        *out = static_cast<IPartDiscardControl*>(this);
        return S_OK;
    }
    // Constant counts; the object is on the stack, so nothing is ever freed.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetDiscardProperties(BSTR*, BSTR*) override { return E_NOTIMPL; }
};

// FromUnknown gives null both for an object the pipeline did not make and for a null pointer.
TEST(PipelinePart, ForeignObjectsAreNotParts)
{
    DiscardControlDouble foreign;
    EXPECT_EQ(pp::Part::FromUnknown(&foreign), nullptr);
    EXPECT_EQ(pp::Part::FromUnknown(nullptr), nullptr);
}

struct ContentTypeCase {
    PartKind kind;
    const char16_t* name;
    const char16_t* contentType;
};

// The extension is matched in any case, as A.ODTTF and a.PNG show. Only the last segment of the
// name counts: "/Resources.png/a" has no extension, so its image content type is empty.
const ContentTypeCase kDefaultContentTypes[] = {
    {PartKind::FixedPage, u"/Documents/1/Pages/1.fpage", u"application/vnd.ms-package.xps-fixedpage+xml"},
    {PartKind::PrintTicket, u"/MetaData/PT.xml", u"application/vnd.ms-printing.printticket+xml"},
    {PartKind::ResourceDictionary, u"/Resources/d.dict", u"application/vnd.ms-package.xps-resourcedictionary+xml"},
    {PartKind::ColorProfile, u"/Resources/p.icc", u"application/vnd.ms-color.iccprofile"},
    {PartKind::Font, u"/Resources/A.ODTTF", u"application/vnd.ms-package.obfuscated-opentype"},
    {PartKind::Font, u"/Resources/a.ttf", u"application/vnd.ms-opentype"},
    {PartKind::Image, u"/Resources/a.PNG", u"image/png"},
    {PartKind::Image, u"/Resources/a.jpeg", u"image/jpeg"},
    {PartKind::Image, u"/Resources/a.tif", u"image/tiff"},
    {PartKind::Image, u"/Resources/a.wdp", u"image/vnd.ms-photo"},
    {PartKind::Image, u"/Resources.png/a", u""},
    {PartKind::Thumbnail, u"/Metadata/thumb.jpg", u"image/jpeg"},
};

TEST(PipelinePart, ContentTypeDefaultsFromKindAndName)
{
    for (const ContentTypeCase& c : kDefaultContentTypes) {
        SCOPED_TRACE(platform::text::ToUtf8(c.name));
        EXPECT_EQ(Make(c.kind, c.name)->ContentType(), c.contentType);
    }
}

// Checks that setters reject bad input and keep good input. An image's content type must be
// non-null and non-empty. Compression starts as Compression_Normal and refuses an out-of-range
// value. A font named .odttf starts with Font_Obfusticate until its options are set.
TEST(PipelinePart, ResourcePropertiesAreKeptAndChecked)
{
    CComPtr<pp::Part> image = Make(PartKind::Image, u"/Resources/a.png");
    CComQIPtr<IPartImage> asImage(image->Unknown());
    EXPECT_EQ(asImage->SetImageContent(nullptr), E_INVALIDARG);
    EXPECT_EQ(asImage->SetImageContent(u""), E_INVALIDARG);
    EXPECT_EQ(asImage->SetImageContent(u"image/tiff"), S_OK);
    CComBSTR contentType;
    ASSERT_EQ(asImage->GetImageProperties(&contentType), S_OK);
    EXPECT_EQ(std::u16string(contentType), u"image/tiff");

    EXPECT_EQ(image->Compression(), Compression_Normal);
    EXPECT_EQ(asImage->SetPartCompression(Compression_NotCompressed), S_OK);
    // An out-of-range enum value is refused, and the earlier setting stays, as the read that
    // follows shows.
    EXPECT_EQ(asImage->SetPartCompression(static_cast<EXpsCompressionOptions>(9)), E_INVALIDARG);
    EXpsCompressionOptions compression = Compression_Small;
    ASSERT_EQ(asImage->GetPartCompression(&compression), S_OK);
    EXPECT_EQ(compression, Compression_NotCompressed);

    CComPtr<pp::Part> font = Make(PartKind::Font, u"/Resources/0ACE4E6B-96A3-4A3A-A1D4-E0E2A7AD1F6B.odttf");
    CComQIPtr<IPartFont> asFont(font->Unknown());
    CComBSTR fontType;
    EXpsFontOptions options = Font_Normal;
    ASSERT_EQ(asFont->GetFontProperties(&fontType, &options), S_OK);
    EXPECT_EQ(options, Font_Obfusticate);
    EXPECT_EQ(asFont->SetFontOptions(static_cast<EXpsFontOptions>(7)), E_INVALIDARG);
    EXPECT_EQ(asFont->SetFontOptions(Font_Normal), S_OK);
    EXPECT_EQ(asFont->SetFontContent(u"application/vnd.ms-opentype"), S_OK);
    fontType.Empty();
    ASSERT_EQ(asFont->GetFontProperties(&fontType, &options), S_OK);
    EXPECT_EQ(options, Font_Normal);
    EXPECT_EQ(std::u16string(fontType), u"application/vnd.ms-opentype");
    // A null content-type out pointer is E_POINTER even when the options pointer is good.
    EXPECT_EQ(asFont->GetFontProperties(nullptr, &options), E_POINTER);
}

// A minimal OpenType font: the table directory, then an OS/2 table whose fsType is `fsType`
// (or a 'head' table only when `fsType` is negative).
std::string MinimalFont(int fsType)
{
    // be16 writes a 16-bit value high byte first, and be32 writes two be16 halves, high half
    // first.
    auto be16 = [](std::string& out, unsigned v) { out += char(v >> 8), out += char(v & 0xFF); };
    auto be32 = [&](std::string& out, unsigned long v) { be16(out, unsigned(v >> 16)), be16(out, unsigned(v & 0xFFFF)); };
    std::string font;
    be32(font, 0x00010000);
    be16(font, 1);
    // Three directory fields after the table count of 1; their values do not matter to the reader
    // here.
    be16(font, 16), be16(font, 0), be16(font, 0);
    font += fsType < 0 ? "head" : "OS/2";
    be32(font, 0);   // checksum
    // Offset 28 is the 12-byte directory header plus one 16-byte table record, so the table data
    // starts right after the directory.
    be32(font, 28);  // offset
    // Twelve bytes, which is the six 16-bit fields written below; the whole font is 40 bytes.
    be32(font, 12);  // length
    be16(font, 4), be16(font, 500), be16(font, 400), be16(font, 5);  // version, xAvgCharWidth, weight, width
    be16(font, fsType < 0 ? 0 : unsigned(fsType));
    be16(font, 0), be16(font, 0);
    return font;
}

// The out value starts at a value no enumerator has, so a call that leaves it unset is visible.
// `expected` lets failing reads be checked as well.
EXpsFontRestriction RestrictionOf(pp::Part* font, HRESULT expected = S_OK)
{
    CComQIPtr<IPartFont2> asFont(font->Unknown());
    EXpsFontRestriction restriction = static_cast<EXpsFontRestriction>(-1);
    EXPECT_EQ(asFont->GetFontRestriction(&restriction), expected);
    return restriction;
}

// Each case writes fsType into the OS/2 table and reads back the restriction. 0x000C, which sets
// both 0x0004 and 0x0008, gives Editable. 0x0302 gives the same answer as 0x0002.
TEST(PipelinePart, FontRestrictionComesFromTheEmbeddingBits)
{
    const struct {
        int fsType;
        EXpsFontRestriction restriction;
    } cases[] = {
        {0x0000, Xps_Restricted_Font_Installable},
        {0x0002, Xps_Restricted_Font_NoEmbedding},
        {0x0004, Xps_Restricted_Font_PreviewPrint},
        {0x0008, Xps_Restricted_Font_Editable},
        {0x000C, Xps_Restricted_Font_Editable},  // least restrictive of several
        {0x0302, Xps_Restricted_Font_NoEmbedding},
        {-1, Xps_Restricted_Font_Installable},   // no OS/2 table: declares nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fsType);
        CComPtr<pp::Part> font = Make(PartKind::Font, u"/Resources/a.ttf");
        font->SetContent(pp::MakeMemoryContent(MinimalFont(c.fsType)));
        EXPECT_EQ(RestrictionOf(font), c.restriction);
    }
    // Content that is not a font makes GetFontRestriction fail with ERROR_BAD_FORMAT rather than
    // guess.
    CComPtr<pp::Part> garbage = Make(PartKind::Font, u"/Resources/b.ttf");
    garbage->SetContent(pp::MakeMemoryContent("not a font at all"));
    RestrictionOf(garbage, HRESULT_FROM_WIN32(ERROR_BAD_FORMAT));
}

TEST(PipelinePart, ObfuscatedFontIsReadWithTheKeyFromItsName)
{
    // The key comes from the GUID in the part's name. The helper reports success and fills a
    // 16-byte key.
    pp::FontObfuscationKey key{};
    ASSERT_TRUE(pp::FontObfuscationKeyFromName(u"/Resources/00112233-4455-6677-8899-AABBCCDDEEFF.odttf", key));
    const pp::FontObfuscationKey expectedKey = {0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 0x99, 0x88,
                                                0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00};
    EXPECT_EQ(key, expectedKey);

    std::string bytes = MinimalFont(0x0004);
    // XORs the first 32 bytes with the 16-byte key, used twice over. That covers the directory and
    // the start of the OS/2 table, so the font can be read only once the part undoes it with the
    // same key.
    for (std::size_t i = 0; i < 32; ++i) bytes[i] = char(BYTE(bytes[i]) ^ expectedKey[i % 16]);
    // The name here has braces around the GUID and still yields the key, so the restriction of the
    // unmasked font (0x0004, PreviewPrint) comes back.
    CComPtr<pp::Part> font = Make(PartKind::Font, u"/Resources/{00112233-4455-6677-8899-AABBCCDDEEFF}.odttf");
    font->SetContent(pp::MakeMemoryContent(bytes));
    EXPECT_EQ(RestrictionOf(font), Xps_Restricted_Font_PreviewPrint);

    // No GUID in the name means no key, so the masked bytes cannot be read and the read fails with
    // ERROR_BAD_FORMAT.
    CComPtr<pp::Part> unnamed = Make(PartKind::Font, u"/Resources/font.odttf");
    unnamed->SetContent(pp::MakeMemoryContent(bytes));
    RestrictionOf(unnamed, HRESULT_FROM_WIN32(ERROR_BAD_FORMAT));
}

// Each test gets a fresh page and four parts to relate to it. `page` is the page's IFixedPage
// view, reached through FixedPagePart, and it lives as long as `pagePart`.
class PipelinePage : public ::testing::Test {
protected:
    CComPtr<pp::Part> pagePart = Make(PartKind::FixedPage, u"/Documents/1/Pages/1.fpage");
    IFixedPage* page = static_cast<pp::FixedPagePart*>(pagePart.p);

    CComPtr<pp::Part> image = Make(PartKind::Image, u"/Resources/Image1.PNG");
    CComPtr<pp::Part> font = Make(PartKind::Font, u"/Resources/Font.ttf");
    CComPtr<pp::Part> dictionary = Make(PartKind::ResourceDictionary, u"/Resources/Dict.dict");
    CComPtr<pp::Part> ticket = Make(PartKind::PrintTicket, u"/Documents/1/Metadata/Page1_PT.xml");

    // Resets first, so an iterator that was already walked starts again. Each step checks that the
    // name the iterator reports matches the part's own GetUri.
    std::vector<std::u16string> Walk(IXpsPartIterator* iterator)
    {
        std::vector<std::u16string> names;
        for (iterator->Reset(); !iterator->IsDone(); iterator->Next()) {
            CComBSTR uri;
            CComPtr<IUnknown> part;
            EXPECT_EQ(iterator->Current(&uri, &part), S_OK);
            EXPECT_EQ(UriOf(part), std::u16string(uri));
            names.emplace_back(uri);
        }
        return names;
    }
    // Walks a new iterator, which shows the page's relations as they are now.
    std::vector<std::u16string> Walk()
    {
        CComPtr<IXpsPartIterator> iterator;
        EXPECT_EQ(page->GetXpsPartIterator(&iterator), S_OK);
        return Walk(iterator);
    }
};

// GetPagePart matches names in any case, and a name without the leading slash still finds the
// part. An unknown name gives E_ELEMENT_NOT_FOUND and nulls the out pointer.
TEST_F(PipelinePage, RelatedPartsAreFoundByNameInAnyCase)
{
    ASSERT_EQ(page->SetPagePart(image->Unknown()), S_OK);
    const char16_t* spellings[] = {u"/Resources/Image1.PNG", u"/resources/image1.png", u"RESOURCES/IMAGE1.png"};
    for (const char16_t* spelling : spellings) {
        SCOPED_TRACE(platform::text::ToUtf8(spelling));
        CComPtr<IUnknown> found;
        ASSERT_EQ(page->GetPagePart(spelling, &found), S_OK);
        EXPECT_EQ(pp::Part::FromUnknown(found), image.p);
    }
    IUnknown* missing = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(page->GetPagePart(u"/Resources/Image2.png", &missing), E_ELEMENT_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);
}

// Relating a part whose name matches an existing relation in any case replaces that relation where
// it stood. Image1 stays first, ahead of the font, and the walk shows the new part's spelling.
// Lookups by the old spelling find the new part.
TEST_F(PipelinePage, SetPagePartReplacesARelationOfTheSameNameInPlace)
{
    ASSERT_EQ(page->SetPagePart(image->Unknown()), S_OK);
    ASSERT_EQ(page->SetPagePart(font->Unknown()), S_OK);
    CComPtr<pp::Part> reinjected = Make(PartKind::Image, u"/resources/IMAGE1.png");
    ASSERT_EQ(page->SetPagePart(reinjected->Unknown()), S_OK);
    EXPECT_EQ(Walk(), (std::vector<std::u16string>{u"/resources/IMAGE1.png", u"/Resources/Font.ttf"}));
    CComPtr<IUnknown> found;
    ASSERT_EQ(page->GetPagePart(u"/Resources/Image1.PNG", &found), S_OK);
    EXPECT_EQ(pp::Part::FromUnknown(found), reinjected.p);
}

// Relating a print ticket through SetPagePart makes it the page's ticket. The ticket is found by
// name but left out of the walk. DeleteResource of its name, in another case, removes it as the
// ticket.
TEST_F(PipelinePage, PrintTicketRelatedAsAPartBecomesTheTicket)
{
    IPartPrintTicket* none = reinterpret_cast<IPartPrintTicket*>(1);
    EXPECT_EQ(page->GetPrintTicket(&none), E_ELEMENT_NOT_FOUND);
    EXPECT_EQ(none, nullptr);

    ASSERT_EQ(page->SetPagePart(image->Unknown()), S_OK);
    ASSERT_EQ(page->SetPagePart(ticket->Unknown()), S_OK);
    CComPtr<IPartPrintTicket> current;
    ASSERT_EQ(page->GetPrintTicket(&current), S_OK);
    EXPECT_EQ(pp::Part::FromUnknown(current), ticket.p);
    // The ticket is found by name like any related part, but the walk leaves it out.
    CComPtr<IUnknown> found;
    ASSERT_EQ(page->GetPagePart(u"/documents/1/metadata/page1_pt.xml", &found), S_OK);
    EXPECT_EQ(pp::Part::FromUnknown(found), ticket.p);
    EXPECT_EQ(Walk(), (std::vector<std::u16string>{u"/Resources/Image1.PNG"}));

    EXPECT_EQ(page->DeleteResource(u"/Documents/1/Metadata/Page1_PT.xml"), S_OK);
    current.Release();
    EXPECT_EQ(page->GetPrintTicket(&current), E_ELEMENT_NOT_FOUND);
}

// DeleteResource gives S_FALSE for a name not related and S_OK when it removes one. The removal is
// matched in any case, so a second delete in the first spelling finds nothing.
TEST_F(PipelinePage, DeleteResourceOfAnUnrelatedNameIsHarmless)
{
    ASSERT_EQ(page->SetPagePart(image->Unknown()), S_OK);
    EXPECT_EQ(page->DeleteResource(u"/Resources/Other.png"), S_FALSE);
    EXPECT_EQ(page->DeleteResource(u"/RESOURCES/image1.png"), S_OK);
    EXPECT_EQ(page->DeleteResource(u"/Resources/Image1.PNG"), S_FALSE);
    EXPECT_TRUE(Walk().empty());
}

// An iterator keeps the relations as they were when it was made. After the dictionary is deleted
// and the font added, it still gives Dict then Image1. A new walk gives Image1 then Font. The
// ticket appears in neither.
TEST_F(PipelinePage, IteratorWalksTheRelationsAsTheyWereWhenItWasMade)
{
    ASSERT_EQ(page->SetPagePart(dictionary->Unknown()), S_OK);
    ASSERT_EQ(page->SetPagePart(image->Unknown()), S_OK);
    ASSERT_EQ(page->SetPrintTicket(static_cast<pp::PrintTicketPart*>(ticket.p)), S_OK);
    CComPtr<IXpsPartIterator> iterator;
    ASSERT_EQ(page->GetXpsPartIterator(&iterator), S_OK);

    // Changes during the walk, as the remote-dictionary rewrite makes them.
    ASSERT_EQ(page->DeleteResource(u"/Resources/Dict.dict"), S_OK);
    ASSERT_EQ(page->SetPagePart(font->Unknown()), S_OK);

    const std::vector<std::u16string> before = {u"/Resources/Dict.dict", u"/Resources/Image1.PNG"};
    EXPECT_EQ(Walk(iterator), before);
    EXPECT_EQ(Walk(), (std::vector<std::u16string>{u"/Resources/Image1.PNG", u"/Resources/Font.ttf"}));

    // Past the end: nothing, and Next stays there.
    EXPECT_TRUE(iterator->IsDone());
    iterator->Next();
    EXPECT_TRUE(iterator->IsDone());
    BSTR uri = reinterpret_cast<BSTR>(1);
    IUnknown* part = reinterpret_cast<IUnknown*>(1);
    // Past the end, Current fails with E_UNEXPECTED and clears both out values, which start as
    // non-null sentinels.
    EXPECT_EQ(iterator->Current(&uri, &part), E_UNEXPECTED);
    EXPECT_EQ(uri, nullptr);
    EXPECT_EQ(part, nullptr);
}

// However many parts a page holds (a page of thousands of fonts, which the poster relates to each
// tile), they are found in any case, replaced in place, left out and related again as when it
// holds a few; parts left out by the dozen leave the rest in their order.
TEST_F(PipelinePage, ManyRelatedPartsAreFoundReplacedAndLeftOutAsAFewAre)
{
    // Runs the same steps for a few parts and for many. With 3 fonts the walk ends as font2,
    // Font1. With 100 fonts, fonts 3 to 98 are deleted, which leaves font2, Font99, Font1.
    for (const int count : {3, 100}) {
        SCOPED_TRACE(count);
        CComPtr<pp::Part> many = Make(PartKind::FixedPage, u"/Documents/1/Pages/2.fpage");
        IFixedPage* manyPage = static_cast<pp::FixedPagePart*>(many.p);
        std::vector<CComPtr<pp::Part>> fonts;
        std::vector<std::u16string> expected;
        auto name = [](int k) { return u"/Resources/Font" + platform::text::FromUtf8(std::to_string(k)) + u".ttf"; };
        for (int k = 0; k < count; ++k) {
            fonts.push_back(Make(PartKind::Font, name(k).c_str()));
            ASSERT_EQ(manyPage->SetPagePart(fonts.back()->Unknown()), S_OK);
            expected.push_back(name(k));
        }
        // Found in any case.
        CComPtr<IUnknown> found;
        // Font1 is at index 1, so the upper-case lookup must find fonts[1].
        ASSERT_EQ(manyPage->GetPagePart(u"/RESOURCES/FONT1.TTF", &found), S_OK);
        EXPECT_EQ(pp::Part::FromUnknown(found), fonts[1].p);
        // Replaced in place.
        CComPtr<pp::Part> reinjected = Make(PartKind::Font, u"/resources/font2.TTF");
        ASSERT_EQ(manyPage->SetPagePart(reinjected->Unknown()), S_OK);
        expected[2] = u"/resources/font2.TTF";
        // A ticket of a resource's name takes it from the resources.
        CComPtr<pp::Part> namedTicket = Make(PartKind::PrintTicket, u"/Resources/Font0.ttf");
        ASSERT_EQ(manyPage->SetPagePart(namedTicket->Unknown()), S_OK);
        expected.erase(expected.begin());
        // Left out, and related again at the end.
        EXPECT_EQ(manyPage->DeleteResource(u"/resources/font1.ttf"), S_OK);
        EXPECT_EQ(manyPage->DeleteResource(u"/resources/font1.ttf"), S_FALSE);
        found.Release();
        EXPECT_EQ(manyPage->GetPagePart(u"/Resources/Font1.ttf", &found), E_ELEMENT_NOT_FOUND);
        // Relating Font1 again after its removal appends it at the end instead of returning it to
        // its old place.
        ASSERT_EQ(manyPage->SetPagePart(fonts[1]->Unknown()), S_OK);
        expected.erase(expected.begin());
        expected.push_back(name(1));
        // Most of the rest left out: what stays keeps its order and is still found.
        for (int k = 3; k < count - 1; ++k) {
            EXPECT_EQ(manyPage->DeleteResource(name(k).c_str()), S_OK);
            expected.erase(std::find(expected.begin(), expected.end(), name(k)));
        }
        std::vector<std::u16string> walked;
        CComPtr<IXpsPartIterator> iterator;
        ASSERT_EQ(manyPage->GetXpsPartIterator(&iterator), S_OK);
        walked = Walk(iterator);
        EXPECT_EQ(walked, expected);
        for (const std::u16string& kept : expected) {
            found.Release();
            EXPECT_EQ(manyPage->GetPagePart(kept.c_str(), &found), S_OK) << platform::text::ToUtf8(kept);
        }
        // count/2 is 1 for 3 fonts, where Font1 is already related and is replaced in place. It is
        // 50 for 100 fonts, where Font50 was deleted and is related again. Either way the part
        // must be found afterwards.
        ASSERT_EQ(manyPage->SetPagePart(fonts[count / 2]->Unknown()), S_OK);
        found.Release();
        EXPECT_EQ(manyPage->GetPagePart(name(count / 2).c_str(), &found), S_OK);
    }
}

// A null part is E_POINTER. An object the pipeline did not make, a document, another page and the
// page itself are each E_INVALIDARG, and none of them ends up in the walk. A null ticket is
// E_POINTER.
TEST_F(PipelinePage, OnlyPageResourcesAndTicketsCanBeRelated)
{
    DiscardControlDouble discard;
    CComPtr<pp::Part> document = Make(PartKind::FixedDocument, u"/Documents/1/FixedDocument.fdoc");
    CComPtr<pp::Part> otherPage = Make(PartKind::FixedPage, u"/Documents/1/Pages/2.fpage");
    EXPECT_EQ(page->SetPagePart(nullptr), E_POINTER);
    EXPECT_EQ(page->SetPagePart(&discard), E_INVALIDARG);
    EXPECT_EQ(page->SetPagePart(document->Unknown()), E_INVALIDARG);
    EXPECT_EQ(page->SetPagePart(otherPage->Unknown()), E_INVALIDARG);
    EXPECT_EQ(page->SetPagePart(page), E_INVALIDARG);
    EXPECT_EQ(page->SetPrintTicket(nullptr), E_POINTER);
    EXPECT_TRUE(Walk().empty());
}

// Makes the parts a page holds by number from a table, counting what it makes; a number it is
// told to fail fails.
class NumberedParts final : public pp::RelatedPartSource {
public:
    // Holds the parts to hand out by their index in the table.
    explicit NumberedParts(std::vector<CComPtr<pp::Part>> parts) : _parts(std::move(parts)) {}

    // Counts every call, failing ones included. A number equal to `failing` gives E_OUTOFMEMORY,
    // and any other number past the table throws from at().
    HRESULT MakeRelated(std::uint32_t number, CComPtr<pp::Part>& part) override
    {
        ++made;
        if (number == failing) return E_OUTOFMEMORY;
        part = _parts.at(number);
        return S_OK;
    }

    int made = 0;
    // UINT32_MAX means no number fails.
    std::uint32_t failing = UINT32_MAX;

private:
    std::vector<CComPtr<pp::Part>> _parts;
};

// Relations held by number are image (1), then dictionary as an object, then ticket (0, flagged
// true), then font (2). Relating the dictionary makes the image first, so `made` is 1.
// GetPrintTicket makes only the ticket, bringing `made` to 2. Every other ask makes all three.
// Related then makes nothing more, and keeps image, dictionary, font in order with the ticket
// apart.
TEST_F(PipelinePage, PartsHeldByNumberAreMadeOnceWhenFirstAskedFor)
{
    // Every way of asking: each makes what is held by number (the ticket alone makes only the
    // ticket), once, then answers as for parts related as objects.
    const struct {
        const char* what;
        std::function<void(IFixedPage*)> ask;
        // Most asks make all three held parts; only the ticket ask overrides this.
        int made = 3;
    } asks[] = {
        {"GetPrintTicket", [](IFixedPage* p) { CComPtr<IPartPrintTicket> t; EXPECT_EQ(p->GetPrintTicket(&t), S_OK); }, 2},
        {"GetPagePart", [](IFixedPage* p) { CComPtr<IUnknown> f; EXPECT_EQ(p->GetPagePart(u"/resources/font.ttf", &f), S_OK); }},
        {"GetXpsPartIterator", [](IFixedPage* p) { CComPtr<IXpsPartIterator> i; EXPECT_EQ(p->GetXpsPartIterator(&i), S_OK); }},
        {"SetPagePart", [](IFixedPage* p) {
             CComPtr<pp::Part> other = Make(PartKind::Image, u"/Resources/Other.png");
             EXPECT_EQ(p->SetPagePart(other->Unknown()), S_OK);
         }},
        {"DeleteResource", [](IFixedPage* p) { EXPECT_EQ(p->DeleteResource(u"/Resources/Other.png"), S_FALSE); }},
    };
    for (const auto& test : asks) {
        SCOPED_TRACE(test.what);
        CComPtr<pp::Part> held = Make(PartKind::FixedPage, u"/Documents/1/Pages/2.fpage");
        auto* numbered = static_cast<pp::FixedPagePart*>(held.p);
        auto source = std::make_shared<NumberedParts>(std::vector<CComPtr<pp::Part>>{ticket, image, font});
        // In relationship order, mixed with a part related as an object.
        numbered->RelateByNumber(source, 1, false);
        ASSERT_EQ(numbered->Relate(dictionary), S_OK);
        EXPECT_EQ(source->made, 1);  // a change makes what is held first, to keep the order
        numbered->RelateByNumber(source, 0, true);
        numbered->RelateByNumber(source, 2, false);
        EXPECT_EQ(source->made, 1);
        test.ask(numbered);
        EXPECT_EQ(source->made, test.made);
        CComPtr<pp::Part> gotTicket;
        std::vector<pp::RelatedPart> resources;
        ASSERT_EQ(numbered->Related(gotTicket, resources), S_OK);
        EXPECT_EQ(source->made, 3);
        EXPECT_EQ(gotTicket.p, ticket.p);
        std::vector<std::u16string> names;
        for (const pp::RelatedPart& resource : resources) names.push_back(resource.name);
        std::vector<std::u16string> expected = {u"/Resources/Image1.PNG", u"/Resources/Dict.dict", u"/Resources/Font.ttf"};
        // The SetPagePart ask relates an extra image, which lands after the three.
        if (std::string(test.what) == "SetPagePart") expected.push_back(u"/Resources/Other.png");
        EXPECT_EQ(names, expected);
    }
}

// A failed make fails the ask and is retried on the next ask. With the ticket failing,
// GetPrintTicket fails. With the image failing, the ticket alone succeeds, while Related, the
// iterator and SetPagePart all fail, since each needs the image. Once nothing fails, the walk
// shows the image and leaves out the ticket.
TEST_F(PipelinePage, APartThatCannotBeMadeFailsTheAskAndIsTriedAgain)
{
    auto source = std::make_shared<NumberedParts>(std::vector<CComPtr<pp::Part>>{ticket, image});
    auto* numbered = static_cast<pp::FixedPagePart*>(pagePart.p);
    numbered->RelateByNumber(source, 0, true);
    numbered->RelateByNumber(source, 1, false);
    source->failing = 0;
    CComPtr<IPartPrintTicket> asTicket;
    EXPECT_EQ(page->GetPrintTicket(&asTicket), E_OUTOFMEMORY);
    source->failing = 1;
    ASSERT_EQ(page->GetPrintTicket(&asTicket), S_OK);  // the ticket alone is asked for
    EXPECT_EQ(pp::Part::FromUnknown(asTicket), ticket.p);
    CComPtr<pp::Part> gotTicket;
    std::vector<pp::RelatedPart> resources;
    EXPECT_EQ(numbered->Related(gotTicket, resources), E_OUTOFMEMORY);
    CComPtr<IXpsPartIterator> iterator;
    EXPECT_EQ(page->GetXpsPartIterator(&iterator), E_OUTOFMEMORY);
    EXPECT_EQ(page->SetPagePart(font->Unknown()), E_OUTOFMEMORY);
    source->failing = UINT32_MAX;
    EXPECT_EQ(Walk(), (std::vector<std::u16string>{u"/Resources/Image1.PNG"}));
}

// The read stream is taken before the write stream and read to its end while writing is open.
// After Close, the content is the old markup followed by the appended comment, so the new content
// replaces the old only once writing is closed.
TEST_F(PipelinePage, MarkupIsRewrittenWhileTheOldMarkupIsRead)
{
    pagePart->SetContent(pp::MakeMemoryContent("<FixedPage/>"));
    CComPtr<IPrintReadStream> reading;
    ASSERT_EQ(page->GetStream(&reading), S_OK);
    CComPtr<IPrintWriteStream> writing;
    ASSERT_EQ(page->GetWriteStream(&writing), S_OK);
    std::string old;
    ASSERT_EQ(pp::ReadAllStream(reading, old), S_OK);
    ASSERT_EQ(writing->WriteBytes(old.data(), static_cast<ULONG>(old.size()), nullptr), S_OK);
    ASSERT_EQ(writing->WriteBytes("<!-- rewritten -->", 18, nullptr), S_OK);
    ASSERT_EQ(writing->Close(), S_OK);
    std::string now;
    ASSERT_EQ(pp::ReadAllContent(*pagePart->Content(), now), S_OK);
    EXPECT_EQ(now, "<FixedPage/><!-- rewritten -->");
}

// A document sequence and a document have no ticket until one is set. A null ticket is E_POINTER,
// and a part that is not a ticket is E_INVALIDARG. One ticket part may be set on both, and both
// then give back the same part.
TEST(PipelineDocumentParts, TicketsAreMissingUntilSetAndMayBeShared)
{
    CComPtr<pp::Part> sequence = Make(PartKind::FixedDocumentSequence, u"/FixedDocumentSequence.fdseq");
    CComPtr<pp::Part> document = Make(PartKind::FixedDocument, u"/Documents/1/FixedDocument.fdoc");
    CComPtr<pp::Part> shared = Make(PartKind::PrintTicket, u"/Metadata/Job_PT.xml");
    CComPtr<pp::Part> image = Make(PartKind::Image, u"/Resources/a.png");
    CComQIPtr<IFixedDocumentSequence> asSequence(sequence->Unknown());
    CComQIPtr<IFixedDocument> asDocument(document->Unknown());
    CComQIPtr<IPartPrintTicket> ticket(shared->Unknown());

    IPartPrintTicket* none = reinterpret_cast<IPartPrintTicket*>(1);
    EXPECT_EQ(asSequence->GetPrintTicket(&none), E_ELEMENT_NOT_FOUND);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(asDocument->SetPrintTicket(nullptr), E_POINTER);
    // The image's IUnknown is passed where a ticket pointer is expected, so the document must
    // check what it is given instead of trusting the pointer type.
    EXPECT_EQ(asDocument->SetPrintTicket(reinterpret_cast<IPartPrintTicket*>(image->Unknown())), E_INVALIDARG);

    ASSERT_EQ(asSequence->SetPrintTicket(ticket), S_OK);
    ASSERT_EQ(asDocument->SetPrintTicket(ticket), S_OK);
    CComPtr<IPartPrintTicket> fromSequence, fromDocument;
    ASSERT_EQ(asSequence->GetPrintTicket(&fromSequence), S_OK);
    ASSERT_EQ(asDocument->GetPrintTicket(&fromDocument), S_OK);
    // The same part, so the same spelling every time.
    EXPECT_EQ(UriOf(fromSequence), u"/Metadata/Job_PT.xml");
    EXPECT_EQ(UriOf(fromDocument), UriOf(fromSequence));

    CComBSTR uri;
    ASSERT_EQ(asDocument->GetUri(&uri), S_OK);
    EXPECT_EQ(std::u16string(uri), u"/Documents/1/FixedDocument.fdoc");
}

TEST(PipelineDocumentParts, XpsDocumentKeepsItsThumbnail)
{
    // The document part is named "/". Its thumbnail is missing until set, and a part that is not a
    // thumbnail is refused.
    CComPtr<pp::Part> document = Make(PartKind::XpsDocument, u"/");
    CComPtr<pp::Part> thumbnail = Make(PartKind::Thumbnail, u"/Metadata/thumbnail.png");
    CComPtr<pp::Part> image = Make(PartKind::Image, u"/Resources/a.png");
    CComQIPtr<IXpsDocument> asDocument(document->Unknown());
    IPartThumbnail* none = reinterpret_cast<IPartThumbnail*>(1);
    EXPECT_EQ(asDocument->GetThumbnail(&none), E_ELEMENT_NOT_FOUND);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(asDocument->SetThumbnail(reinterpret_cast<IPartThumbnail*>(image->Unknown())), E_INVALIDARG);
    CComQIPtr<IPartThumbnail> asThumbnail(thumbnail->Unknown());
    ASSERT_EQ(asDocument->SetThumbnail(asThumbnail), S_OK);
    CComPtr<IPartThumbnail> current;
    ASSERT_EQ(asDocument->GetThumbnail(&current), S_OK);
    EXPECT_EQ(current.p, asThumbnail.p);
}

// Relationships added to a part are kept in the order added, and each reads back equal to the one
// given.
TEST(PipelinePart, HostRelationshipsTravelWithThePart)
{
    CComPtr<pp::Part> page = Make(PartKind::FixedPage, u"/Documents/1/Pages/1.fpage");
    pp::Relationship link{u"http://schemas.microsoft.com/xps/2005/06/hyperlink", u"http://example.com/", u"R1", true};
    pp::Relationship story{u"http://schemas.microsoft.com/xps/2005/06/storyfragments", u"../Structure/Fragments/1.frag", u"R2", false};
    page->AddRelationship(link);
    page->AddRelationship(story);
    EXPECT_EQ(page->Relationships(), (std::vector<pp::Relationship>{link, story}));
}

}  // namespace
