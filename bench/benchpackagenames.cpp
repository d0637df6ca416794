// bench-package-names: whether the package reader's checks on part names and on what the
// relationships make of the structure's parts grow in proportion to the package. Each case is a
// job built here at a base size and at ten times that size, run through `xpspipe` with no filter
// (the package read, planned and written back); the program prints the median time at both sizes,
// their ratio, and whether it stays within about 10x:
//   pages with tickets and resources  N pages, each with its own print ticket, two resources
//                     shared by all pages and one of its own: every relationship is checked
//                     against the structure before it gives its target a kind;
//   a page used as a ticket  the same, the last page also naming the first as its ticket: the
//                     package is refused once every page was read (exit 3);
//   names of escapes  one page with 100 resources whose names are N escaped characters long
//                     ("%E4%B8%AD" and "%20"), each checked in its ZIP entry and its reference;
//   names of many segments  10 parts whose names are N segments deep ("d/d/.../d/x1.bin"), each
//                     folder of each looked up among the parts, since no part may lie inside another;
//   names of one known hash  N parts whose names FNV-1a gives one low half (a package may choose
//                     such names): every index of the package's names still finds each at once;
//   segments inside the job ticket  10 parts N segments deep inside the name of the job ticket
//                     that --ticket adds ("Metadata/Job_PT.xml/d/.../x1.bin"), beside a part
//                     "Metadata/Job_PT_2.xml/d/.../x1.bin": each folder of each is kept by hash,
//                     and the ticket steps past the names that hold one ("/Metadata/Job_PT_3.xml").
// Run it with --xpspipe naming another build's program for figures before a change.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/childprocess.h"
#include "bench/commandline.h"
#include "bench/jobrunsettings.h"
#include "bench/measurement.h"
#include "bench/xpsjobparts.h"
#include "bench/zipofparts.h"
#include "tests/support/fnvcollidingnames.h"

namespace {

namespace fs = std::filesystem;

constexpr int kGrowth = 10;
constexpr double kLinearLimit = 11.5;  // "about 10x": the 10x job against the base job

constexpr const char* kUsage =
    "Usage: bench-package-names [options]\n"
    "Runs jobs whose part names and relationships the package reader checks, at a base size and\n"
    "at 10x, through xpspipe with no filter, and reports how the time grows.\n"
    "\n"
    "  --pages N         base count of pages (default 2k)\n"
    "  --name-length N   base length of a resource's name in escaped characters (default 600)\n"
    "  --segments N      base count of segments in a deep part's name (default 2k)\n"
    "  --known-hash-names N  base count of parts whose names share a known hash (default 1024)\n"
    "  --runs N          runs of each measurement; the median time is reported (default 3)\n"
    "  --xpspipe PATH    the host program (default: xpspipe beside this program)\n"
    "  --workdir DIR     where the jobs are written (default: $TMPDIR or /tmp)\n"
    "  --keep            keep the jobs and outputs\n"
    "  --help            show this text\n"
    "\n"
    "Exit status: 0 when every run ended (written or refused), whether or not the growth stays\n"
    "within about 10x; 1 when a run failed (a signal, or no xpspipe); 2 for a usage error.\n";

const std::string kXps = "http://schemas.microsoft.com/xps/2005/06";
const std::string kPage = "<FixedPage xmlns=\"" + kXps + "\" Width=\"816\" Height=\"1056\"/>";
const std::string kTicket =
    "<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" version=\"1\"/>";

using bench::Parts;

std::string Relationship(const std::string& id, const std::string& type, const std::string& target)
{
    return "<Relationship Id=\"" + id + "\" Type=\"" + kXps + "/" + type + "\" Target=\"" + target + "\"/>";
}

std::string Relationships(const std::string& inner)
{
    return R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" + inner + "</Relationships>";
}

// The package's start, its sequence and one document of `pages` pages.
Parts Skeleton(int pages)
{
    std::string document = "<FixedDocument xmlns=\"" + kXps + "\">";
    for (int p = 1; p <= pages; ++p) document += "<PageContent Source=\"Pages/" + std::to_string(p) + ".fpage\"/>";
    return {
        {"[Content_Types].xml", bench::ContentTypesXml()},
        {"_rels/.rels", Relationships(Relationship("R0", "fixedrepresentation", "/FixedDocumentSequence.fdseq"))},
        {"FixedDocumentSequence.fdseq",
         "<FixedDocumentSequence xmlns=\"" + kXps + "\"><DocumentReference Source=\"/Documents/1/FixedDocument.fdoc\"/></FixedDocumentSequence>"},
        {"Documents/1/FixedDocument.fdoc", document + "</FixedDocument>"},
    };
}

Parts PagesWithTicketsAndResources(int pages, bool lastUsesFirst)
{
    Parts parts = Skeleton(pages);
    parts.push_back({"Resources/shared1.png", "\x89PNG"});
    parts.push_back({"Resources/shared2.png", "\x89PNG"});
    for (int p = 1; p <= pages; ++p) {
        const std::string n = std::to_string(p);
        parts.push_back({"Documents/1/Pages/" + n + ".fpage", kPage});
        parts.push_back({"Documents/1/Metadata/Page" + n + "_PT.xml", kTicket});
        parts.push_back({"Resources/own" + n + ".png", "\x89PNG"});
        std::string inner = Relationship("T", "printticket", "../Metadata/Page" + n + "_PT.xml") +
                            Relationship("A", "required-resource", "/Resources/shared1.png") +
                            Relationship("B", "required-resource", "../../../Resources/shared2.png") +
                            Relationship("C", "required-resource", "/Resources/own" + n + ".png");
        if (lastUsesFirst && p == pages) inner += Relationship("U", "printticket", "1.fpage");
        parts.push_back({"Documents/1/Pages/_rels/" + n + ".fpage.rels", Relationships(inner)});
    }
    return parts;
}

Parts NamesOfEscapes(int length)
{
    Parts parts = Skeleton(1);
    parts.push_back({"Documents/1/Pages/1.fpage", kPage});
    std::string inner;
    for (int r = 0; r < 100; ++r) {
        std::string name = "Resources/" + std::to_string(r) + "-";
        for (int k = 0; k < length; ++k) name += k % 2 == 0 ? "%E4%B8%AD" : "%20";
        name += ".png";
        parts.push_back({name, "\x89PNG"});
        inner += Relationship("R" + std::to_string(r), "required-resource", "/" + name);
    }
    parts.push_back({"Documents/1/Pages/_rels/1.fpage.rels", Relationships(inner)});
    return parts;
}

Parts NamesOfManySegments(int segments)
{
    Parts parts = Skeleton(1);
    parts.push_back({"Documents/1/Pages/1.fpage", kPage});
    std::string folder;
    for (int k = 0; k < segments; ++k) folder += "d/";
    for (int p = 1; p <= 10; ++p) parts.push_back({folder + "x" + std::to_string(p) + ".bin", "x"});
    return parts;
}

Parts NamesOfOneKnownHash(int count)
{
    Parts parts = Skeleton(1);
    parts.push_back({"Documents/1/Pages/1.fpage", kPage});
    int stages = 0;
    while ((1 << stages) < count) ++stages;
    std::vector<std::string> names = testsupport::FnvCollidingNames(stages, "r/");
    names.resize(static_cast<std::size_t>(count));
    for (const std::string& name : names) parts.push_back({name + ".bin", "x"});
    return parts;
}

Parts SegmentsInsideTheJobTicket(int segments)
{
    Parts parts = Skeleton(1);
    parts.push_back({"Documents/1/Pages/1.fpage", kPage});
    std::string folder;
    for (int k = 0; k < segments; ++k) folder += "d/";
    for (int p = 1; p <= 10; ++p) parts.push_back({"Metadata/Job_PT.xml/" + folder + "x" + std::to_string(p) + ".bin", "x"});
    parts.push_back({"Metadata/Job_PT_2.xml/" + folder + "x1.bin", "x"});
    return parts;
}

struct Case {
    const char* what;
    int baseSize;
    std::function<Parts(int)> job;
    bool withTicket = false;  // --ticket adds a job ticket
};

struct Settings : bench::JobRunSettings {
    int pages = 2000;
    int nameLength = 600;
    int segments = 2000;
    int knownHashNames = 1024;
};

}  // namespace

int main(int argc, char** argv)
{
    Settings settings;
    bench::CommandLine line(argc, argv);
    while (!line.Done() && !line.Failed()) {
        if (line.Switch("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (bench::JobRunOption(line, settings, 100) || line.CountOption("--pages", settings.pages, 1000000) ||
            // A ZIP entry's name is at most 65535 bytes: 10x the length in six bytes an escape pair.
            line.CountOption("--name-length", settings.nameLength, 1000) ||
            // Two bytes a segment: 10x within a ZIP entry's 65535.
            line.CountOption("--segments", settings.segments, 3000) ||
            line.CountOption("--known-hash-names", settings.knownHashNames, 100000)) {
        } else {
            line.Fail("unknown argument: " + line.Peek());
        }
    }
    if (line.Failed()) {
        std::fprintf(stderr, "bench-package-names: %s\n%s", line.Error().c_str(), kUsage);
        return 2;
    }
    const std::optional<fs::path> made = bench::StartJobRun("bench-package-names", argv[0], settings, "bench-names");
    if (!made) return 1;
    const fs::path& work = *made;

    const Case cases[] = {
        {"pages with tickets and resources", settings.pages, [](int n) { return PagesWithTicketsAndResources(n, false); }},
        {"a page used as a ticket", settings.pages, [](int n) { return PagesWithTicketsAndResources(n, true); }},
        {"names of escapes", settings.nameLength, NamesOfEscapes},
        {"names of many segments", settings.segments, NamesOfManySegments},
        {"names of one known hash", settings.knownHashNames, NamesOfOneKnownHash},
        {"segments inside the job ticket", settings.segments, SegmentsInsideTheJobTicket, true},
    };
    const std::string ticket = (work / "ticket.xml").string();
    if (!(std::ofstream(ticket, std::ios::binary) << kTicket)) {
        std::fprintf(stderr, "bench-package-names: cannot write %s\n", ticket.c_str());
        return 1;
    }

    std::printf("xpspipe: %s\n", settings.xpspipe.c_str());
    std::printf("%-34s %9s %9s %7s %9s %7s %7s  %s\n", "case", "size", "seconds", "exit", "seconds", "exit", "time", "within about 10x");
    std::printf("%-34s %9s %9s %7s %9s %7s %7s\n", "", "(1x)", "(1x)", "(1x)", "(10x)", "(10x)", "ratio");
    bool failed = false;
    for (const Case& c : cases) {
        double seconds[2] = {};
        int exitCodes[2] = {};
        bool ok = true;
        for (int step = 0; step < 2 && ok; ++step) {
            const int size = c.baseSize * (step == 0 ? 1 : kGrowth);
            const std::string input = (work / ("in-" + std::to_string(size) + ".xps")).string();
            const std::string output = (work / ("out-" + std::to_string(size) + ".xps")).string();
            std::string error;
            if (!bench::WriteZip(input, c.job(size), error, bench::PartCompression::Stored)) {
                std::fprintf(stderr, "bench-package-names: %s\n", error.c_str());
                return 1;
            }
            std::vector<std::string> arguments = {settings.xpspipe};
            if (c.withTicket) arguments.insert(arguments.end(), {"--ticket", ticket});
            arguments.insert(arguments.end(), {input, output});
            const bench::JobOutcome measured = bench::MeasureJob(settings.runs, arguments, output, (work / "log.txt").string());
            if (!measured.ended) {
                std::fprintf(stderr, "bench-package-names: %s at %d: %s\n", c.what, size, measured.failure.c_str());
                ok = false;
                break;
            }
            seconds[step] = measured.seconds;
            exitCodes[step] = measured.exitCode;
        }
        if (!ok) {
            failed = true;
            continue;
        }
        const double ratio = seconds[1] / std::max(seconds[0], 1e-6);
        std::printf("%-34s %9d %9.3f %7d %9.3f %7d %7.2f  %s\n", c.what, c.baseSize, seconds[0], exitCodes[0], seconds[1], exitCodes[1], ratio,
                    ratio <= kLinearLimit ? "yes" : "NO");
        std::fflush(stdout);
    }
    if (!settings.keep) fs::remove_all(work);
    return failed ? 1 : 0;
}
