// The poster plug-in end to end: jobs made here (and the shared poster job) run through xpspipe;
// the tiles are read back from the written package and rendered with mutool.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>

#include "jobpackage.h"
#include "platform/xml/markup_limits.h"
#include "xpspipe_support.h"

namespace {

using namespace jobtest;
using host::pipetest::AssembledParts;
using host::pipetest::ProgramRun;
using host::pipetest::ReadFile;
using host::pipetest::RunXpsPipe;
using host::pipetest::ScratchFolder;
using host::pipetest::WriteFile;

// The stage number under which StageSends finds the poster filter's sends in the trace that
// --trace writes.
constexpr int kPosterStage = 1;
// Matches a whole tile part name and captures its last number as the counter:
// "/custom_page_3_7.xaml" gives 7.
const std::regex kTileName(R"(/custom_page_\d+_(\d+)\.xaml)");

// A print ticket with PagePoster scored at the given SheetsPerPage; more is added inside the same
// ticket, so crop marks or an overlap can come with it.
std::string PosterTicket(int sheets, const std::string& more = "")
{
    return Ticket(ScoredFeature("psk:PagePoster", "psk:SheetsPerPage", std::to_string(sheets)) + more);
}

std::string CropMarks(bool on) { return OptionFeature("vkw:PagePosterCropMarks", on ? "vkw:On" : "vkw:Off"); }
// The overlap is given in micrometres, as text, so Overlap("5000") asks for 5 mm.
std::string Overlap(const std::string& micrometres) { return ParameterInit("vkw:PagePosterOverlap", micrometres); }

// Four coloured quarters: red top left, green top right, blue bottom left, yellow bottom right.
const std::string kQuarters = R"(<Path Data="M 0,0 L 408,0 L 408,528 L 0,528 Z" Fill="#FF0000"/>)"
                              R"(<Path Data="M 408,0 L 816,0 L 816,528 L 408,528 Z" Fill="#00FF00"/>)"
                              R"(<Path Data="M 0,528 L 408,528 L 408,1056 L 0,1056 Z" Fill="#0000FF"/>)"
                              R"(<Path Data="M 408,528 L 816,528 L 816,1056 L 408,1056 Z" Fill="#FFFF00"/>)";

struct PosterRun {
    ProgramRun run;
    std::vector<std::string> sent;  // what the poster stage sent as pages, in order
    std::string output;
};

// An empty jobTicket passes no --ticket argument at all, whereas Ticket("") writes a ticket with
// no features. sent is taken from the trace even when the run fails.
PosterRun RunPoster(ScratchFolder& folder, const std::string& input, const std::string& jobTicket = "",
                    const std::vector<std::string>& more = {})
{
    std::vector<std::string> arguments = {"--trace", folder.File("trace.txt"), "--filter", "poster"};
    if (!jobTicket.empty()) {
        WriteFile(folder.File("job.xml"), jobTicket);
        arguments.insert(arguments.end(), {"--ticket", folder.File("job.xml")});
    }
    arguments.insert(arguments.end(), more.begin(), more.end());
    PosterRun result;
    result.output = folder.File("out.xps");
    arguments.insert(arguments.end(), {input, result.output});
    result.run = RunXpsPipe(arguments, 120);
    // Only sends marked "page:" are kept, with those five characters cut off, so sent holds part
    // names such as "/Documents/1/Pages/1.fpage".
    for (const std::string& send : StageSends(ReadFile(folder.File("trace.txt")), kPosterStage)) {
        if (send.starts_with("page:")) result.sent.push_back(send.substr(5));
    }
    return result;
}

// Each sent name gives its tile counter, or -1 when it is not a tile's name.
std::vector<int> TileCounters(const std::vector<std::string>& sent)
{
    std::vector<int> counters;
    for (const std::string& name : sent) {
        std::smatch match;
        if (std::regex_match(name, match, kTileName)) counters.push_back(std::stoi(match[1].str()));
        else counters.push_back(-1);
    }
    return counters;
}

// Counters one apart, up or down.
bool Consecutive(const std::vector<int>& counters, int step)
{
    // {5, 6, 7} with step 1 and {7, 6, 5} with step -1 pass; an empty list fails, as does one that
    // starts at -1.
    for (size_t i = 1; i < counters.size(); ++i) {
        if (counters[i] != counters[i - 1] + step) return false;
    }
    return !counters.empty() && counters.front() >= 0;
}

TEST(PosterPipeTest, ReplacesThePageByItsGridOfTilesInOrderOrReversed)
{
    const struct {
        int sheets;
        bool reverse;
        size_t tiles;
    } cases[] = {{4, false, 4}, {9, false, 9}, {16, false, 16}, {9, true, 9}, {4, true, 4}};
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.sheets) + (test.reverse ? " reversed" : ""));
        ScratchFolder folder;
        std::vector<JobPage> pages = Pages(1);
        pages[0].ticket = PosterTicket(test.sheets);
        WriteJobPackage(folder.File("in.xps"), {{pages}});
        // The page order in the job ticket decides the order the tiles are sent in: with Reverse
        // their counters fall by one.
        PosterRun job = RunPoster(folder, folder.File("in.xps"), Ticket(OptionFeature("psk:JobPageOrder", test.reverse ? "psk:Reverse" : "psk:Standard")));
        ASSERT_EQ(job.run.exitCode, 0) << job.run.err;
        ASSERT_EQ(job.sent.size(), test.tiles);
        EXPECT_TRUE(Consecutive(TileCounters(job.sent), test.reverse ? -1 : 1)) << ::testing::PrintToString(job.sent);
        // The tiles are the document's pages now; the source page is gone.
        auto parts = AssembledParts(job.output, true);
        // The source page's part is not in the output, and each tile that was sent is in it once.
        EXPECT_EQ(parts.count("/Documents/1/Pages/1.fpage"), 0u);
        for (const std::string& tile : job.sent) EXPECT_EQ(parts.count(tile), 1u) << tile;
    }
}

TEST(PosterPipeTest, PagesThatAskForNoSupportedPosterPassUnchanged)
{
    // A ticket without a poster, 8 sheets, which is not a count the poster filter tiles, and a job
    // marked processed through the JobProcessed property all leave both pages as they were.
    const struct {
        const char* name;
        std::string pageTicket;
        std::vector<std::string> more;
    } cases[] = {
        {"no poster", Ticket(""), {}},
        {"8 sheets", PosterTicket(8), {}},
        {"processed job", PosterTicket(4), {"--property", "JobProcessed=1"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ScratchFolder folder;
        std::vector<JobPage> pages = Pages(2);
        pages[0].ticket = test.pageTicket;
        WriteJobPackage(folder.File("in.xps"), {{pages}});
        // No page order in the job ticket: the standard order.
        PosterRun job = RunPoster(folder, folder.File("in.xps"), Ticket(""), test.more);
        ASSERT_EQ(job.run.exitCode, 0) << job.run.err;
        // Both pages are sent under their own names and in order, so neither was tiled.
        EXPECT_EQ(job.sent, (std::vector<std::string>{"/Documents/1/Pages/1.fpage", "/Documents/1/Pages/2.fpage"}));
    }
}

TEST(PosterPipeTest, TheJobTicketAsksForThePosterOfPagesWithoutTicketsOfTheirOwn)
{
    ScratchFolder folder;
    std::vector<JobPage> pages = Pages(2);
    pages[1].ticket = PosterTicket(9);  // the page's own ticket wins over the job's 4
    WriteJobPackage(folder.File("in.xps"), {{pages}});
    PosterRun job = RunPoster(folder, folder.File("in.xps"), PosterTicket(4));
    ASSERT_EQ(job.run.exitCode, 0) << job.run.err;
    // Page 1 takes the job's 4 tiles and page 2 its own 9, so 4 + 9 = 13 tiles are sent, their
    // counters running on from one page to the next.
    ASSERT_EQ(job.sent.size(), 13u);
    EXPECT_TRUE(Consecutive(TileCounters(job.sent), 1)) << ::testing::PrintToString(job.sent);
}

TEST(PosterPipeTest, EachTileCarriesTheSourcePagesTicketAndResources)
{
    ScratchFolder folder;
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8);
    std::vector<JobPage> pages = Pages(1);
    pages[0].ticket = PosterTicket(4);
    WriteJobPackage(folder.File("in.xps"), {{pages}});
    // Give the page a font-like resource next to it, related and referenced relatively.
    auto entries = host::pipetest::ReadZipEntries(folder.File("in.xps"));
    for (auto& entry : entries) {
        // The page's relationships gain a required-resource one to ../Resources/a.png, and its
        // markup gains an ImageBrush that names the same part relatively.
        if (entry.name == "Documents/1/Pages/_rels/1.fpage.rels") {
            entry.bytes.insert(entry.bytes.find("</Relationships>"),
                               "<Relationship Id=\"I\" Type=\"http://schemas.microsoft.com/xps/2005/06/required-resource\" Target=\"../Resources/a.png\"/>");
        }
        if (entry.name == "Documents/1/Pages/1.fpage") {
            entry.bytes.insert(entry.bytes.find("</FixedPage>"),
                               R"(<Path Data="M 0,0 L 9,0 L 9,9 Z"><Path.Fill><ImageBrush ImageSource="../Resources/a.png" Viewbox="0,0,1,1" )"
                               R"(ViewboxUnits="Absolute" Viewport="0,0,9,9" ViewportUnits="Absolute"/></Path.Fill></Path>)");
        }
    }
    // The image part and a content type for .png are added. entries.front() is edited as the
    // content-types part, so that part must come first in the archive.
    entries.push_back({"Documents/1/Resources/a.png", png, 0});
    entries.front().bytes.insert(entries.front().bytes.find("</Types>"), R"(<Default Extension="png" ContentType="image/png"/>)");
    host::pipetest::WriteZip(folder.File("in.xps"), entries);

    PosterRun job = RunPoster(folder, folder.File("in.xps"));
    ASSERT_EQ(job.run.exitCode, 0) << job.run.err;
    ASSERT_EQ(job.sent.size(), 4u);
    auto parts = AssembledParts(job.output, true);
    auto relationships = host::pipetest::RelationshipMeanings(parts);
    for (const std::string& tile : job.sent) {
        SCOPED_TRACE(tile);
        std::set<std::string> targets;
        // Relationships are keyed by the folded tile name, and their targets come back folded too,
        // hence the lower-case /documents/1/resources/a.png below.
        for (const auto& [type, target, external] : relationships[host::pipetest::Folded(tile)]) targets.insert(type + " " + target);
        EXPECT_EQ(targets.count("http://schemas.microsoft.com/xps/2005/06/required-resource /documents/1/resources/a.png"), 1u)
            << ::testing::PrintToString(targets);
        bool hasTicket = false;
        // Any print-ticket relationship counts; its target is not checked.
        for (const std::string& t : targets) hasTicket |= t.starts_with("http://schemas.microsoft.com/xps/2005/06/printticket ");
        EXPECT_TRUE(hasTicket) << ::testing::PrintToString(targets);
        // The relative reference names the same part from the root.
        EXPECT_NE(parts[tile].find("ImageSource=\"/Documents/1/Resources/a.png\""), std::string::npos) << parts[tile];
    }
}

TEST(PosterPipeTest, WritesEveryAttributeValueEscaped)
{
    ScratchFolder folder;
    std::vector<JobPage> pages = Pages(1);
    pages[0].content = R"(<Canvas Name="c1" FixedPage.NavigateUri="http://example.com/?a=1&amp;b=&lt;2&gt;">)"
                       R"(<Path Data="M 0,0 L 9,9" Stroke="#00FF00"/><Canvas/></Canvas>)";
    pages[0].ticket = PosterTicket(4);
    WriteJobPackage(folder.File("in.xps"), {{pages}});
    PosterRun job = RunPoster(folder, folder.File("in.xps"));
    ASSERT_EQ(job.run.exitCode, 0) << job.run.err;
    auto parts = AssembledParts(job.output, true);
    for (const std::string& tile : job.sent) {
        const std::string& markup = parts[tile];
        // The escaped &, < and > in the attribute value must come out escaped again, exactly as
        // they went in.
        EXPECT_NE(markup.find(R"(FixedPage.NavigateUri="http://example.com/?a=1&amp;b=&lt;2&gt;")"), std::string::npos) << markup;
        // The empty inner Canvas closes itself; the outer one gets its end tag.
        EXPECT_NE(markup.find(R"(<Canvas/></Canvas>)"), std::string::npos) << markup;
        EXPECT_TRUE(markup.ends_with("</Canvas></FixedPage>")) << markup;
    }
}

// An element with as many attributes or namespace declarations as the parser lets it have reaches
// every tile whole and in order.
TEST(PosterPipeTest, AnElementWithTheMostAttributesReachesEveryTileWhole)
{
    // Builds count attributes from a printf form that takes k twice: " a%d=\"%d\"" gives a1="1"
    // a2="2" and so on.
    auto attributes = [](const char* form, size_t count) {
        std::string text;
        for (size_t k = 1; k <= count; ++k) {
            char attribute[64];
            std::snprintf(attribute, sizeof attribute, form, int(k), int(k));
            text += attribute;
        }
        return text;
    };
    const struct {
        const char* what;
        std::string startTag;
    } cases[] = {
        {"attributes", "<Canvas" + attributes(" a%d=\"%d\"", platform::xml::kMaxAttributesPerElement)},
        // The page's own default namespace is in scope too.
        {"namespace declarations", "<Canvas" + attributes(" xmlns:n%d=\"urn:n%d\"", platform::xml::kMaxNamespacesInScope - 1)},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        ScratchFolder folder;
        std::vector<JobPage> pages = Pages(1);
        pages[0].content = testCase.startTag + R"(><Path Data="M 0,0 L 9,9" Stroke="#00FF00"/></Canvas>)";
        pages[0].ticket = PosterTicket(4);
        WriteJobPackage(folder.File("in.xps"), {{pages}});
        PosterRun job = RunPoster(folder, folder.File("in.xps"));
        ASSERT_EQ(job.run.exitCode, 0) << job.run.err;
        ASSERT_EQ(job.sent.size(), 4u);
        auto parts = AssembledParts(job.output, true);
        // The whole start tag, with its attributes in their original order, must be followed
        // directly by the Path, so nothing was dropped, reordered or split.
        for (const std::string& tile : job.sent) EXPECT_NE(parts[tile].find(testCase.startTag + "><Path "), std::string::npos) << tile;
    }
}

// A page too small to be tiled stops the job: its tiles would be pages no renderer draws.
TEST(PosterPipeTest, APageThatCannotBeTiledFailsTheJobInsteadOfSendingBrokenTiles)
{
    const struct {
        const char* what;
        std::string width;
    } cases[] = {
        {"narrower than the two margins", "40"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        ScratchFolder folder;
        std::vector<JobPage> pages = Pages(2);
        // Only page 2 is too narrow, so page 1 is sent before the job stops at page 2.
        pages[1].width = test.width;
        pages[1].ticket = PosterTicket(4);
        WriteJobPackage(folder.File("in.xps"), {{pages}});
        PosterRun job = RunPoster(folder, folder.File("in.xps"));
        // The run ends with exit code 1, and its error output names the poster plug-in's library.
        EXPECT_EQ(job.run.exitCode, 1) << job.run.err;
        EXPECT_NE(job.run.err.find("Mosaro.so"), std::string::npos) << job.run.err;
        EXPECT_EQ(job.sent, std::vector<std::string>{"/Documents/1/Pages/1.fpage"});
        EXPECT_TRUE(ReadFile(job.output).empty()) << "an output was written";
    }
}

int CountOf(const std::string& text, const std::string& what)
{
    int count = 0;
    // Searching again from one past each match counts overlapping matches: "aa" is found twice in
    // "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// The example poster tickets that the project ships: every page of the job in N x N tiles, each
// with crop and overlap marks.
TEST(PosterPipeTest, TheExampleTicketsMakePostersWithMarks)
{
    const struct {
        const char* ticket;
        std::size_t tiles;
    } cases[] = {{"poster-2x2.xml", 4}, {"poster-3x3.xml", 9}, {"poster-4x4.xml", 16}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.ticket);
        ScratchFolder folder;
        WriteJobPackage(folder.File("in.xps"), {{Pages(2)}});
        // XPSDRV_SAMPLE_TICKETS names the folder the shipped tickets are read from. Each ticket is
        // the job ticket for both pages, so 2 × tiles pages are sent.
        PosterRun job = RunPoster(folder, folder.File("in.xps"), ReadFile(std::string(XPSDRV_SAMPLE_TICKETS) + "/" + test.ticket));
        ASSERT_EQ(job.run.exitCode, 0) << job.run.err;
        ASSERT_EQ(job.sent.size(), 2 * test.tiles);
        auto parts = AssembledParts(job.output, true);
        for (const std::string& tile : job.sent) {
            // Two such paths per tile, as when both crop marks and an overlap are asked for in the
            // next test.
            EXPECT_EQ(CountOf(parts[tile], "<Path Stroke=\"#000000\" StrokeThickness=\"1\">"), 2) << tile;
        }
    }
}

TEST(PosterPipeTest, CropMarksAndOverlapMarksOnlyAsAskedFor)
{
    // cropPaths counts the black mark Paths in tile 0 and figures0 their PathFigures. Crop marks
    // alone give one Path of 8 figures, an overlap adds a second Path for 12 figures in all, and
    // an overlap without crop marks draws nothing.
    const struct {
        const char* name;
        std::string more;
        int cropPaths;     // mark Paths per tile
        int figures0;      // figures in tile 0's marks
    } cases[] = {
        {"crop marks, no overlap", CropMarks(true), 1, 8},
        {"overlap without crop marks", CropMarks(false) + Overlap("5000"), 0, 0},
        {"neither", "", 0, 0},
        {"crop marks and overlap", CropMarks(true) + Overlap("5000"), 2, 12},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ScratchFolder folder;
        std::vector<JobPage> pages = Pages(1);
        pages[0].ticket = PosterTicket(4, test.more);
        WriteJobPackage(folder.File("in.xps"), {{pages}});
        PosterRun job = RunPoster(folder, folder.File("in.xps"));
        ASSERT_EQ(job.run.exitCode, 0) << job.run.err;
        ASSERT_EQ(job.sent.size(), 4u);
        auto parts = AssembledParts(job.output, true);
        const std::string& tile0 = parts[job.sent[0]];
        EXPECT_EQ(CountOf(tile0, "<Path Stroke=\"#000000\" StrokeThickness=\"1\">"), test.cropPaths) << tile0;
        EXPECT_EQ(CountOf(tile0, "<PathFigure "), test.figures0) << tile0;
        // The four overlap marks of tile 0 are 15-unit lines inside the page margins: two vertical
        // ones at x 768, in the top and bottom margins, and two horizontal ones at y 1008, in the
        // left and right margins.
        if (test.figures0 == 12) {
            for (const char* mark : {"StartPoint=\"768,10\"><PolyLineSegment Points=\"768,25\"", "StartPoint=\"791,1008\"><PolyLineSegment Points=\"806,1008\"",
                                     "StartPoint=\"768,1031\"><PolyLineSegment Points=\"768,1046\"", "StartPoint=\"10,1008\"><PolyLineSegment Points=\"25,1008\""}) {
                EXPECT_NE(tile0.find(mark), std::string::npos) << mark;
            }
        }
    }
}

// The pixels of a binary PPM that mutool wrote.
struct Image {
    int width = 0, height = 0;
    std::string rgb;
    std::array<int, 3> At(int x, int y) const
    {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        // Each byte goes through unsigned char first so that values from 128 to 255 are not read
        // as negative.
        return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]), static_cast<unsigned char>(rgb[i + 2])};
    }
};

Image ReadPpm(const std::string& path)
{
    Image image;
    std::string bytes = ReadFile(path);
    int maxValue = 0, consumed = 0;
    // %n records how far the header reached; the +1 skips the single whitespace byte that ends a
    // PPM header. Any other header leaves the image 0 by 0 with no pixels.
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &image.width, &image.height, &maxValue, &consumed) == 3)
        image.rgb = bytes.substr(size_t(consumed) + 1);
    return image;
}

TEST(PosterPipeTest, RenderedEachTileShowsItsQuarterEnlargedInsideAWhiteMargin)
{
    const std::string mutool = host::pipetest::FindProgram("mutool");
    if (mutool.empty()) GTEST_SKIP() << "mutool is not installed";
    ScratchFolder folder;
    std::vector<JobPage> pages = Pages(1);
    // The page is the four coloured quarters, so each of the four tiles should be one colour
    // inside its margin.
    pages[0].content = kQuarters;
    pages[0].ticket = PosterTicket(4);
    WriteJobPackage(folder.File("in.xps"), {{pages}});
    PosterRun job = RunPoster(folder, folder.File("in.xps"));
    ASSERT_EQ(job.run.exitCode, 0) << job.run.err;
    // At 96 dpi one XPS unit is one pixel, so each 816 by 1056 tile renders as 816 by 1056 pixels;
    // -q quiets mutool.
    ProgramRun render = host::pipetest::RunProgram(mutool, {"draw", "-q", "-r", "96", "-o", folder.File("tile%d.ppm"), job.output});
    ASSERT_EQ(render.exitCode, 0) << render.err;
    const std::array<int, 3> white = {255, 255, 255};
    const std::array<int, 3> colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE("tile " + std::to_string(t));
        // mutool numbers its output files from 1 through %d, so tile t is in file t + 1.
        Image image = ReadPpm(folder.File("tile" + std::to_string(t + 1) + ".ppm"));
        ASSERT_EQ(image.width, 816);
        ASSERT_EQ(image.height, 1056);
        // The margin is white on every side; inside it the whole tile is its quarter's colour.
        for (auto [x, y] : {std::pair{15, 500}, {800, 500}, {400, 15}, {400, 1040}, {28, 28}, {787, 1027}}) EXPECT_EQ(image.At(x, y), white) << x << "," << y;
        // (The transform's two decimals leave the enlarged page a few units short of the right margin.)
        for (auto [x, y] : {std::pair{32, 32}, {408, 528}, {780, 1023}, {32, 1023}, {780, 32}}) EXPECT_EQ(image.At(x, y), colours[t]) << x << "," << y;
    }
}

// Every page of the package rendered at 96 dpi, in order; nothing when mutool is not installed.
std::vector<Image> RenderTiles(ScratchFolder& folder, const std::string& package, const std::string& prefix, size_t pages)
{
    // Gives no images rather than a failure when mutool is missing, so each caller decides whether
    // to skip. A failed render is reported, but the files are still read.
    const std::string mutool = host::pipetest::FindProgram("mutool");
    if (mutool.empty()) return {};
    ProgramRun render = host::pipetest::RunProgram(mutool, {"draw", "-q", "-r", "96", "-o", folder.File(prefix + "%d.ppm"), package}, 120);
    EXPECT_EQ(render.exitCode, 0) << render.err;
    std::vector<Image> images;
    // Each page is in prefix, number, .ppm, numbered from 1; a file without a readable header
    // gives a 0 by 0 image.
    for (size_t page = 1; page <= pages; ++page) images.push_back(ReadPpm(folder.File(prefix + std::to_string(page) + ".ppm")));
    return images;
}

// A page that does not give its Width or Height is tiled as if it gave the default, 1056 wide and
// 816 high, and each tile's page gives that size, so the tiles render at it.
TEST(PosterPipeTest, APageWithoutItsSizeIsTiledAtTheDefaultSizeThatEachTileGives)
{
    // With no Height the height is 816, so the 816-wide page is tiled as 816 by 816 and tile 0's
    // clip is its 408 by 408 top left quarter. With no Width the page is 1056 by 1056.
    const struct {
        const char* what;
        std::vector<std::string> removed;  // attributes taken out of the second page's markup
        int width, height;                 // the size the tiles are made for
        const char* firstClip;             // tile 0 shows the top left quarter of that size
    } cases[] = {
        {"no Height", {" Height=\"1056\""}, 816, 816, "M 0.00,0.00 L 408.00,0.00 L 408.00,408.00 L 0.00, 408.00 Z"},
        {"no Width", {" Width=\"816\""}, 1056, 1056, "M 0.00,0.00 L 528.00,0.00 L 528.00,528.00 L 0.00, 528.00 Z"},
        {"neither", {" Width=\"816\"", " Height=\"1056\""}, 1056, 816, "M 0.00,0.00 L 528.00,0.00 L 528.00,408.00 L 0.00, 408.00 Z"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        ScratchFolder folder;
        std::vector<JobPage> pages = Pages(2);
        pages[1].ticket = PosterTicket(4);
        WriteJobPackage(folder.File("in.xps"), {{pages}});
        auto entries = host::pipetest::ReadZipEntries(folder.File("in.xps"));
        for (auto& entry : entries) {
            // Only the second page loses its attributes; the first has no poster ticket and is
            // sent untiled ahead of the tiles.
            if (entry.name != "Documents/1/Pages/2.fpage") continue;
            for (const std::string& removed : test.removed) {
                const size_t at = entry.bytes.find(removed);
                ASSERT_NE(at, std::string::npos);
                entry.bytes.erase(at, removed.size());
            }
        }
        host::pipetest::WriteZip(folder.File("in.xps"), entries);
        PosterRun job = RunPoster(folder, folder.File("in.xps"));
        ASSERT_EQ(job.run.exitCode, 0) << job.run.err;
        // The untiled first page plus the second page's four tiles.
        ASSERT_EQ(job.sent.size(), 5u);
        auto parts = AssembledParts(job.output, true);
        for (size_t t = 1; t < job.sent.size(); ++t) {
            const std::string& markup = parts[job.sent[t]];
            // pageTag runs from the start of the markup to the '>' that ends the FixedPage start
            // tag, so Width and Height are counted only there.
            const std::string pageTag = markup.substr(0, markup.find('>', markup.find("<FixedPage")));
            EXPECT_EQ(CountOf(pageTag, " Width=\"" + std::to_string(test.width) + "\""), 1) << pageTag;
            EXPECT_EQ(CountOf(pageTag, " Height=\"" + std::to_string(test.height) + "\""), 1) << pageTag;
        }
        // sent[1] is tile 0, the first tile after the untiled page.
        EXPECT_NE(parts[job.sent[1]].find(std::string(" Clip=\"") + test.firstClip + "\""), std::string::npos) << parts[job.sent[1]];
        const std::vector<Image> rendered = RenderTiles(folder, job.output, "tile", job.sent.size());
        if (rendered.empty()) continue;  // without mutool, the markup above is what is checked
        for (size_t t = 1; t < rendered.size(); ++t) {
            EXPECT_EQ(rendered[t].width, test.width) << "tile " << t;
            EXPECT_EQ(rendered[t].height, test.height) << "tile " << t;
        }
    }
}

// The same package with the XPS namespace and relationship types in place of the OpenXPS ones.
void WriteXpsTwin(const std::string& openXps, const std::string& twin)
{
    // Only the markup, relationship and dictionary parts are rewritten; images, fonts and the
    // content types keep their bytes.
    auto entries = host::pipetest::ReadZipEntries(openXps);
    for (auto& entry : entries) {
        if (!entry.name.ends_with(".fpage") && !entry.name.ends_with(".fdoc") && !entry.name.ends_with(".fdseq") &&
            !entry.name.ends_with(".rels") && !entry.name.ends_with(".dict"))
            continue;
        // Every occurrence of the OpenXPS namespace URI, in markup and in relationship types
        // alike, becomes the XPS one; the dots are escaped so that they match only dots.
        entry.bytes = std::regex_replace(entry.bytes, std::regex("http://schemas\\.openxps\\.org/oxps/v1\\.0"),
                                         "http://schemas.microsoft.com/xps/2005/06");
    }
    host::pipetest::WriteZip(twin, entries);
}

// Tiles the OpenXPS package and its XPS twin alike: each tile is in the OpenXPS namespace with
// its transform and clip, and rendered it is its XPS twin's tile pixel for pixel, not the page.
void ExpectTiledAsXps(const std::string& openXps, const std::string& xps, int sheets, bool quarters)
{
    SCOPED_TRACE(std::to_string(sheets) + " sheets");
    ScratchFolder folder;
    PosterRun tiled = RunPoster(folder, openXps, PosterTicket(sheets));
    ASSERT_EQ(tiled.run.exitCode, 0) << tiled.run.err;
    ASSERT_EQ(tiled.sent.size(), size_t(sheets));
    auto parts = AssembledParts(tiled.output, true);
    for (const std::string& tile : tiled.sent) {
        // Only the first 400 characters are searched, where the FixedPage's namespace and the
        // tile's Canvas with its transform and clip are expected.
        const std::string head = parts[tile].substr(0, 400);
        EXPECT_NE(head.find("xmlns=\"http://schemas.openxps.org/oxps/v1.0\""), std::string::npos) << head;
        EXPECT_NE(head.find("<Canvas RenderTransform=\""), std::string::npos) << head;
        EXPECT_NE(head.find(" Clip=\""), std::string::npos) << head;
    }
    ScratchFolder twinFolder;
    // The twin is tiled in a folder of its own so that its trace and out.xps do not overwrite
    // those of the first run.
    PosterRun twin = RunPoster(twinFolder, xps, PosterTicket(sheets));
    ASSERT_EQ(twin.run.exitCode, 0) << twin.run.err;
    ASSERT_EQ(twin.sent.size(), size_t(sheets));

    const std::vector<Image> tiles = RenderTiles(folder, tiled.output, "tile", tiled.sent.size());
    if (tiles.empty()) GTEST_SKIP() << "mutool is not installed";
    const std::vector<Image> twinTiles = RenderTiles(folder, twin.output, "twin", twin.sent.size());
    // The untiled page is rendered so that its size can be compared with each tile's and each tile
    // can be checked not to be simply the page.
    const std::vector<Image> page = RenderTiles(folder, openXps, "page", 1);
    for (size_t t = 0; t < tiles.size(); ++t) {
        SCOPED_TRACE("tile " + std::to_string(t));
        ASSERT_FALSE(tiles[t].rgb.empty());
        EXPECT_EQ(tiles[t].width, page[0].width);
        EXPECT_EQ(tiles[t].height, page[0].height);
        // The pixels are compared as whole strings, so a difference is reported once rather than
        // per pixel.
        EXPECT_TRUE(tiles[t].rgb == twinTiles[t].rgb) << "differs from the XPS tile";
        EXPECT_FALSE(tiles[t].rgb == page[0].rgb) << "the page itself, not a tile";
    }
    if (quarters) {
        // The top left tile shows the red quarter enlarged up to its margins.
        const std::array<int, 3> red = {255, 0, 0};
        // (40, 40) and (770, 1010) lie just inside the margins, near opposite corners of the tile.
        for (auto [x, y] : {std::pair{40, 40}, {770, 1010}}) EXPECT_EQ(tiles[0].At(x, y), red) << x << "," << y;
    }
}

TEST(PosterPipeTest, OpenXpsPagesAreTiledAsXpsPagesAre)
{
    ScratchFolder folder;
    std::vector<JobPage> pages = Pages(1);
    pages[0].content = kQuarters;
    // The same quarters page is written once as an OpenXPS package and once as XPS, so each is the
    // other's twin without WriteXpsTwin.
    WriteJobPackage(folder.File("openxps.xps"), {{pages}}, "", PackageKind::OpenXps);
    WriteJobPackage(folder.File("xps.xps"), {{pages}});
    for (int sheets : {4, 9}) ExpectTiledAsXps(folder.File("openxps.xps"), folder.File("xps.xps"), sheets, true);
}

TEST(PosterPipeTest, TheSharedOpenXpsPageIsTiledAsItsXpsTwin)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    ScratchFolder folder;
    const std::string openXps = host::pipetest::SharedPackage("openxps_datadescriptor_1p.xps");
    WriteXpsTwin(openXps, folder.File("xps.xps"));
    for (int sheets : {4, 9}) ExpectTiledAsXps(openXps, folder.File("xps.xps"), sheets, false);
}

TEST(PosterPipeTest, TheSharedPosterJobBecomesThreeByThreeTilesThatRender)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    const std::string input = host::pipetest::SharedPackage("poster_44x34in_3p.xps");
    ScratchFolder folder;
    PosterRun job = RunPoster(folder, input, PosterTicket(9));
    ASSERT_EQ(job.run.exitCode, 0) << job.run.err;
    // Three pages of nine tiles each give 27, their counters running on across the pages.
    EXPECT_EQ(job.sent.size(), 27u);
    EXPECT_TRUE(Consecutive(TileCounters(job.sent), 1));
    const std::string mutool = host::pipetest::FindProgram("mutool");
    if (mutool.empty()) GTEST_SKIP() << "mutool is not installed";
    // The tiles are rendered at 10 dpi to PNG files only to see that mutool draws every tile
    // without complaint.
    ProgramRun render = host::pipetest::RunProgram(mutool, {"draw", "-r", "10", "-o", folder.File("p%d.png"), job.output}, 120);
    EXPECT_EQ(render.exitCode, 0) << render.err;
    EXPECT_EQ(render.err.find("error"), std::string::npos) << render.err;
    // mutool's own notice that it was built without colour management is no complaint about the job.
    std::istringstream lines(render.err);
    for (std::string line; std::getline(lines, line);) {
        // Any other warning line fails the test; lines containing "error" were checked above.
        if (line.starts_with("warning") && line != "warning: ICC support is not available") ADD_FAILURE() << line;
    }
}

}  // namespace
