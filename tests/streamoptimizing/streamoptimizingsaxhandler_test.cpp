/*
 * Tests the rewriting handler that takes a fixed page, the page's write stream and the run's
 * manager, and receives SAX events from the MSXML reader. Rewrite drives one parse and returns
 * what the page's stream then holds. The tests check the output's layout and escaping, which
 * references become a part's full name or its alias, and that UTF-8 and UTF-16 events give the
 * same bytes and the same result. They also call the relative-name conversion directly and check
 * that a reference to an unmade part fails the page.
 */
#include <gtest/gtest.h>

#include <msxml6.h>

#include <algorithm>
#include <map>

#include "../fltrcmn/utf16onlyhandler.h"
#include "discardjob.h"
#include "streamoptimizingsaxhandler.h"

namespace {

using namespace discardtest;
using Kind = pp::PartKind;

// The default XPS namespace declaration. Every page below uses it, and it must appear in the copy
// unchanged.
constexpr const char* kXps = "xmlns=\"http://schemas.microsoft.com/xps/2005/06\"";

// Rewrites markup as the page page (with the manager of run) and answers what was written, or the
// parse's failure. The reader gives the handler its elements in UTF-8 unless utf16 is set.
std::string Rewrite(DiscardJob& run, IFixedPage* page, const std::string& markup, HRESULT* result = nullptr, bool utf16 = false)
{
    // The handler writes into the page's own write stream, which is read back after it is closed.
    CComPtr<IPrintWriteStream> output;
    EXPECT_EQ(page->GetWriteStream(&output), S_OK);
    // The handler is made with new and released once at the end, so the constructor's reference is
    // the one Rewrite owns.
    auto* handler = new StreamOptimizingSaxHandler(page, output, run.manager);
    CComPtr<ISAXXMLReader> reader;
    EXPECT_EQ(reader.CoCreateInstance(CLSID_SAXXMLReader60, nullptr, CLSCTX_ALL), S_OK);
    CComPtr<ISAXContentHandler> given;
    // For UTF-16, the handler is wrapped in the Utf16Only adapter, and Attach takes over the
    // adapter's first reference. Otherwise given stays null and the reader feeds the handler
    // directly.
    given.Attach(utf16 ? static_cast<ISAXContentHandler*>(new testsupport::Utf16Only(handler)) : nullptr);
    reader->putContentHandler(given ? given.p : handler);
    // The UTF-8 markup is widened and passed as a BSTR variant. The variant only borrows text's
    // string, and CComBSTR frees it, so no VariantClear is needed.
    CComBSTR text(platform::text::FromUtf8(markup).c_str());
    VARIANT input;
    VariantInit(&input);
    input.vt = VT_BSTR;
    input.bstrVal = text;
    const HRESULT hr = reader->parse(input);
    // With a result pointer, the caller checks the parse's HRESULT, so a failing case doesn't trip
    // the S_OK expectation.
    if (result != nullptr) {
        *result = hr;
    } else {
        EXPECT_EQ(hr, S_OK);
    }
    // The handler is released and the stream closed before the part is read back, so the read sees
    // everything written.
    handler->Release();
    output->Close();
    return ReadContent(page);
}

// The copy starts with a UTF-8 declaration and puts each element on its own line. Its depth gives
// the tabs: Canvas at depth 1 gets one tab and Path two. Empty elements close as " />", and the
// text node "text" does not appear.
TEST(PageMarkup, ElementsAreCopiedOneALineIndentedWithTabs)
{
    DiscardJob run;
    CComPtr<IFixedPage> page = run.Arrive(PageName(1, 1), {});
    const std::string written = Rewrite(run, page,
                                        std::string("<FixedPage ") + kXps + " Width=\"10\" Height=\"10\"><Canvas>text<Path Data=\"M 0,0 L 1,1\"/></Canvas></FixedPage>");
    EXPECT_EQ(written, std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FixedPage ") + kXps +
                           " Width=\"10\" Height=\"10\">\n\t<Canvas>\n\t\t<Path Data=\"M 0,0 L 1,1\" />\n\t</Canvas>\n</FixedPage>\n");
}

// One tab per level shows the nesting, up to 64 levels; deeper elements stand at 64 tabs, so that
// the output grows with the depth and not with its square.
TEST(PageMarkup, TabsShowTheNestingUpTo64Levels)
{
    // Builds a page with depth nested Canvas elements around one Path.
    auto nested = [](int depth) {
        std::string markup = std::string("<FixedPage ") + kXps + " Width=\"10\" Height=\"10\">";
        for (int level = 0; level < depth; ++level) markup += "<Canvas>";
        markup += "<Path Data=\"M 0,0 L 1,1\"/>";
        for (int level = 0; level < depth; ++level) markup += "</Canvas>";
        return markup + "</FixedPage>";
    };
    auto expected = [](int depth) {
        // The tab cap of 64. At depth 400, the Canvas lines at levels 64 to 400 and the Path all
        // carry 64 tabs.
        auto tabs = [](int level) { return std::string(static_cast<size_t>(std::min(level, 64)), '\t'); };
        std::string text = std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FixedPage ") + kXps + " Width=\"10\" Height=\"10\">\n";
        for (int level = 1; level <= depth; ++level) text += tabs(level) + "<Canvas>\n";
        // The Path sits one level below the innermost Canvas, so depth 63 gives it the full 64
        // tabs and depth 64 stays capped.
        text += tabs(depth + 1) + "<Path Data=\"M 0,0 L 1,1\" />\n";
        for (int level = depth; level >= 1; --level) text += tabs(level) + "</Canvas>\n";
        return text + "</FixedPage>\n";
    };
    std::map<int, size_t> written;
    // 62, 63 and 64 straddle the cap. 400 and 1600 are far past it and feed the growth check
    // below.
    for (int depth : {2, 62, 63, 64, 400, 1600}) {
        SCOPED_TRACE(depth);
        DiscardJob run;
        CComPtr<IFixedPage> page = run.Arrive(PageName(1, 1), {});
        const std::string text = Rewrite(run, page, nested(depth));
        EXPECT_EQ(text, expected(depth));
        written[depth] = text.size();
    }
    // Four times the depth writes at most about four times the bytes (4.5 times).
    EXPECT_LE(written[1600] * 2, written[400] * 9);
}

// Values come in with entity references already decoded. The copy must escape them again and keep
// every namespace declaration, so the result reparses.
TEST(PageMarkup, EveryValueIsEscapedAndNamespacesReachTheOutput)
{
    DiscardJob run;
    CComPtr<IFixedPage> page = run.Arrive(PageName(1, 1), {});
    const std::string written = Rewrite(
        run, page,
        std::string("<FixedPage ") + kXps +
            " xmlns:x=\"http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key\" Width=\"10\" Height=\"10\">"
            "<Canvas FixedPage.NavigateUri=\"http://example.com/?a=1&amp;b=&quot;2&quot;\"><Glyphs UnicodeString=\"a&lt;b&#10;c\" "
            "x:Key=\"k\" OriginX=\"0\" OriginY=\"0\" FontRenderingEmSize=\"1\"/></Canvas></FixedPage>",
        nullptr);
    // The decoded & and " in the URI are written back as &amp; and &quot;.
    EXPECT_NE(written.find("FixedPage.NavigateUri=\"http://example.com/?a=1&amp;b=&quot;2&quot;\""), std::string::npos) << written;
    // A line break read from a reference stays one, rather than becoming a space when read again.
    EXPECT_NE(written.find("UnicodeString=\"a&lt;b&#10;c\""), std::string::npos) << written;
    // The prefixed declaration reaches the output as well as the default one.
    EXPECT_NE(written.find("xmlns:x=\"http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key\""), std::string::npos);
    EXPECT_NE(written.find(kXps), std::string::npos);
    // Well-formed, namespaces and all.
    CComPtr<IXMLDOMDocument2> document;
    ASSERT_EQ(document.CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_ALL), S_OK);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // Loads everything after the first line break, without the XML declaration, as a wide string.
    // loaded is true only if the copy is well-formed XML.
    document->loadXML(platform::text::FromUtf8(written.substr(written.find('\n') + 1)).c_str(), &loaded);
    EXPECT_EQ(loaded, VARIANT_TRUE);
}

// The parameter selects UTF-16 events (true) or UTF-8 events (false) for Rewrite.
class PageMarkupEvents : public ::testing::TestWithParam<bool> {};

// Page 1 brings the image, font and profile; pages 2 to 8 bring nothing. Page 9 names them again
// plus stays.png, whose relationship is its first. The aliases are read from page 9's
// relationships, and each rewritten reference must name its alias.
TEST_P(PageMarkupEvents, ReferencesToResourcesSentAgainNameTheirAliases)
{
    const bool utf16 = GetParam();
    DiscardJob run;
    auto image = run.job.MakeResource(Kind::Image, u"/Documents/1/Resources/a.png", "png");
    auto font = run.job.MakeResource(Kind::Font, u"/Documents/1/Resources/f.ttf", "ttf");
    auto profile = run.job.MakeResource(Kind::ColorProfile, u"/Documents/1/Resources/p.icc", "icc");
    auto stays = run.job.MakeResource(Kind::Image, u"/Documents/1/Resources/stays.png", "png");
    // The eight earlier pages put the first three resources far enough back that page 9 names them
    // by alias.
    for (int number = 1; number <= 8; ++number) run.Arrive(PageName(1, number), number == 1 ? std::vector<pp::Part*>{image, font, profile} : std::vector<pp::Part*>{});
    CComPtr<IFixedPage> page = run.Arrive(PageName(1, 9), {image, font, profile, stays});
    std::map<std::u16string, std::string> alias;
    for (const std::u16string& name : RelatedNames(page)) {
        for (const char16_t* extension : {u".png", u".ttf", u".icc"})
            if (name.ends_with(extension) && name != u"/Documents/1/Resources/stays.png") alias[extension] = platform::text::ToUtf8(name);
    }
    // Exactly one alias per extension; stays.png is excluded by name.
    ASSERT_EQ(alias.size(), 3u);

    const std::string written = Rewrite(
        run, page,
        std::string("<FixedPage ") + kXps + " xmlns:p=\"http://schemas.microsoft.com/xps/2005/06\" Width=\"10\" Height=\"10\">"
        "<Path Fill=\"ContextColor ../Resources/p.icc 1,0.5,0.5,0.5\"><Path.Fill><p:ImageBrush ImageSource=\"../Resources/a.png\" "
        "Viewbox=\"0,0,1,1\" ViewboxUnits=\"Absolute\" Viewport=\"0,0,1,1\" ViewportUnits=\"Absolute\"/></Path.Fill></Path>"
        "<Path><Path.Fill><ImageBrush ImageSource=\"  {ColorConvertedBitmap ../Resources/a.png ../Resources/p.icc}\" Viewbox=\"0,0,1,1\" "
        "ViewboxUnits=\"Absolute\" Viewport=\"0,0,1,1\" ViewportUnits=\"Absolute\"/></Path.Fill></Path>"
        "<Path><Path.Fill><ImageBrush ImageSource=\"{ColorConvertedBitmap ./../Resources/stays.png ../Resources/p.icc}\" Viewbox=\"0,0,1,1\" "
        "ViewboxUnits=\"Absolute\" Viewport=\"0,0,1,1\" ViewportUnits=\"Absolute\"/></Path.Fill></Path>"
        "<Glyphs FontUri=\"../Resources/f.ttf#1\" OriginX=\"0\" OriginY=\"0\" FontRenderingEmSize=\"1\" UnicodeString=\"x\"/>"
        "<ImageBrush ImageSource=\"../Resources/stays.png\" Viewbox=\"0,0,1,1\" ViewboxUnits=\"Absolute\" Viewport=\"0,0,1,1\" "
        "ViewportUnits=\"Absolute\"/></FixedPage>", nullptr, utf16);
    EXPECT_NE(written.find("Fill=\"ContextColor " + alias[u".icc"] + " 1,0.5,0.5,0.5\""), std::string::npos) << written;
    // The p prefix maps to the XPS namespace, so p:ImageBrush counts as an XPS ImageBrush and
    // keeps its prefix in the copy.
    EXPECT_NE(written.find("<p:ImageBrush ImageSource=\"" + alias[u".png"] + "\""), std::string::npos) << written;
    // The source had two leading spaces before the brace. The rewritten ColorConvertedBitmap value
    // has none, and both names inside it are aliased.
    EXPECT_NE(written.find("ImageSource=\"{ColorConvertedBitmap " + alias[u".png"] + " " + alias[u".icc"] + "}\""), std::string::npos);
    // Inside ColorConvertedBitmap, a name with no alias is copied as written ("./../"); only the
    // profile is replaced.
    EXPECT_NE(written.find("ImageSource=\"{ColorConvertedBitmap ./../Resources/stays.png " + alias[u".icc"] + "}\""), std::string::npos);
    EXPECT_NE(written.find("FontUri=\"" + alias[u".ttf"] + "#1\""), std::string::npos) << written;
    // A plain relative name is written resolved even when it has no alias.
    EXPECT_NE(written.find("ImageSource=\"/Documents/1/Resources/stays.png\""), std::string::npos) << written;
}

// Runs the alias test once with UTF-8 events (false) and once with UTF-16 events (true).
INSTANTIATE_TEST_SUITE_P(Utf8AndUtf16, PageMarkupEvents, ::testing::Bool());

// The copy made from the elements in UTF-8 is the copy made from them in UTF-16, byte for byte:
// rewritten references, escapes, characters outside ASCII, prefixes, entities, and failures.
TEST(PageMarkup, TheCopyIsTheSameFromUtf8AndUtf16Events)
{
    // Shared page opening for every case, with p bound to the XPS namespace.
    const std::string page = std::string("<FixedPage ") + kXps + " xmlns:p=\"http://schemas.microsoft.com/xps/2005/06\" Width=\"10\" Height=\"10\">";
    // Cases: rewritten references with escapes and non-ASCII text; a DOCTYPE entity, xml:lang and
    // a tab between attributes; empty and nested empty elements; an unknown reference; and markup
    // that is not well-formed.
    const std::string cases[] = {
        page + "<Path Fill=\"ContextColor ../Resources/p.icc 1,0.5,0.5,0.5\" Stroke=\"#FF000000\"><Path.Fill><p:ImageBrush "
               "ImageSource=\" ../Resources/a.png\" Viewbox=\"0,0,1,1\"/></Path.Fill></Path>"
               "<Glyphs FontUri=\"../Resources/f.ttf#1\" UnicodeString=\"caf\xC3\xA9 \xF0\x9F\x98\x80 &lt;&amp;&gt;&quot;&#9;&#10;&#13;\"/>"
               "<ImageBrush ImageSource=\"{ColorConvertedBitmap ../Resources/a.png ../Resources/p.icc}\"/></FixedPage>",
        "<!DOCTYPE FixedPage [<!ENTITY e '\xE2\x82\xAC&#38;#38;'>]>" + page +
            "<Canvas Name=\"&e;\" p:Extra=\"x\" xml:lang=\"de\"><Canvas><Path Data=\"M 0,0\"/></Canvas>text</Canvas>"
            "<Path\tFill=\"ContextColorX\"/></FixedPage>",
        page + "<Canvas/><Canvas></Canvas><Canvas><Canvas/></Canvas></FixedPage>",
        page + "<ImageBrush ImageSource=\"/Resources/unknown.png\"/></FixedPage>",
        page + "<Path></Canvas></FixedPage>",
    };
    for (const std::string& markup : cases) {
        SCOPED_TRACE(markup);
        std::string written[2];
        HRESULT results[2] = {};
        // Each encoding gets a fresh job and page, so the first parse leaves nothing behind that
        // could change the second.
        for (int utf16 = 0; utf16 < 2; ++utf16) {
            DiscardJob run;
            auto image = run.job.MakeResource(Kind::Image, u"/Documents/1/Resources/a.png", "png");
            auto font = run.job.MakeResource(Kind::Font, u"/Documents/1/Resources/f.ttf", "ttf");
            auto profile = run.job.MakeResource(Kind::ColorProfile, u"/Documents/1/Resources/p.icc", "icc");
            // The resources arrive with page 1, so no alias exists and references are written as
            // full part names (see the check for cases[0]).
            CComPtr<IFixedPage> fixedPage = run.Arrive(PageName(1, 1), {image, font, profile});
            written[utf16] = Rewrite(run, fixedPage, markup, &results[utf16], utf16 == 1);
        }
        EXPECT_EQ(results[0], results[1]);
        EXPECT_EQ(written[0], written[1]);
        if (markup == cases[0]) {
            EXPECT_EQ(results[0], S_OK);
            EXPECT_NE(written[0].find("<p:ImageBrush ImageSource=\"/Documents/1/Resources/a.png\""), std::string::npos) << written[0];
        }
        // The unknown reference and the markup that is not well-formed fail, the same way.
        EXPECT_EQ(SUCCEEDED(results[0]), markup.find("unknown") == std::string::npos && markup.find("<Path></Canvas>") == std::string::npos);
    }
}

// Only an attribute without namespace in its place names a part: the reference attribute of its
// kind of XPS element (in either XPS namespace, whatever the prefix) and a colour attribute whose
// value is a context colour. The same names elsewhere are copied as they are, from either kind of
// event.
TEST(PageMarkup, OnlyReferencesInTheirPlaceAreRewritten)
{
    // o binds the OpenXPS namespace and q an unrelated one, to tell the element's namespace from
    // its prefix.
    const std::string open = std::string("<FixedPage ") + kXps +
                             " xmlns:o=\"http://schemas.openxps.org/oxps/v1.0\" xmlns:q=\"urn:other\" Width=\"10\" Height=\"10\">";
    // ICC, PNG and TTF in expected are placeholders, replaced below by the page's name for that
    // resource.
    const struct {
        std::string element;
        std::string expected;  // the attribute as written
    } cases[] = {
        {"<Path Fill=\"ContextColor ../Resources/p.icc 1,0,0,0\"/>", "Fill=\"ContextColor ICC 1,0,0,0\""},
        {"<Path Stroke=\" \tContextColor   ../Resources/p.icc 1,0,0,0\"/>", "Stroke=\"  ContextColor   ICC 1,0,0,0\""},
        {"<q:Path Color=\"ContextColor ../Resources/p.icc 1,0,0,0\"/>", "Color=\"ContextColor ICC 1,0,0,0\""},
        {"<o:Canvas OpacityMask=\"ContextColor ../Resources/p.icc 1,0,0,0\"/>", "OpacityMask=\"ContextColor ICC 1,0,0,0\""},
        {"<Canvas Background=\"ContextColor ../Resources/p.icc 1,0,0,0\"/>", "Background=\"ContextColor ICC 1,0,0,0\""},
        {"<Path Fill=\"#FF000000 ContextColor ../Resources/p.icc\"/>", "Fill=\"#FF000000 ContextColor ../Resources/p.icc\""},
        {"<Path Fill=\"ContextColor\"/>", "Fill=\"ContextColor\""},
        {"<Path FillRule=\"ContextColor ../Resources/p.icc 1,0,0,0\"/>", "FillRule=\"ContextColor ../Resources/p.icc 1,0,0,0\""},
        {"<Path q:Fill=\"ContextColor ../Resources/p.icc 1,0,0,0\"/>", "q:Fill=\"ContextColor ../Resources/p.icc 1,0,0,0\""},
        {"<o:ImageBrush ImageSource=\"../Resources/a.png\"/>", "ImageSource=\"PNG\""},
        {"<q:ImageBrush ImageSource=\"../Resources/a.png\"/>", "ImageSource=\"../Resources/a.png\""},
        {"<ImageBrush Source=\"../Resources/a.png\" ImageSourceX=\"../Resources/a.png\"/>",
         "Source=\"../Resources/a.png\" ImageSourceX=\"../Resources/a.png\""},
        {"<Glyphs ImageSource=\"../Resources/a.png\" FontUri=\"../Resources/f.ttf\"/>", "ImageSource=\"../Resources/a.png\" FontUri=\"TTF\""},
        {"<q:Glyphs FontUri=\"../Resources/f.ttf\"/><Glyphs FontUri=\"../Resources/f.ttf\"/>", "FontUri=\"../Resources/f.ttf\" />\n\t<Glyphs FontUri=\"TTF\""},
        // A value written before is written the same again, in its kind of element only.
        {"<Glyphs FontUri=\"../Resources/f.ttf\"/><Glyphs FontUri=\"../Resources/f.ttf\"/><q:Glyphs FontUri=\"../Resources/f.ttf\"/>",
         "<Glyphs FontUri=\"TTF\" />\n\t<Glyphs FontUri=\"TTF\" />\n\t<q:Glyphs FontUri=\"../Resources/f.ttf\" />"},
    };
    // Each case runs with both event encodings, each on a fresh job whose page 9 names the
    // resources by alias.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        for (int utf16 = 0; utf16 < 2; ++utf16) {
            // Resources sent again: a reference that is rewritten names the alias.
            DiscardJob run;
            auto image = run.job.MakeResource(Kind::Image, u"/Documents/1/Resources/a.png", "png");
            auto font = run.job.MakeResource(Kind::Font, u"/Documents/1/Resources/f.ttf", "ttf");
            auto profile = run.job.MakeResource(Kind::ColorProfile, u"/Documents/1/Resources/p.icc", "icc");
            for (int number = 1; number <= 8; ++number)
                run.Arrive(PageName(1, number), number == 1 ? std::vector<pp::Part*>{image, font, profile} : std::vector<pp::Part*>{});
            CComPtr<IFixedPage> page = run.Arrive(PageName(1, 9), {image, font, profile});
            std::string expected = c.expected;
            for (const std::u16string& name : RelatedNames(page)) {
                // Replaces each placeholder with the related name that has its extension. For
                // example, ICC becomes page 9's alias for p.icc.
                for (const auto& [mark, extension] : {std::pair{"ICC", u".icc"}, std::pair{"PNG", u".png"}, std::pair{"TTF", u".ttf"}}) {
                    if (!name.ends_with(extension)) continue;
                    for (size_t at = expected.find(mark); at != std::string::npos; at = expected.find(mark, at))
                        expected.replace(at, 3, platform::text::ToUtf8(name));
                }
            }
            // The copy needs only to contain the expected attribute text, since the rest of the
            // page is checked elsewhere.
            const std::string written = Rewrite(run, page, open + c.element + "</FixedPage>", nullptr, utf16 == 1);
            EXPECT_NE(written.find(expected), std::string::npos) << written;
        }
    }
}

// Calls the conversion directly against a reference name. Only "./" and "../" prefixes are
// resolved against the reference's folder. A reference without a leading slash, a climb above the
// root ("../" from "/1.fpage"), a plain relative name and an empty string are all left unchanged.
TEST(PageMarkup, RelativeNamesAreResolvedAgainstThePage)
{
    DiscardJob run;
    CComPtr<IFixedPage> page = run.Arrive(PageName(1, 1), {});
    CComPtr<IPrintWriteStream> output;
    ASSERT_EQ(page->GetWriteStream(&output), S_OK);
    CComPtr<StreamOptimizingSaxHandler> handler;
    // Attach takes the constructor's reference, so the CComPtr releases the handler when the test
    // ends.
    handler.Attach(new StreamOptimizingSaxHandler(page, output, run.manager));
    const struct {
        const char16_t* uri;
        const char16_t* reference;
        const char16_t* expected;
    } cases[] = {
        {u"./a.png", u"/Documents/1/Pages/1.fpage", u"/Documents/1/Pages/a.png"},
        {u"../Resources/a.png", u"/Documents/1/Pages/1.fpage", u"/Documents/1/Resources/a.png"},
        {u"../../x", u"/a/b/c.fpage", u"/x"},
        {u"./a.png", u"1.fpage", u"./a.png"},
        {u"../a.png", u"/1.fpage", u"../a.png"},
        {u"Resources/a.png", u"/Documents/1/Pages/1.fpage", u"Resources/a.png"},
        {u"", u"/Documents/1/Pages/1.fpage", u""},
    };
    for (const auto& test : cases) {
        CComBSTR uri(test.uri);
        // The conversion replaces the BSTR in place and returns S_OK for every case, even when
        // nothing changes.
        EXPECT_EQ(handler->ConvertRelativeToFullyQualifiedURI(&uri, CHeapWString(test.reference)), S_OK);
        EXPECT_EQ(Text(uri.m_str), std::u16string(test.expected)) << platform::text::ToUtf8(test.uri);
    }
}

// The page relates to no parts, and no resource named /Resources/unknown.png was made. The parse
// fails with E_UNEXPECTED.
TEST(PageMarkup, AReferenceNoRecordKnowsFailsThePage)
{
    DiscardJob run;
    CComPtr<IFixedPage> page = run.Arrive(PageName(1, 1), {});
    HRESULT result = S_OK;
    Rewrite(run, page,
            std::string("<FixedPage ") + kXps + " Width=\"1\" Height=\"1\"><ImageBrush ImageSource=\"/Resources/unknown.png\"/></FixedPage>",
            &result);
    EXPECT_EQ(result, E_UNEXPECTED);
}

}  // namespace
