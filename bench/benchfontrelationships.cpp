// bench-font-relationships: whether the cost of a page's relationships grows in proportion to
// them. A one-page job whose page uses N fonts, each with a required-resource relationship and a
// restricted-font relationship (as restricted fonts are written), goes through `xpspipe IN OUT`
// at each N; the program prints the time and peak memory, how the time grew against N from one
// size to the next, and, given another build's xpspipe (--before), its time on the same jobs and
// this build's time over it.
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/childprocess.h"
#include "bench/commandline.h"
#include "bench/measurement.h"
#include "bench/xpsjobparts.h"

namespace {

namespace fs = std::filesystem;

// Growth of the time against the growth of N: "at most in proportion", with room for the noise of
// a shared machine.
constexpr double kProportionSlack = 1.15;

constexpr const char* kUsage =
    "Usage: bench-font-relationships [options]\n"
    "Runs one-page jobs whose page uses N fonts, each with a required-resource and a\n"
    "restricted-font relationship, through xpspipe and reports how the time grows with N.\n"
    "\n"
    "  --fonts LIST      font counts, comma-separated, smallest first (default 20k,40k)\n"
    "  --filter NAME     run the jobs through this filter (default: none)\n"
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
const std::string kRestrictedFontType = kXps + "/restricted-font";

std::string FontName(int k) { return "/Resources/Fonts/" + std::to_string(k) + ".odttf"; }

// The page: one Glyphs element per font.
std::string PageMarkup(int fonts)
{
    // The page is a fixed 816 by 1056 and each font gets exactly one Glyphs element, so the markup
    // grows linearly with the font count.
    std::string markup = "<FixedPage xmlns=\"" + kXps + "\" Width=\"816\" Height=\"1056\" xml:lang=\"en-US\">";
    for (int k = 1; k <= fonts; ++k) {
        markup += "<Glyphs FontUri=\"" + FontName(k) + "\" FontRenderingEmSize=\"12\" OriginX=\"10\" OriginY=\"20\" UnicodeString=\"A\" "
                                                       "Fill=\"#FF000000\"/>";
    }
    return markup + "</FixedPage>";
}

// Builds every part as a string in memory, then writes them all into a new zip at path; on any
// failure it sets error, drops the partial archive and returns false.
bool WriteJob(const std::string& path, int fonts, std::string& error)
{
    std::vector<bench::RelationshipSpec> pageRelationships;
    // Each font contributes two relationships; casting before multiplying keeps the product in
    // size_t.
    pageRelationships.reserve(2 * static_cast<std::size_t>(fonts));
    for (int k = 1; k <= fonts; ++k) {
        // Both relationships of a font point at the same font part, so the page's relationship
        // file lists each target twice.
        pageRelationships.push_back({bench::kRequiredResourceType, FontName(k)});
        pageRelationships.push_back({kRestrictedFontType, FontName(k)});
    }
    std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml", bench::ContentTypesXml()},
        {"_rels/.rels", bench::RelationshipsXml({{bench::kFixedRepresentationType, "/FixedDocumentSequence.fdseq"}})},
        {"FixedDocumentSequence.fdseq", bench::FixedDocumentSequenceXml("/Documents/1/FixedDocument.fdoc")},
        {"Documents/1/FixedDocument.fdoc", bench::FixedDocumentXml(1, 816, 1056)},
        {"Documents/1/Pages/1.fpage", PageMarkup(fonts)},
        {"Documents/1/Pages/_rels/1.fpage.rels", bench::RelationshipsXml(pageRelationships)},
    };
    // Zip entry names drop the leading slash of the part name: for k = 7,
    // "/Resources/Fonts/7.odttf" becomes the entry "Resources/Fonts/7.odttf".
    for (int k = 1; k <= fonts; ++k) parts.push_back({FontName(k).substr(1), bench::MakeFontBlob(64, static_cast<std::uint64_t>(k))});

    int code = 0;
    // ZIP_TRUNCATE replaces any file already at path, so rerunning into a kept folder overwrites
    // the earlier job.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
        error = "cannot create " + path;
        return false;
    }
    for (const auto& [name, bytes] : parts) {
        // With freep 0, libzip neither copies nor frees the buffer and reads it when the archive
        // is closed, so every string in parts must outlive zip_close below; parts lives until this
        // function returns.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // A source that zip_file_add rejected still belongs to the caller and must be freed
            // here; once added, the archive owns it.
            if (source != nullptr) zip_source_free(source);
            error = "cannot add " + name + " to " + path;
            zip_discard(archive);
            return false;
        }
    }
    // zip_close is where the data is actually compressed and written; if it fails the archive is
    // still open, so it is discarded to release it.
    if (zip_close(archive) != 0) {
        error = "cannot write " + path;
        zip_discard(archive);
        return false;
    }
    return true;
}

// Defaults apply whenever an option is absent; xpspipe and workParent stay empty until main fills
// them after parsing.
struct Settings {
    std::vector<int> fonts = {20000, 40000};
    std::string filter;
    int runs = 3;
    std::string xpspipe;
    std::string before;
    std::string workParent;
    bool keep = false;
};

// Splits on commas and requires each count to be from 1 to 1,000,000 and strictly larger than the
// one before, since growth is compared between neighbouring sizes. A trailing comma passes an
// empty piece to ParseCount; the loop ends when start passes the end, one past the last comma.
bool ParseFonts(const std::string& text, std::vector<int>& fonts)
{
    // Clearing first means a given --fonts replaces the defaults rather than adding to them.
    fonts.clear();
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const auto count = bench::ParseCount(text.substr(start, comma - start), 1000);
        if (!count || *count == 0 || *count > 1000000) return false;
        if (!fonts.empty() && static_cast<int>(*count) <= fonts.back()) return false;
        fonts.push_back(static_cast<int>(*count));
        start = comma + 1;
    }
    return !fonts.empty();
}

}  // namespace

int main(int argc, char** argv)
{
    Settings settings;
    bench::CommandLine line(argc, argv);
    // Parsing stops at the first failure, and --help returns at once even after other options.
    while (!line.Done() && !line.Failed()) {
        std::string value;
        if (line.Switch("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (line.Switch("--keep")) {
            settings.keep = true;
        } else if (line.Option("--fonts", value)) {
            if (!ParseFonts(value, settings.fonts)) line.Fail("bad value for --fonts (counts from 1 to 1M, smallest first): " + value);
        } else if (line.Option("--runs", value)) {
            const auto runs = bench::ParseCount(value, 1000);
            if (!runs || *runs == 0 || *runs > 100) {
                line.Fail("bad value for --runs: " + value);
            } else {
                settings.runs = static_cast<int>(*runs);
            }
        } else if (line.Option("--filter", settings.filter) || line.Option("--xpspipe", settings.xpspipe) ||
                   line.Option("--before", settings.before) || line.Option("--workdir", settings.workParent)) {
        } else {
            // Peek names the argument that matched no switch or option.
            line.Fail("unknown argument: " + line.Peek());
        }
    }
    if (line.Failed()) {
        std::fprintf(stderr, "bench-font-relationships: %s\n%s", line.Error().c_str(), kUsage);
        return 2;
    }
    // The host program and work folder are resolved only after parsing, so an explicit value
    // always wins.
    if (settings.xpspipe.empty()) settings.xpspipe = bench::ProgramBeside(argv[0], "xpspipe");
    if (settings.workParent.empty()) settings.workParent = bench::DefaultWorkFolder();
    // mkdtemp overwrites the XXXXXX in place, so pattern holds the created folder's name
    // afterwards.
    std::string pattern = (fs::path(settings.workParent) / "bench-fonts-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "bench-font-relationships: cannot make a folder in %s\n", settings.workParent.c_str());
        return 1;
    }
    const fs::path work = pattern;

    std::printf("xpspipe: %s\n", settings.xpspipe.c_str());
    if (!settings.before.empty()) std::printf("before: %s\n", settings.before.c_str());
    std::printf("filter: %s; median of %d runs\n", settings.filter.empty() ? "none" : settings.filter.c_str(), settings.runs);
    // The header widths match the row printf calls below, keeping columns aligned.
    std::printf("%9s %12s %9s %9s %10s %10s  %-13s", "fonts", "input bytes", "seconds", "peak MiB", "time grew", "fonts grew",
                "in proportion");
    if (!settings.before.empty()) std::printf(" %9s %9s %8s", "before", "peak MiB", "ratio");
    std::printf("\n");
    bool failed = false;
    // Zero previous values mark the first size, for which no growth is printed.
    double previousSeconds = 0;
    int previousFonts = 0;
    for (int fonts : settings.fonts) {
        const std::string input = (work / ("in-" + std::to_string(fonts) + ".xps")).string();
        const std::string output = (work / ("out-" + std::to_string(fonts) + ".xps")).string();
        std::string error;
        if (!WriteJob(input, fonts, error)) {
            std::fprintf(stderr, "bench-font-relationships: %s\n", error.c_str());
            failed = true;
            break;
        }
        // Both builds get the same arguments on the same input and output paths, so the before run
        // overwrites this build's output; each program logs to its own file in the work folder.
        auto measure = [&](const std::string& program, const char* log) {
            std::vector<std::string> arguments = {program};
            if (!settings.filter.empty()) arguments.insert(arguments.end(), {"--filter", settings.filter});
            arguments.insert(arguments.end(), {input, output});
            return bench::MeasureProgram(settings.runs, arguments, (work / log).string());
        };
        const bench::Measurement measured = measure(settings.xpspipe, "log.txt");
        // A failure of this build ends the series and makes the exit status 1, while a failure of
        // the before build is only printed in its column.
        if (!measured.ok) {
            std::fprintf(stderr, "bench-font-relationships: %d fonts: %s\n", fonts, measured.failure.c_str());
            failed = true;
            break;
        }
        std::printf("%9d %12ju %9.3f %9.1f", fonts, static_cast<std::uintmax_t>(fs::file_size(input)), measured.seconds,
                    static_cast<double>(measured.peakKiB) / 1024.0);
        if (previousFonts > 0) {
            // The max keeps a zero earlier time from dividing by zero. Example: 20000 fonts at 2.0
            // s, then 40000 at 4.4 s gives time grew 2.2 against fonts grew 2.0; the limit is 2.0
            // × 1.15 = 2.3, so the row says yes.
            const double timeGrew = measured.seconds / std::max(previousSeconds, 1e-6);
            const double fontsGrew = static_cast<double>(fonts) / previousFonts;
            std::printf(" %10.2f %10.2f  %-13s", timeGrew, fontsGrew, timeGrew <= fontsGrew * kProportionSlack ? "yes" : "NO");
        } else {
            std::printf(" %10s %10s  %-13s", "", "", "");
        }
        // Updated only after a successful run, so each comparison is with the size just measured.
        previousSeconds = measured.seconds;
        previousFonts = fonts;
        if (!settings.before.empty()) {
            const bench::Measurement other = measure(settings.before, "before-log.txt");
            if (other.ok) {
                // The ratio is this build's time over the before build's, so a value above 1 means
                // this build was slower on that job.
                std::printf(" %9.3f %9.1f %8.2f", other.seconds, static_cast<double>(other.peakKiB) / 1024.0,
                            measured.seconds / std::max(other.seconds, 1e-6));
            } else {
                std::printf(" %s", other.failure.c_str());
            }
        }
        std::printf("\n");
        // Flushing after each row shows results as they come, since large jobs can take long.
        std::fflush(stdout);
    }
    // The work folder is removed after a failure too, unless --keep was given.
    if (!settings.keep) fs::remove_all(work);
    // A NO in the proportion column does not change the exit status.
    return failed ? 1 : 0;
}
