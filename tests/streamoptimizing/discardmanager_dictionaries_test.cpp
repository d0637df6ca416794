#include <gtest/gtest.h>

#include <algorithm>

#include "discardjob.h"

namespace {

using namespace discardtest;
using Kind = pp::PartKind;
using Strings = std::vector<std::u16string>;

constexpr const char* kDictionary =
    "<ResourceDictionary xmlns=\"http://schemas.microsoft.com/xps/2005/06\" "
    "xmlns:x=\"http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key\" "
    "xmlns:p=\"http://schemas.microsoft.com/xps/2005/06\">\n"
    "  <ImageBrush x:Key=\"b&amp;1\" ImageSource=\"  ./a.png\" Viewbox=\"0,0,10,10\" ViewboxUnits=\"Absolute\" "
    "Viewport=\"0,0,10,10\" ViewportUnits=\"Absolute\" />\n"
    "  <p:ImageBrush x:Key=\"b2\" ImageSource=\"{ColorConvertedBitmap ../Images/only.png ./p.icc}\" Viewbox=\"0,0,1,1\" "
    "ViewboxUnits=\"Absolute\" Viewport=\"0,0,1,1\" ViewportUnits=\"Absolute\" />\n"
    "</ResourceDictionary>\n";

class DictionaryDiscards : public ::testing::Test {
protected:
    DiscardJob run;
    CComPtr<pp::Part> image = run.job.MakeResource(Kind::Image, u"/Documents/1/Resources/a.png", "png", u"image/png");
    CComPtr<pp::Part> profile = run.job.MakeResource(Kind::ColorProfile, u"/Documents/1/Resources/p.icc", "icc");
    CComPtr<pp::Part> dictionary = run.job.MakeResource(Kind::ResourceDictionary, u"/Documents/1/Resources/d.dict", kDictionary);
    CComPtr<pp::Part> filler = run.job.MakeResource(Kind::Image, u"/Documents/1/Resources/filler.png", "png");
};

TEST_F(DictionaryDiscards, NamedResourcesAreNeverAnnouncedAndAnUnchangedCopyIsDropped)
{
    run.Arrive(PageName(1, 1), {dictionary, image, profile});
    for (int page = 2; page <= 16; ++page) run.Arrive(PageName(1, page), {filler});
    run.Drain();

    EXPECT_EQ(RelatedNames(run.pages[0]), (Strings{u"/Documents/1/Resources/d.dict", u"/Documents/1/Resources/a.png",
                                                   u"/Documents/1/Resources/p.icc"}));
    EXPECT_TRUE(run.Discards().empty());
    // The image named only inside the dictionary (never a page resource) is excluded as well.
    Strings excluded;
    for (const auto& [hash, record] : run.manager->DiscardExclusionList()) excluded.push_back(Text(record->_cstrImageURI));
    std::sort(excluded.begin(), excluded.end());
    EXPECT_EQ(excluded, (Strings{u"/Documents/1/Images/only.png", u"/Documents/1/Resources/a.png", u"/Documents/1/Resources/p.icc"}));
}

TEST_F(DictionaryDiscards, AnnouncedResourceComesBackAndTheDictionaryIsReplacedByACopyNamingTheAlias)
{
    run.Arrive(PageName(1, 1), {image});
    for (int page = 2; page <= 7; ++page) run.Arrive(PageName(1, page), {filler});
    ASSERT_EQ(run.AnnouncedBefore(u"/Documents/1/Resources/a.png"), Strings{PageName(1, 2)});

    CComPtr<IFixedPage> page = run.Arrive(PageName(1, 8), {dictionary, image, profile});
    const Strings related = RelatedNames(page);
    ASSERT_EQ(related.size(), 3u);
    std::u16string copyName;
    for (const std::u16string& name : related)
        if (name.ends_with(u".dict")) copyName = name;
    EXPECT_NE(copyName, u"/Documents/1/Resources/d.dict");
    EXPECT_EQ(std::count(related.begin(), related.end(), u"/Documents/1/Resources/a.png"), 0);
    CComPtr<IUnknown> copy;
    ASSERT_EQ(page->GetPagePart(copyName.c_str(), &copy), S_OK);
    EXPECT_TRUE(CComQIPtr<IPartResourceDictionary>(copy.p));

    std::u16string alias;
    for (const std::u16string& name : related)
        if (name != copyName && name != u"/Documents/1/Resources/p.icc") alias = name;
    ASSERT_NE(alias, u"/Documents/1/Resources/a.png");
    CComPtr<IUnknown> aliasPart;
    ASSERT_EQ(page->GetPagePart(alias.c_str(), &aliasPart), S_OK);
    EXPECT_EQ(ReadContent(aliasPart), "png");

    const std::string markup = ReadContent(copy);
    EXPECT_NE(markup.find("ImageSource=\"" + platform::text::ToUtf8(alias) + "\""), std::string::npos) << markup;
    EXPECT_NE(markup.find("x:Key=\"b&amp;1\""), std::string::npos) << markup;
    EXPECT_NE(markup.find("xmlns:x=\"http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key\""), std::string::npos) << markup;
    // Names that need no alias are written as they stood.
    EXPECT_NE(markup.find("ImageSource=\"{ColorConvertedBitmap ../Images/only.png ./p.icc}\""), std::string::npos) << markup;

    BOOL found = FALSE;
    CHeapWString replacement;
    ASSERT_EQ(run.manager->SAXGetResourceDictionaryReplacement(&found, page, CHeapWString(u"/Documents/1/Resources/d.dict"),
                                                                &replacement),
              S_OK);
    EXPECT_EQ(found, TRUE);
    EXPECT_EQ(Text(replacement), copyName);

    // A later page using the dictionary gets the same copy, and the image stays alive for good.
    CComPtr<IFixedPage> later = run.Arrive(PageName(1, 9), {dictionary, image});
    EXPECT_EQ(RelatedNames(later), (Strings{copyName, alias}));
    for (int next = 10; next <= 20; ++next) run.Arrive(PageName(1, next), {filler});
    run.Drain();
    EXPECT_EQ(run.AnnouncedBefore(u"/Documents/1/Resources/a.png"), Strings{PageName(1, 2)});
    EXPECT_TRUE(run.AnnouncedBefore(alias).empty());
}

// Records keep the part a resource came with only while it may have to be sent again from it: not
// after it was announced (a page using it again brings it), not once a dictionary named it (it is
// never announced again). So a long job's records do not hold its parts.
TEST_F(DictionaryDiscards, RecordsKeepTheirSourcePartOnlyWhileItCanBeSentAgain)
{
    auto sourceOf = [&](const char16_t* uri) {
        ResourceDiscardInfo* record = nullptr;
        EXPECT_EQ(run.manager->GetResourceDiscardInfoItem(CHeapWString(uri), &record), S_OK);
        return record ? record->_sourcePart : nullptr;
    };
    run.Arrive(PageName(1, 1), {image});
    EXPECT_NE(sourceOf(u"/Documents/1/Resources/a.png"), nullptr) << "in use";
    for (int page = 2; page <= 7; ++page) run.Arrive(PageName(1, page), {filler});
    ASSERT_EQ(run.AnnouncedBefore(u"/Documents/1/Resources/a.png"), Strings{PageName(1, 2)});
    EXPECT_EQ(sourceOf(u"/Documents/1/Resources/a.png"), nullptr) << "announced";

    // Used again by a page: sent again from that page's part; the dictionary then excludes it.
    CComPtr<IFixedPage> page = run.Arrive(PageName(1, 8), {dictionary, image, profile});
    EXPECT_EQ(sourceOf(u"/Documents/1/Resources/a.png"), nullptr) << "excluded";
    EXPECT_EQ(sourceOf(u"/Documents/1/Resources/p.icc"), nullptr) << "excluded";
    EXPECT_NE(sourceOf(u"/Documents/1/Resources/filler.png"), nullptr) << "in use";
    std::u16string alias;
    for (const std::u16string& name : RelatedNames(page))
        if (!name.ends_with(u".dict") && name != u"/Documents/1/Resources/p.icc") alias = name;
    CComPtr<IUnknown> aliasPart;
    ASSERT_EQ(page->GetPagePart(alias.c_str(), &aliasPart), S_OK);
    EXPECT_EQ(ReadContent(aliasPart), "png");
}

// A dictionary that needed no copy is not copied again on the pages that use it after, but one
// whose copy failed is no answer to remember: every page that uses it fails as the first did.
TEST_F(DictionaryDiscards, ADictionaryIsTakenAsUnchangedOnlyAfterACompleteCopy)
{
    CComPtr<pp::Part> broken = run.job.MakeResource(
        Kind::ResourceDictionary, u"/Documents/1/Resources/e.dict",
        "<ResourceDictionary xmlns=\"http://schemas.microsoft.com/xps/2005/06\" "
        "xmlns:x=\"http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key\">"
        "<ImageBrush x:Key=\"b\" ImageSource=\"a.png\" Viewbox=\"0,0,1,1\" ViewboxUnits=\"Absolute\" "
        "Viewport=\"0,0,1,1\" ViewportUnits=\"Absolute\" /><ImageBrush </ResourceDictionary>");
    for (int page = 1; page <= 2; ++page) {
        CComPtr<pp::Part> part = run.job.AddPage(PageName(1, page), "<FixedPage/>", {broken, image}, nullptr);
        CComQIPtr<IFixedPage> fixedPage(part ? part->Unknown() : nullptr);
        ASSERT_TRUE(fixedPage);
        EXPECT_TRUE(FAILED(run.manager->FindFixedPageDiscardableResources(fixedPage, run.writer))) << "page " << page;
    }
    for (int page = 3; page <= 4; ++page) {
        EXPECT_EQ(RelatedNames(run.Arrive(PageName(1, page), {dictionary, image, profile})),
                  (Strings{u"/Documents/1/Resources/d.dict", u"/Documents/1/Resources/a.png", u"/Documents/1/Resources/p.icc"}))
            << "page " << page;
    }
}

}  // namespace
