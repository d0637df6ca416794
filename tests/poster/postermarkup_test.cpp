// The tile transform and the page references of tiles, in process.
#include <gtest/gtest.h>

#include <gdiplus.h>

#include <atlbase.h>
#include <msxml6.h>

#include <string>
#include <vector>

#include "../fltrcmn/fakestreams.h"
#include "../fltrcmn/utf16onlyhandler.h"
#include "pagereferences.h"
#include "postersaxhandler.h"
#include "postertransform.h"
#include "platform/text/wide.h"

namespace {

using namespace Gdiplus::DllExports;

TEST(PosterTransformTest, GivesTheTransformAndClipOfEachTile)
{
    // Each case is a square grid of side tiles over an 816 by 1056 page. In the first case the
    // scale is 756/408 ≈ 1.85 across and 996/528 ≈ 1.89 down, so the 408 by 528 quarter fills the
    // page inside a 30-unit margin; tile 1 then moves by 30 − 408 × 1.853 ≈ −726.
    const struct {
        LONG side;
        LONG overlap;
        int tile;
        const char* matrix;
        const char* clip;
    } cases[] = {
        {2, 0, 0, "1.85,0.00,0.00,1.89,30.00,30.00", "M 0.00,0.00 L 408.00,0.00 L 408.00,528.00 L 0.00, 528.00 Z"},
        {2, 0, 1, "1.85,0.00,0.00,1.89,-726.00,30.00", "M 408.00,0.00 L 816.00,0.00 L 816.00,528.00 L 408.00, 528.00 Z"},
        {2, 0, 3, "1.85,0.00,0.00,1.89,-726.00,-966.00", "M 408.00,528.00 L 816.00,528.00 L 816.00,1056.00 L 408.00, 1056.00 Z"},
        {2, 18, 1, "1.83,0.00,0.00,1.87,-708.00,30.00", "M 403.08,0.00 L 816.00,0.00 L 816.00,532.81 L 403.08, 532.81 Z"},
        {3, 18, 4, "2.74,0.00,0.00,2.80,-708.00,-948.00", "M 269.81,349.85 L 546.19,349.85 L 546.19,706.15 L 269.81, 706.15 Z"},
        {3, 0, 0, "2.78,0.00,0.00,2.83,30.00,30.00", "M 0.00,0.00 L 272.00,0.00 L 272.00,352.00 L 0.00, 352.00 Z"},
        {3, 0, 8, "2.78,0.00,0.00,2.83,-1482.00,-1962.00", "M 544.00,704.00 L 816.00,704.00 L 816.00,1056.00 L 544.00, 1056.00 Z"},
    };
    // With overlap 18 the clip of tile 1 starts at 403.08, which is 4.92 page units left of the
    // 408 boundary: at the 1.83 scale that is 9, half of 18. Its height grows by 4.81 in the same
    // way.
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.side) + "x" + std::to_string(test.side) + ", overlap " + std::to_string(test.overlap) + ", tile " +
                     std::to_string(test.tile));
        PosterInfo info{0, test.side, test.side, test.side, test.overlap};
        CPosterTransform transform(info);
        GpMatrix* matrix = nullptr;
        ASSERT_EQ(GdipCreateMatrix(&matrix), Gdiplus::Ok);
        CHeapWString clip;
        CHeapWString text;
        // GetPageTransform fills the matrix and the clip path for one tile; MatrixToXML then
        // writes the matrix's six elements comma-separated with two decimals each, and that text
        // is compared below.
        EXPECT_EQ(transform.GetPageTransform(816.0f, 1056.0f, matrix, clip, test.tile), S_OK);
        EXPECT_EQ(transform.MatrixToXML(matrix, &text), S_OK);
        GdipDeleteMatrix(matrix);
        EXPECT_EQ(platform::text::ToUtf8(text.GetString()), test.matrix);
        EXPECT_EQ(platform::text::ToUtf8(clip.GetString()), test.clip);
    }
}

TEST(PosterTransformTest, KeepsEveryNumberFiniteAndTheScalePositive)
{
    // An overlap as wide as the page is cut to what the page can take.
    EXPECT_EQ(CPosterTransform::UsableOverlap(5000, 816.0f, 1056.0f), 755);
    EXPECT_EQ(CPosterTransform::UsableOverlap(-5, 816.0f, 1056.0f), 0);
    EXPECT_EQ(CPosterTransform::UsableOverlap(18, 816.0f, 1056.0f), 18);
    // Even overlaps past what the page can take, such as 100000, must leave every tile a positive
    // scale on both axes and a clip with no infinite or NaN numbers.
    for (LONG overlap : {0L, 18L, 755L, 100000L}) {
        for (int side : {2, 3, 4}) {
            PosterInfo info{1, side, side, side, overlap};
            CPosterTransform transform(info);
            for (int tile = 0; tile < side * side; ++tile) {
                GpMatrix* matrix = nullptr;
                ASSERT_EQ(GdipCreateMatrix(&matrix), Gdiplus::Ok);
                CHeapWString clip, text;
                ASSERT_EQ(transform.GetPageTransform(816.0f, 1056.0f, matrix, clip, tile), S_OK);
                // GDI+ gives the elements in the order m11, m12, m21, m22, dx, dy, so e[0] and
                // e[3] are the horizontal and vertical scales.
                Gdiplus::REAL e[6];
                GdipGetMatrixElements(matrix, e);
                GdipDeleteMatrix(matrix);
                EXPECT_GT(e[0], 0.0f);
                EXPECT_GT(e[3], 0.0f);
                std::string clipText = platform::text::ToUtf8(clip.GetString());
                // The checks look for the text that printf-style formatting gives non-finite
                // floats, so a clip built from a bad number shows up here.
                EXPECT_EQ(clipText.find("inf"), std::string::npos) << clipText;
                EXPECT_EQ(clipText.find("nan"), std::string::npos) << clipText;
            }
        }
    }
    // Sizes that cannot be tiled, and a null matrix.
    PosterInfo info{0, 2, 2, 2, 0};
    CPosterTransform transform(info);
    // Each of these widths gets E_INVALIDARG: 0 and negative widths give no area, 60 is used up by
    // the two 30-unit margins, and infinity or NaN would carry into every number.
    for (float size : {0.0f, 60.0f, -816.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        GpMatrix* matrix = nullptr;
        ASSERT_EQ(GdipCreateMatrix(&matrix), Gdiplus::Ok);
        CHeapWString clip;
        EXPECT_EQ(transform.GetPageTransform(size, 1056.0f, matrix, clip, 0), E_INVALIDARG) << size;
        GdipDeleteMatrix(matrix);
    }
    CHeapWString clip;
    EXPECT_EQ(transform.GetPageTransform(816.0f, 1056.0f, nullptr, clip, 0), E_POINTER);
    EXPECT_EQ(transform.MatrixToXML(nullptr, &clip), E_POINTER);
}

TEST(PageReferencesTest, RelativeReferencesBecomeAbsolutePartNames)
{
    // Relative values resolve against the page's folder /Documents/1/Pages/. Three ".." steps
    // reach the root, as in the first case, and a fourth goes above it, which gives no value.
    const std::u16string page = u"/Documents/1/Pages/1.fpage";
    // Absolute names, links, fragments, colours, path data and {StaticResource} stay as they are.
    // Inside {ColorConvertedBitmap ...} both the image and the profile are rebased, and so is the
    // profile after the ContextColor keyword, but not the one after ContextColorX.
    const struct {
        const char16_t* attribute;
        const char16_t* value;
        const char16_t* expected;
    } cases[] = {
        {u"ImageSource", u"../../../Resources/Images/a.png", u"/Resources/Images/a.png"},
        {u"ImageSource", u"Images/b.jpg", u"/Documents/1/Pages/Images/b.jpg"},
        {u"FontUri", u"../Resources/f.odttf#1", u"/Documents/1/Resources/f.odttf#1"},
        {u"Source", u"./dict.dict", u"/Documents/1/Pages/dict.dict"},
        {u"ImageSource", u"/Resources/c.png", u"/Resources/c.png"},
        {u"NavigateUri", u"http://example.com/x", u"http://example.com/x"},
        {u"NavigateUri", u"#Page2", u"#Page2"},
        {u"ImageSource", u"{StaticResource x}", u"{StaticResource x}"},
        {u"ImageSource", u"{ColorConvertedBitmap ../i.tif ../p.icc}", u"{ColorConvertedBitmap /Documents/1/i.tif /Documents/1/p.icc}"},
        {u"Fill", u"ContextColor ../p.icc 1.0,0.5,0.5,0.5", u"ContextColor /Documents/1/p.icc 1.0,0.5,0.5,0.5"},
        {u"Fill", u"#FF000000", u"#FF000000"},
        {u"Data", u"M 0,0 L 1,1", u"M 0,0 L 1,1"},
        {u"Background", u"ContextColor ./p.icc 1,0,0,0", u"ContextColor /Documents/1/Pages/p.icc 1,0,0,0"},
        {u"Stroke", u"ContextColorX ./p.icc 1,0,0,0", u"ContextColorX ./p.icc 1,0,0,0"},
        {u"ImageSource", u"{ColorConvertedBitmap}", u"{ColorConvertedBitmap}"},
        // Above the package root there is no part to name: an error, not the root's part.
        {u"ImageSource", u"../../../../../../x.png", nullptr},
        {u"ImageSource", u"{ColorConvertedBitmap ./i.tif ../../../../p.icc}", nullptr},
        {u"Fill", u"ContextColor ../../../../p.icc 1,0,0,0", nullptr},
        {u"Source", u"../../../../d.dict", nullptr},
    };
    for (const auto& test : cases) {
        const std::optional<std::u16string> rebased = RebasePageReference(test.attribute, test.value, page);
        if (test.expected == nullptr) {
            EXPECT_FALSE(rebased.has_value()) << platform::text::ToUtf8(test.value);
        } else {
            EXPECT_EQ(rebased, std::u16string(test.expected)) << platform::text::ToUtf8(test.value);
        }
    }
}

}  // namespace

namespace {

// The tiles that the handler writes for markup, the reader giving it its elements in UTF-8 or (with
// utf16) in UTF-16; result is the parse's answer.
std::vector<std::string> Tiles(const std::string& markup, const PosterInfo& info, bool utf16, HRESULT& result)
{
    // One stream is made per tile and the fixed array of kMaxTiles pointers is filled from the
    // front, the rest left null, so count must not exceed kMaxTiles.
    const int count = int(info.nXPageCount * info.nYPageCount);
    std::vector<testsupport::FakeWriteStream> streams(static_cast<size_t>(count));
    IPrintWriteStream* given[CPosterSaxHandler::kMaxTiles] = {};
    for (int t = 0; t < count; ++t) given[t] = &streams[static_cast<size_t>(t)];
    // The handler gets the page's part name so that relative references in the markup are rebased
    // against /Documents/1/Pages/.
    auto* handler = new CPosterSaxHandler(given, info, u"/Documents/1/Pages/1.fpage");
    CComPtr<ISAXContentHandler> wrapper;
    // With utf16 the handler is wrapped by Utf16Only and the new wrapper's reference is taken over
    // without an extra AddRef; without utf16 the reader gets the handler itself.
    wrapper.Attach(utf16 ? static_cast<ISAXContentHandler*>(new testsupport::Utf16Only(handler)) : nullptr);
    CComPtr<ISAXXMLReader> reader;
    EXPECT_EQ(reader.CoCreateInstance(CLSID_SAXXMLReader60, nullptr, CLSCTX_ALL), S_OK);
    reader->putContentHandler(wrapper ? wrapper.p : static_cast<ISAXContentHandler*>(handler));
    CComBSTR text(platform::text::FromUtf8(markup).c_str());
    VARIANT input;
    VariantInit(&input);
    input.vt = VT_BSTR;
    // The variant borrows text's string, so it is not cleared here; text frees the string when it
    // leaves scope.
    input.bstrVal = text;
    result = reader->parse(input);
    // The reader and the wrapper let go before the test's own handler reference is released, and
    // the streams, which outlive them all, are read afterwards.
    reader.Release();
    wrapper.Release();
    handler->Release();
    std::vector<std::string> tiles;
    for (const auto& stream : streams) tiles.push_back(stream.data);
    return tiles;
}

}  // namespace

// The tiles made from the elements in UTF-8 are the tiles made from them in UTF-16, byte for byte:
// rebased references, escapes, characters outside ASCII, prefixes, entities, marks and failures.
TEST(PosterMarkupTest, TheTilesAreTheSameFromUtf8AndUtf16Events)
{
    const std::string xps = "xmlns=\"http://schemas.microsoft.com/xps/2005/06\"";
    // Case 0 mixes relative references, escapes, a two-byte and a four-byte UTF-8 character and
    // character references; case 1 uses a prefix, a DOCTYPE entity and text content; case 2 is an
    // empty page.
    const std::string cases[] = {
        "<FixedPage " + xps + " Width=\"816\" Height=\"1056\" xml:lang=\"en\"><FixedPage.Resources><ResourceDictionary "
            "Source=\"../Resources/d.dict\"/></FixedPage.Resources><Path Fill=\"ContextColor ../p.icc 1,0,0,0\" Data=\"M 0,0 L 9,9\">"
            "<Path.Fill><ImageBrush ImageSource=\"{ColorConvertedBitmap ../a.png ./p.icc}\"/></Path.Fill></Path>"
            "<Glyphs FontUri=\"../Resources/f.ttf#1\" UnicodeString=\"caf\xC3\xA9 \xF0\x9F\x98\x80 &lt;&amp;&gt;&quot;&#9;&#10;&#13;\"/>"
            "<Canvas FixedPage.NavigateUri=\"x.fpage#a\"><Canvas/></Canvas></FixedPage>",
        "<!DOCTYPE x:FixedPage [<!ENTITY e '\xE2\x82\xAC&#38;#38;'>]><x:FixedPage xmlns:x=\"http://schemas.microsoft.com/xps/2005/06\" "
            "Width=\"400.5\" Height=\"300\"><x:FixedPage.Resources/><x:Canvas Name=\"&e;\">text<x:Path Data=\"M 0,0\"/></x:Canvas></x:FixedPage>",
        "<FixedPage " + xps + " Width=\"816\" Height=\"1056\"/>",
        "<FixedPage " + xps + " Width=\"816\" Height=\"1056\"><Path Fill=\"ContextColor ../../../../p.icc 1,0,0,0\"/></FixedPage>",
        "<FixedPage " + xps + " Width=\"0.5\" Height=\"1056\"><Path/></FixedPage>",
        "<FixedPage " + xps + " Width=\"816\" Height=\"1056\"><Path></Canvas></FixedPage>",
    };
    for (const std::string& markup : cases) {
        for (LONG side : {2, 3}) {
            SCOPED_TRACE(markup + " side " + std::to_string(side));
            PosterInfo info;
            info.nPosterSetting = info.nXPageCount = info.nYPageCount = side;
            // Side 3 also turns on crop marks and an overlap of 20, so the markup of the marks is
            // compared between the two readers too.
            info.bCropMarks = side == 3;
            info.nOverlap = side == 3 ? 20 : 0;
            HRESULT results[2] = {};
            const std::vector<std::string> utf8 = Tiles(markup, info, false, results[0]);
            const std::vector<std::string> utf16 = Tiles(markup, info, true, results[1]);
            EXPECT_EQ(results[0], results[1]);
            EXPECT_EQ(utf8, utf16);
            // The last three cannot be tiled: a reference above the root, a page too small, markup
            // that is not well-formed.
            EXPECT_EQ(SUCCEEDED(results[0]), &markup - cases < 3);
            if (markup == cases[0]) {
                EXPECT_EQ(results[0], S_OK);
                // The dictionary's ../Resources/d.dict, relative to /Documents/1/Pages/, must
                // appear in tile 0 under its name from the root.
                EXPECT_NE(utf8[0].find("Source=\"/Documents/1/Resources/d.dict\""), std::string::npos) << utf8[0];
            }
        }
    }
}
