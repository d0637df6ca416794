// The page order plug-in end to end: jobs made here run through xpspipe, with a probe in front
// that announces discardable pages and a probe behind that reports the pad-count property.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>

#include "jobpackage.h"
#include "xpspipe_support.h"

namespace {

using namespace jobtest;
using host::pipetest::ProgramRun;
using host::pipetest::ReadFile;
using host::pipetest::RunXpsPipe;
using host::pipetest::ScratchFolder;
using host::pipetest::WriteFile;
using Sends = std::vector<std::string>;

// Stage numbers follow the filter order that RunPageOrderOn sets: the announce probe first, the
// page order filter second.
constexpr int kAnnounceStage = 1;
constexpr int kPageOrderStage = 2;

// The page order and duplex features are always written, one-sided when duplex is false; the N-up
// feature is added for any count but 1, so 0 still reaches the ticket, and more is appended last.
std::string JobTicket(const std::string& order, int pagesPerSheet = 1, bool duplex = false, const std::string& more = "")
{
    std::string items = OptionFeature("psk:JobPageOrder", "psk:" + order);
    if (pagesPerSheet != 1) items += ScoredFeature("psk:JobNUpAllDocumentsContiguously", "psk:PagesPerSheet", std::to_string(pagesPerSheet));
    items += OptionFeature("psk:JobDuplexAllDocumentsContiguously", duplex ? "psk:TwoSidedLongEdge" : "psk:OneSided");
    return Ticket(items + more);
}

struct PageOrderRun {
    ProgramRun run;
    std::string trace;
    std::string padCount;  // what the probe behind saw: "absent" or "<vartype> <value>"
    std::string output;
};

PageOrderRun RunPageOrderOn(ScratchFolder& folder, const std::string& input, const std::string& jobTicket)
{
    PageOrderRun result;
    // The property probe behind the page order filter is told which property to report and which
    // file to write it to; padCount is read back from that file.
    std::vector<std::string> arguments = {"--trace", folder.File("trace.txt"), "--filter", ANNOUNCE_PROBE, "--filter", "pageorder",
                                          "--filter", PROPERTY_PROBE, "--property", "TestProbeProperty=BdxPrivatePropertyPadPageCount",
                                          "--property", "TestProbeFile=" + folder.File("probe.txt")};
    // An empty ticket means no --ticket argument at all, which is how the standard-order test runs
    // a job without any ticket.
    if (!jobTicket.empty()) {
        WriteFile(folder.File("job.xml"), jobTicket);
        arguments.insert(arguments.end(), {"--ticket", folder.File("job.xml")});
    }
    result.output = folder.File("out.xps");
    arguments.insert(arguments.end(), {input, result.output});
    result.run = RunXpsPipe(arguments, 60);
    result.trace = ReadFile(folder.File("trace.txt"));
    result.padCount = ReadFile(folder.File("probe.txt"));
    return result;
}

// Writes the documents to in.xps in the scratch folder and runs the pipe on that file.
PageOrderRun RunPageOrder(ScratchFolder& folder, const std::vector<JobDocument>& documents, const std::string& jobTicket,
                          PackageKind kind = PackageKind::Xps)
{
    WriteJobPackage(folder.File("in.xps"), documents, "", kind);
    return RunPageOrderOn(folder, folder.File("in.xps"), jobTicket);
}

// The pixels of a binary PGM that mutool wrote (each one byte).
struct Gray {
    int width = 0, height = 0;
    std::string pixels;
    // A failed read leaves pixels empty, and that counts as not blank, so a missing render cannot
    // pass as a blank pad page.
    bool Blank() const { return !pixels.empty() && pixels.find_first_not_of('\xFF') == std::string::npos; }
};

Gray ReadPgm(const std::string& path)
{
    Gray image;
    const std::string bytes = ReadFile(path);
    int maxValue = 0, consumed = 0;
    // sscanf does not count %n among its conversions, hence 3; %n stores how many characters the
    // header took, and if scanning stops earlier it stays 0 and pixels stay empty.
    EXPECT_EQ(std::sscanf(bytes.c_str(), "P5 %d %d %d%n", &image.width, &image.height, &maxValue, &consumed), 3) << path;
    // The +1 skips the single whitespace byte that ends a binary PGM header: for P5 600 400 255
    // followed by a newline, consumed is 14 and the pixels start at byte 15.
    if (consumed > 0) image.pixels = bytes.substr(size_t(consumed) + 1);
    return image;
}

// Every page of the package rendered at 96 dpi, in order; nothing when mutool is not installed.
std::vector<Gray> RenderPages(ScratchFolder& folder, const std::string& package, size_t pages)
{
    // An empty path means mutool was not found; callers then skip their render checks.
    const std::string mutool = host::pipetest::FindProgram("mutool");
    if (mutool.empty()) return {};
    // With %d in the output name mutool writes one file per page, numbered from 1, which the loop
    // below reads back in order.
    ProgramRun render = host::pipetest::RunProgram(mutool, {"draw", "-q", "-r", "96", "-o", folder.File("render%d.pgm"), package});
    EXPECT_EQ(render.exitCode, 0) << render.err;
    std::vector<Gray> images;
    for (size_t page = 1; page <= pages; ++page) images.push_back(ReadPgm(folder.File("render" + std::to_string(page) + ".pgm")));
    return images;
}

// The pad pages that the page order stage sent, by name.
std::vector<std::string> PadPages(const std::string& trace)
{
    std::vector<std::string> pads;
    for (const std::string& send : StageSends(trace, kPageOrderStage)) {
        // substr(5) drops the page: prefix, leaving the part name that the assembled package uses
        // as its key.
        if (send.starts_with("page:/Pad_page_")) pads.push_back(send.substr(5));
    }
    return pads;
}

// "P" stands for a pad page in the expected orders.
Sends Shown(const std::string& trace)
{
    Sends shown = StagePages(trace, kPageOrderStage);
    for (std::string& item : shown) {
        // The whole name must match, so each pad page becomes P whatever its two numbers are; the
        // other entries stay as they come and are compared against what Document builds.
        if (std::regex_match(item, std::regex(R"(/Pad_page_\d+_\d+\.xaml)"))) item = "P";
    }
    return shown;
}

Sends Document(int number, std::initializer_list<const char*> pages)
{
    Sends sends = {"D" + std::to_string(number)};
    // Only the first character is tested: Document(1, {"P", "5"}) gives D1, P, 1.5.
    for (const char* page : pages) sends.push_back(*page == 'P' ? "P" : std::to_string(number) + "." + page);
    return sends;
}

TEST(PageOrderPipeTest, ReverseOneSidedSendsTheLastPageFirstAndDropsDiscardNotices)
{
    ScratchFolder folder;
    PageOrderRun job = RunPageOrder(folder, {{Pages(5)}}, JobTicket("Reverse"));
    ASSERT_EQ(job.run.exitCode, 0) << job.run.err;
    EXPECT_EQ(Shown(job.trace), Document(1, {"5", "4", "3", "2", "1"}));
    Sends announced = StageSends(job.trace, kAnnounceStage);
    // The probe in front announces one discard per page, five here, and none of them may appear
    // among the page order stage's sends.
    EXPECT_EQ(std::count_if(announced.begin(), announced.end(), [](const std::string& s) { return s.starts_with("discard:"); }), 5);
    for (const std::string& send : StageSends(job.trace, kPageOrderStage)) EXPECT_FALSE(send.starts_with("discard:")) << send;
    // Without an N-up feature the pad-count property is not set at all.
    EXPECT_EQ(job.padCount, "absent");
}

TEST(PageOrderPipeTest, StandardOrderOrNoneAtAllPassesEverythingInOrder)
{
    // A standard order with four per sheet and duplex, and a job with no ticket, must both leave
    // the two documents untouched.
    for (const std::string& ticket : {JobTicket("Standard", 4, true), std::string()}) {
        ScratchFolder folder;
        PageOrderRun job = RunPageOrder(folder, {{Pages(3)}, {Pages(2)}}, ticket);
        ASSERT_EQ(job.run.exitCode, 0) << job.run.err;
        Sends expected = Document(1, {"1", "2", "3"});
        for (const std::string& s : Document(2, {"1", "2"})) expected.push_back(s);
        EXPECT_EQ(Shown(job.trace), expected);
        EXPECT_EQ(job.padCount, "absent");
    }
}

TEST(PageOrderPipeTest, ReverseDuplexOddCountPadsWithABlankPageOfTheFirstPagesSize)
{
    ScratchFolder folder;
    std::vector<JobPage> pages = Pages(5);
    pages[0].width = "600";
    pages[0].height = "400";
    PageOrderRun job = RunPageOrder(folder, {{pages}}, JobTicket("Reverse", 1, true));
    ASSERT_EQ(job.run.exitCode, 0) << job.run.err;
    // Five pages with duplex is an odd count, so one pad page goes out ahead of page 5 to make it
    // even.
    EXPECT_EQ(Shown(job.trace), Document(1, {"P", "5", "4", "3", "2", "1"}));
    EXPECT_EQ(job.padCount, "absent");

    // The pad page is the held first page's element alone, closed empty.
    std::string padName;
    for (const std::string& send : StageSends(job.trace, kPageOrderStage)) {
        if (send.starts_with("page:/Pad_page_")) padName = send.substr(5);
    }
    // The only pad of this job must carry 0 as the last number of its name.
    ASSERT_TRUE(std::regex_match(padName, std::regex(R"(/Pad_page_\d+_0\.xaml)"))) << padName;
    auto parts = host::pipetest::AssembledParts(job.output, true);
    ASSERT_EQ(parts.count(padName), 1u);
    EXPECT_EQ(parts[padName], "<?xml version=\"1.0\" encoding=\"utf-8\"?><FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\" "
                              "Width=\"600\" Height=\"400\" xml:lang=\"en-US\"/>");

    // Rendered, the first page of the job is blank and as large as the template page.
    const std::vector<Gray> rendered = RenderPages(folder, job.output, 2);
    // The skip comes after the trace and part checks, so without mutool those still count.
    if (rendered.empty()) GTEST_SKIP() << "mutool is not installed";
    EXPECT_EQ(rendered[0].width, 600);
    EXPECT_EQ(rendered[0].height, 400);
    EXPECT_TRUE(rendered[0].Blank()) << "the pad page is not blank";
    EXPECT_FALSE(rendered[1].Blank()) << "page 5 rendered blank";
}

TEST(PageOrderPipeTest, OpenXpsPagesAreReversedPaddedAndGroupedAsXpsPagesAre)
{
    // Two per sheet with five pages makes sheets {1,2} {3,4} {5,P}, sent from the last, with 1 pad
    // reported as VT_UINT (23); duplex needs an even sheet count, so a fourth sheet of two pads is
    // added and 3 is reported.
    const struct {
        const char* name;
        int perSheet;
        bool duplex;
        std::initializer_list<const char*> order;
        const char* padCount;
    } cases[] = {
        {"reverse", 1, false, {"5", "4", "3", "2", "1"}, "absent"},
        {"reverse, duplex", 1, true, {"P", "5", "4", "3", "2", "1"}, "absent"},
        {"2 per sheet", 2, false, {"5", "P", "3", "4", "1", "2"}, "23 1"},
        {"2 per sheet, duplex", 2, true, {"P", "P", "5", "P", "3", "4", "1", "2"}, "23 3"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ScratchFolder folder;
        std::vector<JobPage> pages = Pages(5);
        pages[0].width = "600";
        pages[0].height = "400";
        PageOrderRun job = RunPageOrder(folder, {{pages}}, JobTicket("Reverse", test.perSheet, test.duplex), PackageKind::OpenXps);
        ASSERT_EQ(job.run.exitCode, 0) << job.run.err;
        const Sends shown = Shown(job.trace);
        EXPECT_EQ(shown, Document(1, test.order));
        EXPECT_EQ(job.padCount, test.padCount);
        // Each pad page is the first page's element alone, in the OpenXPS namespace it came in.
        auto parts = host::pipetest::AssembledParts(job.output, true);
        for (const std::string& pad : PadPages(job.trace)) {
            EXPECT_EQ(parts[pad], "<?xml version=\"1.0\" encoding=\"utf-8\"?><FixedPage xmlns=\"http://schemas.openxps.org/oxps/v1.0\" "
                                  "Width=\"600\" Height=\"400\" xml:lang=\"en-US\"/>");
        }
        // Rendered: pad pages blank at the first page's size, the pages themselves printed.
        const std::vector<Gray> rendered = RenderPages(folder, job.output, shown.size() - 1);
        if (rendered.empty()) GTEST_SKIP() << "mutool is not installed";
        for (size_t i = 0; i < rendered.size(); ++i) {
            const std::string& page = shown[i + 1];
            SCOPED_TRACE(page);
            const bool first = page == "1.1" || page == "P";
            // Only the first page was given 600 by 400; the other pages render at 816 by 1056
            // pixels.
            EXPECT_EQ(rendered[i].width, first ? 600 : 816);
            EXPECT_EQ(rendered[i].height, first ? 400 : 1056);
            EXPECT_EQ(rendered[i].Blank(), page == "P");
        }
    }
}

TEST(PageOrderPipeTest, TheSharedOpenXpsJobIsPaddedWithABlankPageOfItsSize)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    const std::string input = host::pipetest::SharedPackage("openxps_datadescriptor_1p.xps");
    // The shared job has one page; every pad must copy its size and language, and renders are
    // compared with the rendered real page rather than with fixed pixel sizes.
    const struct {
        const char* name;
        int perSheet;
        bool duplex;
        Sends order;
    } cases[] = {
        {"reverse", 1, false, {"1.1"}},
        {"reverse, duplex", 1, true, {"P", "1.1"}},
        {"2 per sheet", 2, false, {"1.1", "P"}},
        {"2 per sheet, duplex", 2, true, {"P", "P", "1.1", "P"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ScratchFolder folder;
        PageOrderRun job = RunPageOrderOn(folder, input, JobTicket("Reverse", test.perSheet, test.duplex));
        ASSERT_EQ(job.run.exitCode, 0) << job.run.err;
        Sends expected = {"D1"};
        expected.insert(expected.end(), test.order.begin(), test.order.end());
        EXPECT_EQ(Shown(job.trace), expected);
        auto parts = host::pipetest::AssembledParts(job.output, true);
        for (const std::string& pad : PadPages(job.trace)) {
            EXPECT_EQ(parts[pad], "<?xml version=\"1.0\" encoding=\"utf-8\"?><FixedPage xmlns=\"http://schemas.openxps.org/oxps/v1.0\" "
                                  "Width=\"793.76\" Height=\"1122.56\" xml:lang=\"und\"/>");
        }
        const std::vector<Gray> rendered = RenderPages(folder, job.output, test.order.size());
        if (rendered.empty()) GTEST_SKIP() << "mutool is not installed";
        // The real page's index in the order: 0 for simplex reverse, 1 with duplex, 2 with duplex
        // at two per sheet.
        const Gray& page = rendered[size_t(std::find(test.order.begin(), test.order.end(), "1.1") - test.order.begin())];
        EXPECT_FALSE(page.Blank());
        for (size_t i = 0; i < rendered.size(); ++i) {
            SCOPED_TRACE(test.order[i]);
            EXPECT_EQ(rendered[i].Blank(), test.order[i] == "P");
            EXPECT_EQ(rendered[i].width, page.width);
            EXPECT_EQ(rendered[i].height, page.height);
        }
    }
}

TEST(PageOrderPipeTest, APadPageFromAPrefixedPageIsStillABlankPageWithItsAttributesEscaped)
{
    ScratchFolder folder;
    WriteJobPackage(folder.File("in.xps"), {{Pages(3)}});
    auto entries = host::pipetest::ReadZipEntries(folder.File("in.xps"));
    for (auto& entry : entries) {
        if (entry.name == "Documents/1/Pages/1.fpage") {
            // A prefixed root element with entities in xml:lang; the pad must keep the prefix and
            // its namespace declaration and write the attribute escaped again.
            entry.bytes = R"(<x:FixedPage xmlns:x="http://schemas.microsoft.com/xps/2005/06" Width="700" Height="500" xml:lang="a&amp;b&lt;c">)"
                          R"(<x:Path Data="M 0,0 L 9,9" Stroke="#FF0000"/></x:FixedPage>)";
        }
    }
    host::pipetest::WriteZip(folder.File("in.xps"), entries);
    WriteFile(folder.File("job.xml"), JobTicket("Reverse", 1, true));
    // Only the page order filter runs here, so its sends are stage 1 in the trace.
    ProgramRun run = RunXpsPipe({"--trace", folder.File("trace.txt"), "--ticket", folder.File("job.xml"), "--filter", "pageorder",
                                 folder.File("in.xps"), folder.File("out.xps")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Sends sent;
    for (const std::string& send : StageSends(ReadFile(folder.File("trace.txt")), 1)) {
        if (send.starts_with("page:")) sent.push_back(send.substr(5));
    }
    // Three pages with duplex: one pad and the three pages, the pad first.
    ASSERT_EQ(sent.size(), 4u);
    ASSERT_TRUE(sent[0].starts_with("/Pad_page_")) << sent[0];
    auto parts = host::pipetest::AssembledParts(folder.File("out.xps"), true);
    EXPECT_EQ(parts[sent[0]], "<?xml version=\"1.0\" encoding=\"utf-8\"?><x:FixedPage xmlns:x=\"http://schemas.microsoft.com/xps/2005/06\" "
                                        "Width=\"700\" Height=\"500\" xml:lang=\"a&amp;b&lt;c\"/>");
}

TEST(PageOrderPipeTest, NupSendsSheetsFromTheLastWithTheirPadCount)
{
    // Each sheet is filled to perSheet pages and, with duplex, the sheet count to an even number:
    // 4 per sheet duplex with 9 pages makes {1-4} {5-8} {9,P,P,P} plus a blank fourth sheet, 7
    // pads; with 6 pages the two sheets are already even, so it matches simplex.
    const struct {
        int perSheet;
        bool duplex;
        int pages;
        std::initializer_list<const char*> order;
        const char* padCount;
    } cases[] = {
        {2, false, 5, {"5", "P", "3", "4", "1", "2"}, "23 1"},
        {2, false, 4, {"3", "4", "1", "2"}, "23 0"},
        {2, true, 7, {"7", "P", "5", "6", "3", "4", "1", "2"}, "23 1"},
        {2, true, 5, {"P", "P", "5", "P", "3", "4", "1", "2"}, "23 3"},
        {4, false, 6, {"5", "6", "P", "P", "1", "2", "3", "4"}, "23 2"},
        {4, false, 8, {"5", "6", "7", "8", "1", "2", "3", "4"}, "23 0"},
        {4, true, 6, {"5", "6", "P", "P", "1", "2", "3", "4"}, "23 2"},
        {4, true, 9, {"P", "P", "P", "P", "9", "P", "P", "P", "5", "6", "7", "8", "1", "2", "3", "4"}, "23 7"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.perSheet) + " per sheet, " + (test.duplex ? "duplex, " : "simplex, ") + std::to_string(test.pages) + " pages");
        ScratchFolder folder;
        PageOrderRun job = RunPageOrder(folder, {{Pages(test.pages)}}, JobTicket("Reverse", test.perSheet, test.duplex));
        ASSERT_EQ(job.run.exitCode, 0) << job.run.err;
        EXPECT_EQ(Shown(job.trace), Document(1, test.order));
        EXPECT_EQ(job.padCount, test.padCount);  // VT_UINT
    }
}

// The example tickets that the project ships do what their names say.
TEST(PageOrderPipeTest, TheExampleTicketsReverseTheJob)
{
    const struct {
        const char* ticket;
        int pages;
        std::initializer_list<const char*> order;
    } cases[] = {
        {"reverse.xml", 5, {"5", "4", "3", "2", "1"}},
        {"reverse-duplex.xml", 5, {"P", "5", "4", "3", "2", "1"}},
        {"reverse-2-per-sheet.xml", 4, {"3", "4", "1", "2"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.ticket);
        ScratchFolder folder;
        // The shipped ticket file is used as it is, without JobTicket.
        PageOrderRun job = RunPageOrder(folder, {{Pages(test.pages)}}, ReadFile(std::string(XPSDRV_SAMPLE_TICKETS) + "/" + test.ticket));
        ASSERT_EQ(job.run.exitCode, 0) << job.run.err;
        EXPECT_EQ(Shown(job.trace), Document(1, test.order));
    }
}

TEST(PageOrderPipeTest, EachDocumentsPagesGoOutBetweenItsOwnPartAndTheNext)
{
    ScratchFolder folder;
    // Each document is reversed within itself while the documents keep their order, each after its
    // own D marker.
    PageOrderRun job = RunPageOrder(folder, {{Pages(3)}, {Pages(2)}, {Pages(1)}}, JobTicket("Reverse"));
    ASSERT_EQ(job.run.exitCode, 0) << job.run.err;
    Sends expected = Document(1, {"3", "2", "1"});
    for (const std::string& s : Document(2, {"2", "1"})) expected.push_back(s);
    for (const std::string& s : Document(3, {"1"})) expected.push_back(s);
    EXPECT_EQ(Shown(job.trace), expected);
}

TEST(PageOrderPipeTest, BoundDocumentsPassInOrderAndEachDocumentIsFlushedUnderItsOwnSettings)
{
    // Document-level tickets, given as the second member of a JobDocument below.
    const std::string fold = Ticket(OptionFeature("psk:DocumentBinding", "psk:Fold"));
    const std::string unknown = Ticket(OptionFeature("psk:DocumentBinding", "psk:BindBottom"));
    const std::string unbound = Ticket(OptionFeature("psk:DocumentBinding", "psk:None"));
    // A job-wide fold passes every page in order; a document fold covers only that document, and
    // the documents without binding around it are still reversed.
    const struct {
        const char* name;
        std::string jobTicket;
        std::vector<JobDocument> documents;
        Sends expected;
    } cases[] = {
        {"the whole job folded", JobTicket("Reverse", 1, false, OptionFeature("psk:JobBindAllDocuments", "psk:Fold")),
         {{Pages(3)}, {Pages(2)}},
         {"D1", "1.1", "1.2", "1.3", "D2", "2.1", "2.2"}},
        // The reversed first document goes out one page per sheet, not in the next one's booklet groups.
        {"an unbound document before a folded one", JobTicket("Reverse"), {{Pages(3)}, {Pages(2), fold}},
         {"D1", "1.3", "1.2", "1.1", "D2", "2.1", "2.2"}},
        // An option we do not know keeps the fold; a document without binding is reversed again.
        {"folded, unknown, unbound", JobTicket("Reverse"), {{Pages(2), fold}, {Pages(2), unknown}, {Pages(2), unbound}, {Pages(2)}},
         {"D1", "1.1", "1.2", "D2", "2.1", "2.2", "D3", "3.2", "3.1", "D4", "4.2", "4.1"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ScratchFolder folder;
        PageOrderRun job = RunPageOrder(folder, test.documents, test.jobTicket);
        ASSERT_EQ(job.run.exitCode, 0) << job.run.err;
        EXPECT_EQ(Shown(job.trace), test.expected);
        EXPECT_EQ(job.padCount, "absent");
    }
}

TEST(PageOrderPipeTest, PagesPerSheetWithoutMeaningIsOnePerSheet)
{
    ScratchFolder folder;
    // Zero per sheet still writes the N-up feature; read as one per sheet, the three duplex pages
    // take one pad like any odd count.
    PageOrderRun job = RunPageOrder(folder, {{Pages(3)}}, JobTicket("Reverse", 0, true));
    ASSERT_EQ(job.run.exitCode, 0) << job.run.err;
    EXPECT_EQ(Shown(job.trace), Document(1, {"P", "3", "2", "1"}));
}

TEST(PageOrderPipeTest, ReadsTheRealTickets)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    // None of them asks for a page order: each gets a reverse order added and is the job's ticket
    // (and, unchanged, the document's own). The order is then read from it, and the duplex
    // setting wherever the ticket has one.
    const struct {
        const char* name;
        bool duplex;
    } cases[] = {{"document_pt_foreign_metadata.xml", false}, {"job_a4_copies_collate_devmode.xml", false},
                 {"job_documentduplex_borderless.xml", false}, {"job_duplex_longedge_outputbin_grayscale.xml", true},
                 {"job_duplex_onesided_minimal.xml", false},     {"job_letter_copies_indented_bom.xml", false},
                 {"page_a4_portrait_devmode.xml", false},        {"page_a4rotated_inputbin.xml", false},
                 {"page_custommediasize_paramref.xml", false}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string ticket = ReadFile(testdata::Path(std::string("printtickets/") + test.name));
        ASSERT_FALSE(ticket.empty()) << "cannot read the ticket";
        // The feature goes right after the root start tag's closing >, so it becomes the root's
        // first child; a self-closing root would put it outside, hence the check on the character
        // before.
        const size_t root = ticket.find("<psf:PrintTicket");
        const size_t rootEnd = ticket.find('>', root);
        // If the root is not found, searching from npos also gives npos and this stops the case.
        ASSERT_NE(rootEnd, std::string::npos);
        ASSERT_NE(ticket[rootEnd - 1], '/');
        std::string reverse = ticket;
        reverse.insert(rootEnd + 1, OptionFeature("psk:JobPageOrder", "psk:Reverse"));
        ScratchFolder folder;
        // The document keeps the unchanged ticket while the job gets the one with the reverse
        // order.
        PageOrderRun job = RunPageOrder(folder, {{Pages(3), ticket}}, reverse);
        ASSERT_EQ(job.run.exitCode, 0) << job.run.err;
        // Only the ticket with a two-sided duplex option pads the three pages.
        EXPECT_EQ(Shown(job.trace), test.duplex ? Document(1, {"P", "3", "2", "1"}) : Document(1, {"3", "2", "1"}));
    }
}

}  // namespace
