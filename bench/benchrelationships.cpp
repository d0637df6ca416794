// bench-relationships: whether what xpspipe does for relationships grows in proportion to them.
// Two kinds of job go through xpspipe at each size, and the program prints the time and peak
// memory, how the time grew against the size from one size to the next, and, given another
// build's xpspipe (--before), its time on the same jobs and this build's time over it:
//   fonts    one page that uses N fonts, each with a required-resource relationship and a
//            restricted-font relationship (as restricted fonts are written), through no filter;
//   tiled    the same page through the poster under a 2x2 job ticket: every font is related to
//            each of the four tiles;
//   carried  N pages, and N relationships parts of parts the package has not (those of
//            "Metadata/Job_PT_2.xml" onwards), through the poster under a 2x2 job ticket
//            (--ticket): the job ticket and 4N tiles are made under names whose relationships
//            part's name is free, the ticket after N names taken.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/childprocess.h"
#include "bench/commandline.h"
#include "bench/jobrunsettings.h"
#include "bench/measurement.h"
#include "bench/xpsjobparts.h"
#include "bench/zipofparts.h"

namespace {

namespace fs = std::filesystem;

// Growth of the time against the growth of the size: "at most in proportion", with room for the
// noise of a shared machine.
constexpr double kProportionSlack = 1.15;

constexpr const char* kUsage =
    "Usage: bench-relationships [options]\n"
    "Runs jobs with many relationships through xpspipe and reports how the time grows with\n"
    "them: one page using N fonts, each with a required-resource and a restricted-font\n"
    "relationship (no filter, then through the poster with a 2x2 job ticket); N pages beside\n"
    "N relationships parts of missing parts, through the poster with a 2x2 job ticket.\n"
    "\n"
    "  --fonts LIST      font counts, comma-separated, smallest first (default 20k,40k)\n"
    "  --tiled LIST      font counts of the page through the poster (default 10k,20k)\n"
    "  --carried LIST    page and carried-part counts, smallest first (default 1k,2k)\n"
    "  --only KIND       only the jobs of one kind (fonts, tiled, carried)\n"
    "  --runs N          runs of each measurement; the median time is reported (default 3)\n"
    "  --xpspipe PATH    the host program (default: xpspipe beside this program)\n"
    "  --before PATH     another build's xpspipe, run on the same jobs: its time, and this\n"
    "                    build's over it\n"
    "  --workdir DIR     where the jobs are written (default: $TMPDIR or /tmp)\n"
    "  --keep            keep the jobs and outputs\n"
    "  --help            show this text\n"
    "\n"
    "Exit status: 0 when every run succeeded, whether or not the growth stays in proportion;\n"
    "1 when a run failed; 2 for a usage error.\n";

const std::string kXps = "http://schemas.microsoft.com/xps/2005/06";
// Each font is the target of a relationship of this type and of a required-resource relationship,
// so a page of N fonts has a relationships part of 2N entries.
const std::string kRestrictedFontType = kXps + "/restricted-font";

using bench::Parts;

// Builds the package skeleton both job builders share: content types, the root relationship to the
// sequence, the sequence with its job print ticket at Metadata/Job_PT.xml, and a fixed document of
// `pages` pages of 816 by 1056. The callers add the page parts themselves.
Parts DocumentParts(int pages)
{
    return {
        {"[Content_Types].xml", bench::ContentTypesXml()},
        {"_rels/.rels", bench::RelationshipsXml({{bench::kFixedRepresentationType, "/FixedDocumentSequence.fdseq"}})},
        {"FixedDocumentSequence.fdseq", bench::FixedDocumentSequenceXml("/Documents/1/FixedDocument.fdoc")},
        {"_rels/FixedDocumentSequence.fdseq.rels", bench::RelationshipsXml({{bench::kPrintTicketType, "/Metadata/Job_PT.xml"}})},
        {"Metadata/Job_PT.xml", bench::PrintTicketXml(bench::TicketScope::Job)},
        {"Documents/1/FixedDocument.fdoc", bench::FixedDocumentXml(pages, 816, 1056)},
    };
}

// Absolute part name with its leading slash, as the markup and relationships need it; for k = 3 it
// is "/Resources/Fonts/3.odttf", and the zip entry drops the slash with substr(1).
std::string FontName(int k) { return "/Resources/Fonts/" + std::to_string(k) + ".odttf"; }

// One page with a Glyphs element for each of `fonts` fonts.
Parts FontsJob(int fonts)
{
    Parts parts = DocumentParts(1);
    std::string markup = "<FixedPage xmlns=\"" + kXps + "\" Width=\"816\" Height=\"1056\" xml:lang=\"en-US\">";
    std::vector<bench::RelationshipSpec> relationships;
    // Two relationships per font, so reserving 2N keeps the vector from regrowing while the
    // largest jobs are built.
    relationships.reserve(2 * static_cast<std::size_t>(fonts));
    for (int k = 1; k <= fonts; ++k) {
        // Every Glyphs element names a font of its own, so both the page markup and its
        // relationships part grow linearly with the font count.
        markup += "<Glyphs FontUri=\"" + FontName(k) +
                  "\" FontRenderingEmSize=\"12\" OriginX=\"10\" OriginY=\"20\" UnicodeString=\"A\" Fill=\"#FF000000\"/>";
        relationships.push_back({bench::kRequiredResourceType, FontName(k)});
        relationships.push_back({kRestrictedFontType, FontName(k)});
    }
    parts.push_back({"Documents/1/Pages/1.fpage", markup + "</FixedPage>"});
    parts.push_back({"Documents/1/Pages/_rels/1.fpage.rels", bench::RelationshipsXml(relationships)});
    // One font part per font, added after the page and its relationships part.
    for (int k = 1; k <= fonts; ++k) parts.push_back({FontName(k).substr(1), bench::MakeFontBlob(64, static_cast<std::uint64_t>(k))});
    return parts;
}

// `count` pages, and as many relationships parts of the job tickets that --ticket would name.
Parts CarriedJob(int count)
{
    Parts parts = DocumentParts(count);
    const std::string page = "<FixedPage xmlns=\"" + kXps + "\" Width=\"816\" Height=\"1056\" xml:lang=\"en-US\">"
                             "<Path Data=\"M 10,10 L 806,10 806,1046 Z\" Fill=\"#FF000000\"/></FixedPage>";
    // The same relationships content goes into every carried part, and its target is a part the
    // package does not contain.
    const std::string carried = bench::RelationshipsXml({{"http://example.com/relationships/other", "/nothing/here.png"}});
    for (int k = 1; k <= count; ++k) {
        parts.push_back({"Documents/1/Pages/" + std::to_string(k) + ".fpage", page});
        // Numbering starts at k + 1 because Job_PT.xml is already taken by DocumentParts: for
        // count = 3 the parts are Job_PT_2, Job_PT_3 and Job_PT_4.xml.rels, none of whose source
        // parts exist.
        parts.push_back({"Metadata/_rels/Job_PT_" + std::to_string(k + 1) + ".xml.rels", carried});
    }
    return parts;
}

// A print ticket with the PagePoster feature at four sheets per page; the tiled and carried kinds
// pass it to xpspipe as the 2x2 ticket.
std::string PosterTicket()
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" "
           "xmlns:psk=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" version=\"1\">"
           "<psf:Feature name=\"psk:PagePoster\"><psf:Option><psf:ScoredProperty name=\"psk:SheetsPerPage\">"
           "<psf:Value xsi:type=\"xsd:integer\">4</psf:Value></psf:ScoredProperty></psf:Option></psf:Feature></psf:PrintTicket>";
}

struct JobKind {
    const char* name;
    const char* unit;  // what the size counts
    std::vector<int> sizes;
    // Called once for each entry of sizes to build that job's parts.
    std::function<Parts(int)> parts;
    std::vector<std::string> options;  // given to xpspipe before the input
};

// Adds this program's lists to the shared job-run settings, whose runs, xpspipe and keep fields
// are read below; the defaults match those printed in kUsage.
struct Settings : bench::JobRunSettings {
    std::vector<int> fonts = {20000, 40000};
    std::vector<int> tiled = {10000, 20000};
    std::vector<int> carried = {1000, 2000};
    std::string only;
    std::string before;
};

// Splits on commas and parses each piece as a count with k = 1000. A piece must be from 1 to
// `largest` and strictly above the one before, so "10k,20k" gives {10000, 20000} and "20k,10k"
// fails. sizes is cleared first, so the option replaces the defaults instead of adding to them.
bool ParseSizes(const std::string& text, int largest, std::vector<int>& sizes)
{
    sizes.clear();
    std::size_t start = 0;
    // With <= the text after the last comma is parsed too, even when it is empty, as in "1k,";
    // start moves past the end only through comma + 1.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const auto count = bench::ParseCount(text.substr(start, comma - start), 1000);
        if (!count || *count == 0 || *count > static_cast<std::uint64_t>(largest)) return false;
        if (!sizes.empty() && static_cast<int>(*count) <= sizes.back()) return false;
        sizes.push_back(static_cast<int>(*count));
        start = comma + 1;
    }
    return !sizes.empty();
}

// Runs the jobs of one kind and prints a line for each size; false when a run failed.
bool RunKind(const JobKind& kind, const Settings& settings, const fs::path& work)
{
    std::printf("\n%s: %s\n", kind.name, kind.unit);
    std::printf("%9s %12s %9s %9s %10s %10s  %-13s", "size", "input bytes", "seconds", "peak MiB", "time grew", "size grew",
                "in proportion");
    if (!settings.before.empty()) std::printf(" %9s %9s %8s", "before", "peak MiB", "ratio");
    std::printf("\n");
    // A previous size of zero marks the first row, which gets blank growth columns.
    double previousSeconds = 0;
    int previousSize = 0;
    for (int size : kind.sizes) {
        const std::string stem = std::string(kind.name) + "-" + std::to_string(size);
        const std::string input = (work / ("in-" + stem + ".xps")).string();
        const std::string output = (work / ("out-" + stem + ".xps")).string();
        std::string error;
        if (!bench::WriteZip(input, kind.parts(size), error)) {
            std::fprintf(stderr, "bench-relationships: %s\n", error.c_str());
            return false;
        }
        // Builds the same argument list for either build: the program, the kind's options, then
        // input and output. Each build writes to its own log name in the work folder.
        auto measure = [&](const std::string& program, const char* log) {
            std::vector<std::string> arguments = {program};
            arguments.insert(arguments.end(), kind.options.begin(), kind.options.end());
            arguments.insert(arguments.end(), {input, output});
            return bench::MeasureProgram(settings.runs, arguments, (work / log).string());
        };
        const bench::Measurement measured = measure(settings.xpspipe, "log.txt");
        if (!measured.ok) {
            std::fprintf(stderr, "bench-relationships: %s at %d: %s\n", kind.name, size, measured.failure.c_str());
            return false;
        }
        std::printf("%9d %12ju %9.3f %9.1f", size, static_cast<std::uintmax_t>(fs::file_size(input)), measured.seconds,
                    static_cast<double>(measured.peakKiB) / 1024.0);
        if (previousSize > 0) {
            // The 1e-6 floor keeps a near-zero time from dividing by zero. For example, 10k fonts
            // in 2.0 s, then 20k in 4.4 s: time grew 2.2 and size grew 2.0, and 2.2 is within 2.0
            // × 1.15 = 2.3, so the row says "yes".
            const double timeGrew = measured.seconds / std::max(previousSeconds, 1e-6);
            const double sizeGrew = static_cast<double>(size) / previousSize;
            std::printf(" %10.2f %10.2f  %-13s", timeGrew, sizeGrew, timeGrew <= sizeGrew * kProportionSlack ? "yes" : "NO");
        } else {
            std::printf(" %10s %10s  %-13s", "", "", "");
        }
        // Updated only after a successful run, because a failure has already returned, so growth
        // is always measured against the last size that ran.
        previousSeconds = measured.seconds;
        previousSize = size;
        if (!settings.before.empty()) {
            // A failure of the other build is printed in its row and does not make the kind fail.
            const bench::Measurement other = measure(settings.before, "before-log.txt");
            if (other.ok) {
                std::printf(" %9.3f %9.1f %8.2f", other.seconds, static_cast<double>(other.peakKiB) / 1024.0,
                            measured.seconds / std::max(other.seconds, 1e-6));
            } else {
                std::printf(" %s", other.failure.c_str());
            }
        }
        std::printf("\n");
        // Flushed so that each row shows as soon as it is measured, since one size can take long.
        std::fflush(stdout);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Settings settings;
    bench::CommandLine line(argc, argv);
    while (!line.Done() && !line.Failed()) {
        std::string value;
        if (line.Switch("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Shared options, those the usage text lists as --runs, --xpspipe, --workdir and --keep,
        // are handled by JobRunOption.
        if (bench::JobRunOption(line, settings, 100)) {
        } else if (line.Option("--fonts", value)) {
            if (!ParseSizes(value, 1000000, settings.fonts)) line.Fail("bad value for --fonts (counts up to 1M, smallest first): " + value);
        } else if (line.Option("--tiled", value)) {
            if (!ParseSizes(value, 1000000, settings.tiled)) line.Fail("bad value for --tiled (counts up to 1M, smallest first): " + value);
        } else if (line.Option("--carried", value)) {
            if (!ParseSizes(value, 1000000, settings.carried)) line.Fail("bad value for --carried (counts up to 1M, smallest first): " + value);
        } else if (line.Option("--only", value)) {
            if (value != "fonts" && value != "tiled" && value != "carried") line.Fail("bad value for --only (fonts, tiled or carried): " + value);
            // Stored even after a failure, but a failed line makes main return 2 before the
            // setting is used.
            settings.only = value;
        } else if (line.Option("--before", settings.before)) {
        } else {
            line.Fail("unknown argument: " + line.Peek());
        }
    }
    if (line.Failed()) {
        std::fprintf(stderr, "bench-relationships: %s\n%s", line.Error().c_str(), kUsage);
        return 2;
    }
    // Gives the work folder, or nothing when the run cannot start, and then the program exits with
    // 1.
    const std::optional<fs::path> made = bench::StartJobRun("bench-relationships", argv[0], settings, "bench-relationships");
    if (!made) return 1;
    const fs::path& work = *made;
    const std::string posterTicket = (work / "poster-2x2.xml").string();
    const std::string ticket = PosterTicket();
    // The ticket is written once and passed to both poster kinds, so a failed write stops the
    // program before any job runs.
    std::FILE* file = std::fopen(posterTicket.c_str(), "wb");
    if (file == nullptr || std::fwrite(ticket.data(), 1, ticket.size(), file) != ticket.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "bench-relationships: cannot write %s\n", posterTicket.c_str());
        return 1;
    }

    // Only the tiled and carried kinds go through the poster filter with the ticket; fonts runs
    // xpspipe with no options.
    const JobKind kinds[] = {
        {"fonts", "one page of N fonts, each with two relationships; no filter", settings.fonts, FontsJob, {}},
        {"tiled", "one page of N fonts, each with two relationships; poster 2x2", settings.tiled, FontsJob,
         {"--ticket", posterTicket, "--filter", "poster"}},
        {"carried", "N pages and N relationships parts of missing job tickets; poster 2x2, --ticket", settings.carried, CarriedJob,
         {"--ticket", posterTicket, "--filter", "poster"}},
    };
    std::printf("xpspipe: %s\n", settings.xpspipe.c_str());
    if (!settings.before.empty()) std::printf("before: %s\n", settings.before.c_str());
    std::printf("median of %d runs\n", settings.runs);
    bool failed = false;
    for (const JobKind& kind : kinds) {
        if (!settings.only.empty() && settings.only != kind.name) continue;
        if (!RunKind(kind, settings, work)) failed = true;
    }
    // Removed even after a failed run unless --keep was given.
    if (!settings.keep) fs::remove_all(work);
    // A growth that is out of proportion only prints "NO"; the status reports failed runs alone.
    return failed ? 1 : 0;
}
