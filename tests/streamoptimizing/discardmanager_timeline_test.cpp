/*
 * Follows the discard timeline of whole jobs: when a resource that no later page uses is
 * announced, before which sentinel page, and what follows when a page uses an announced resource
 * again. Each test feeds pages through DiscardJob::Arrive, may call Drain to flush what is still
 * queued, then reads the recorded announcements and the pages' related parts. The cases cover
 * reuse under an alias, the alias answer from the SAX lookup, the pages at a document's end that
 * are never announced, the per-page resource list with a print ticket, and a print ticket sent
 * again.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "../fltrcmn/recordinglogger.h"
#include "discardjob.h"

namespace {

using namespace discardtest;
using Kind = pp::PartKind;
using Strings = std::vector<std::u16string>;

TEST(DiscardTimeline, SevenPages)
{
    DiscardJob run;
    auto image = run.job.MakeResource(Kind::Image, u"/Resources/once.png", "png");
    auto font = run.job.MakeResource(Kind::Font, u"/Resources/every.ttf", "ttf");
    // The font is on every page, so it never becomes free to discard; only the image used on page
    // 1 does.
    for (int page = 1; page <= 7; ++page) {
        std::vector<pp::Part*> resources{font};
        if (page == 1) resources.push_back(image);
        run.Arrive(PageName(1, page), resources);
    }
    run.Drain();

    EXPECT_EQ(run.AnnouncedBefore(u"/Resources/once.png"), Strings{PageName(1, 2)});
    EXPECT_TRUE(run.AnnouncedBefore(u"/Resources/every.ttf").empty());
    EXPECT_EQ(run.Discards().size(), 1u);
    // The announcement comes right before its sentinel page.
    ASSERT_GE(run.events.size(), 3u);
    EXPECT_EQ(run.events[1].discard, u"/Resources/once.png");
    EXPECT_EQ(run.events[2].discard, u"");
    EXPECT_EQ(run.events[2].page, PageName(1, 2));
}

TEST(DiscardTimeline, ResourceUsedAgainIsSentAgainUnderAnAlias)
{
    DiscardJob run;
    // The length 18 is given so that the embedded NUL and the bytes after it are kept.
    auto image = run.job.MakeResource(Kind::Image, u"/Resources/again.jpg", std::string("\xFF\xD8 jpeg bytes \0 end", 18),
                                      u"image/jpeg");
    auto font = run.job.MakeResource(Kind::Font, u"/Resources/every.ttf", "ttf");
    for (int page = 1; page <= 15; ++page) {
        std::vector<pp::Part*> resources{font};
        // Pages 2 to 8 leave the image unused long enough to be announced before page 9 brings it
        // back.
        if (page == 1 || page == 9) resources.push_back(image);
        run.Arrive(PageName(1, page), resources);
    }

    // Page 9 no longer relates to the old name but to a part of the same bytes and content type
    // under a new GUID name in the same folder.
    const Strings related = RelatedNames(run.pages[8]);
    ASSERT_EQ(related.size(), 2u);
    const std::u16string alias = related[0] == u"/Resources/every.ttf" ? related[1] : related[0];
    EXPECT_NE(alias, u"/Resources/again.jpg");
    EXPECT_EQ(alias.substr(0, 11), u"/Resources/");
    // 11 for /Resources/, 36 for the GUID and 4 for .jpg.
    EXPECT_EQ(alias.size(), 11u + 36u + 4u);
    EXPECT_EQ(alias.substr(alias.size() - 4), u".jpg");
    CComPtr<IUnknown> copy;
    ASSERT_EQ(run.pages[8]->GetPagePart(alias.c_str(), &copy), S_OK);
    EXPECT_EQ(ReadContent(copy), std::string("\xFF\xD8 jpeg bytes \0 end", 18));
    CComQIPtr<IPartImage> copiedImage(copy.p);
    ASSERT_TRUE(copiedImage);
    CComBSTR contentType;
    ASSERT_EQ(copiedImage->GetImageProperties(&contentType), S_OK);
    EXPECT_EQ(Text(contentType), u"image/jpeg");

    run.Drain();
    EXPECT_EQ(run.AnnouncedBefore(u"/Resources/again.jpg"), Strings{PageName(1, 2)});
    // The alias counts as a new resource: used only on page 9, it is announced before page 10,
    // which makes two discards in all.
    EXPECT_EQ(run.AnnouncedBefore(alias), Strings{PageName(1, 10)});
    EXPECT_TRUE(run.AnnouncedBefore(u"/Resources/every.ttf").empty());
    EXPECT_EQ(run.Discards().size(), 2u);
}

TEST(DiscardTimeline, AliasIsAnsweredForThePageThatUsesItAgain)
{
    DiscardJob run;
    auto image = run.job.MakeResource(Kind::Image, u"/Documents/1/Resources/again.png", "png");
    for (int page = 1; page <= 9; ++page) {
        std::vector<pp::Part*> resources;
        if (page == 1 || page == 9) resources.push_back(image);
        run.Arrive(PageName(1, page), resources);
    }
    // found and alias start with values set, so the test can see which outputs the call writes.
    BOOL found = TRUE;
    CHeapWString alias(u"untouched");
    // The relative name is resolved against page 9 and answered with the alias that page now
    // relates to.
    EXPECT_EQ(run.manager->SAXGetImageSourceAlias(&found, run.pages[8], CHeapWString(u"../Resources/again.png"), &alias), S_OK);
    EXPECT_EQ(found, TRUE);
    EXPECT_EQ(RelatedNames(run.pages[8]), Strings{Text(alias)});

    // A tracked resource that was never announced has no alias; the answer leaves alias alone.
    auto other = run.job.MakeResource(Kind::Image, u"/Documents/1/Resources/other.png", "png");
    run.Arrive(PageName(1, 10), {other});
    CHeapWString untouched(u"untouched");
    // A resource that is tracked but was never announced gives S_OK with found FALSE.
    EXPECT_EQ(run.manager->SAXGetImageSourceAlias(&found, run.pages[9], CHeapWString(u"/Documents/1/Resources/other.png"), &untouched),
              S_OK);
    EXPECT_EQ(found, FALSE);
    EXPECT_EQ(Text(untouched), u"untouched");
    // An untracked name is an error, not a miss.
    EXPECT_EQ(run.manager->SAXGetImageSourceAlias(&found, run.pages[9], CHeapWString(u"nothing.png"), &untouched), E_UNEXPECTED);
}

TEST(DiscardTimeline, LastFourPagesOfADocumentAreNeverAnnounced)
{
    DiscardJob run;
    std::vector<CComPtr<pp::Part>> images;
    for (int document = 1; document <= 2; ++document) {
        for (int page = 1; page <= 10; ++page) {
            const std::u16string name = u"/Resources/d" + platform::text::FromUtf8(std::to_string(document)) + u"p" +
                                        platform::text::FromUtf8(std::to_string(page)) + u".png";
            images.push_back(run.job.MakeResource(Kind::Image, name, "png"));
            run.Arrive(PageName(document, page), {images.back()});
        }
        run.Drain();  // the filter sends every waiting page before the next document
    }
    Strings announced;
    // Discards are kept in the order they were announced, so the list is compared without sorting.
    for (const auto& event : run.Discards()) announced.push_back(event.discard);
    // Document 1: pages 1 to 5, and page 10's image once page 11 is sent (the entry of a
    // document's last page stays queued); pages 6 to 9 never. Document 2 ends the job.
    EXPECT_EQ(announced, (Strings{u"/Resources/d1p1.png", u"/Resources/d1p2.png", u"/Resources/d1p3.png", u"/Resources/d1p4.png",
                                  u"/Resources/d1p5.png", u"/Resources/d1p10.png", u"/Resources/d2p1.png", u"/Resources/d2p2.png",
                                  u"/Resources/d2p3.png", u"/Resources/d2p4.png", u"/Resources/d2p5.png"}));
    // d1p10 is announced before the first page of document 2.
    EXPECT_EQ(run.AnnouncedBefore(u"/Resources/d1p10.png"), Strings{PageName(2, 1)});
}

class DiscardTimelineLog : public RecordingLoggerTest {};

TEST_F(DiscardTimelineLog, PageEntryListsAResourceOnceAndATicketCounts)
{
    DiscardJob run;
    auto image = run.job.MakeResource(Kind::Image, u"/Resources/a.png", "png");
    auto ticket = run.job.MakeTicket(u"/MetaData/Page1_PT.xml", "<psf:PrintTicket/>");
    run.Arrive(PageName(1, 1), {image}, ticket);

    // Offered again, also under another spelling of its name, the image stays one entry of the
    // page's list, beside the ticket.
    ResourceDiscardInfo* record = nullptr;
    // An upper-case spelling finds the same record, and adding it twice must not add entries.
    ASSERT_EQ(run.manager->GetResourceDiscardInfoItem(CHeapWString(u"/RESOURCES/A.png"), &record), S_OK);
    ASSERT_EQ(run.manager->AddResourceToCurrentPageDiscardData(record), S_OK);
    ASSERT_EQ(run.manager->AddResourceToCurrentPageDiscardData(record), S_OK);
    logger->lines.clear();
    ASSERT_EQ(run.manager->DumpCurrentPageResources(), S_OK);
    Strings listed;
    for (const LoggedLine& line : logger->lines) {
        const size_t at = line.text.find(u"_cstrImageURI = ");
        // 16 is the length of "_cstrImageURI = ", so the rest of the line is the listed URI.
        if (at != std::u16string::npos) listed.push_back(line.text.substr(at + 16));
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (Strings{u"/MetaData/Page1_PT.xml", u"/Resources/a.png"}));

    for (int page = 2; page <= 7; ++page) run.Arrive(PageName(1, page), {});
    EXPECT_EQ(run.AnnouncedBefore(u"/Resources/a.png"), Strings{PageName(1, 2)});
    // The ticket is tracked like a resource and announced together with the image.
    EXPECT_EQ(run.AnnouncedBefore(u"/MetaData/Page1_PT.xml"), Strings{PageName(1, 2)});
}

TEST(DiscardTimeline, ReinjectedPrintTicketBecomesThePagesTicket)
{
    DiscardJob run;
    auto ticket = run.job.MakeTicket(u"/MetaData/Shared_PT.xml", "<psf:PrintTicket version=\"1\"/>");
    // The ticket is on pages 1 and 9 only, so page 9 needs it sent again.
    for (int page = 1; page <= 9; ++page) run.Arrive(PageName(1, page), {}, page == 1 || page == 9 ? ticket.p : nullptr);
    CComPtr<IPartPrintTicket> pageTicket;
    ASSERT_EQ(run.pages[8]->GetPrintTicket(&pageTicket), S_OK);
    const std::u16string name = UriOf(pageTicket);
    EXPECT_NE(name, u"/MetaData/Shared_PT.xml");
    EXPECT_EQ(name.substr(name.size() - 4), u".xml");
    EXPECT_EQ(ReadContent(pageTicket), "<psf:PrintTicket version=\"1\"/>");
    // The copy becomes page 9's print ticket instead of a related resource, so the related list
    // stays empty.
    EXPECT_TRUE(RelatedNames(run.pages[8]).empty());
}

}  // namespace
