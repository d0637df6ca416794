// bench-hostile-markup: whether the cost of hostile markup grows in proportion to it. Each case
// is a one-page job built here at a base size and at four times that size, run through
// `xpspipe --filter NAME`; the program prints the time and the size of the page that the filter
// wrote at both sizes (or the exit code of a job refused), their ratios, and whether each ratio
// stays within about 4x:
//   poster          one element with N attributes, then with N namespace declarations (tiled 2x2);
//   streamoptimizing  one element with N attributes; N nested canvases (the output's indentation);
//   validation      a page ticket with N namespace declarations;
//   none            a job ticket (--ticket) with N attributes on its root, through no filter;
//   poster, streamoptimizing  N elements of as many attributes each as the parser takes, in as many
//                   namespace declarations in scope as it takes (the most work it does linearly);
//                   one element with N attributes on a page in Shift_JIS, after a CDATA section
//                   whose hyphen (81 5D) ends in "]" and a comment's start, which a scan of the
//                   bytes alone took for the section's end;
//   none, poster    N attributes on the job ticket's root, in _rels/.rels or on a page's element,
//                   in UTF-16 declared as UNICODE and big-endian from a byte order mark where
//                   libxml2 hands the rest to that name's converter (byte 92 of what it reads from
//                   memory, 90 of a page read in pieces).
// Markup beyond the parser's limits is refused: what is measured then is the time to refuse it.
#include <zip.h>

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

constexpr double kLinearLimit = 4.5;  // "about 4x": the 4x job against the base job
constexpr int kMostCount = 10000000;   // of every count option

constexpr const char* kUsage =
    "Usage: bench-hostile-markup [options]\n"
    "Runs one-page jobs with hostile markup at a base size and at 4x through xpspipe and reports\n"
    "how time and output grow.\n"
    "\n"
    "  --attributes N    base count of attributes / declarations on one element (default 10k)\n"
    "  --declarations N  base count of namespace declarations on a page ticket (default 10k)\n"
    "  --depth N         base nesting depth of canvases (default 2500)\n"
    "  --elements N      base count of elements with the most attributes (default 1k)\n"
    "  --runs N          runs of each measurement; the median time is reported (default 3)\n"
    "  --only NAME       only the cases of one filter (poster, validation, streamoptimizing, none)\n"
    "  --xpspipe PATH    the host program (default: xpspipe beside this program)\n"
    "  --workdir DIR     where the jobs are written (default: $TMPDIR or /tmp)\n"
    "  --keep            keep the jobs and outputs\n"
    "  --help            show this text\n"
    "\n"
    "Exit status: 0 when every run ended (written or refused), whether or not the growth stays\n"
    "within about 4x; 1 when a run failed (a signal, or no xpspipe); 2 for a usage error.\n";

const std::string kXps = "http://schemas.microsoft.com/xps/2005/06";
const std::string kPageName = "Documents/1/Pages/1.fpage";

std::string Relationships(const std::string& inner)
{
    return R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" + inner + "</Relationships>";
}

std::string Ticket(const std::string& declarations, const std::string& items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" "
           "xmlns:psk=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"" +
           declarations + " version=\"1\">" + items + "</psf:PrintTicket>";
}

std::string PosterTicket()
{
    return Ticket("", "<psf:Feature name=\"psk:PagePoster\"><psf:Option><psf:ScoredProperty name=\"psk:SheetsPerPage\">"
                      "<psf:Value xsi:type=\"xsd:integer\">4</psf:Value></psf:ScoredProperty></psf:Option></psf:Feature>");
}

// " xmlns:nK=\"urn:nK\"" for K in 1..count.
std::string Declarations(int count)
{
    std::string text;
    for (int k = 1; k <= count; ++k) text += " xmlns:n" + std::to_string(k) + "=\"urn:n" + std::to_string(k) + "\"";
    return text;
}

// UTF-16LE with its byte order mark, declared as UNICODE, blanks up to byte `at`, then big-endian's
// byte order mark and `markup` (ASCII) big-endian.
std::string Utf16TurningBigEndian(const std::string& markup, size_t at)
{
    std::string bytes = "\xFF\xFE";
    for (char c : std::string("<?xml version=\"1.0\" encoding=\"UNICODE\"?>")) bytes += std::string{c, '\0'};
    while (bytes.size() + 2 <= at) bytes += std::string(" \0", 2);
    bytes += "\xFE\xFF";
    for (char c : markup) bytes += std::string{'\0', c};
    return bytes;
}

// Markup without its XML declaration.
std::string WithoutDeclaration(const std::string& markup)
{
    return markup.starts_with("<?xml") ? markup.substr(markup.find("?>") + 2) : markup;
}

using bench::Parts;

// A one-document, one-page package with `content` inside the page (after `prolog`, the page's XML
// declaration when it has one) and `pageTicket` when given, then changed by `edit` when given.
bool WritePackage(const std::string& path, const std::string& prolog, const std::string& content, const std::string& pageTicket,
                  const std::function<void(Parts&)>& edit, std::string& error)
{
    Parts parts = {
        {"[Content_Types].xml", bench::ContentTypesXml()},
        {"_rels/.rels", Relationships("<Relationship Id=\"R0\" Type=\"" + kXps +
                                      "/fixedrepresentation\" Target=\"/FixedDocumentSequence.fdseq\"/>")},
        {"FixedDocumentSequence.fdseq",
         "<FixedDocumentSequence xmlns=\"" + kXps + "\"><DocumentReference Source=\"/Documents/1/FixedDocument.fdoc\"/></FixedDocumentSequence>"},
        {"Documents/1/FixedDocument.fdoc", "<FixedDocument xmlns=\"" + kXps + "\"><PageContent Source=\"Pages/1.fpage\"/></FixedDocument>"},
        {kPageName, prolog + "<FixedPage xmlns=\"" + kXps + "\" Width=\"816\" Height=\"1056\" xml:lang=\"en-US\">" + content + "</FixedPage>"},
    };
    if (!pageTicket.empty()) {
        parts.push_back({"Documents/1/Pages/Metadata/Page1_PT.xml", pageTicket});
        parts.push_back({"Documents/1/Pages/_rels/1.fpage.rels",
                         Relationships("<Relationship Id=\"T\" Type=\"" + kXps + "/printticket\" Target=\"Metadata/Page1_PT.xml\"/>")});
    }
    if (edit) edit(parts);
    return bench::WriteZip(path, parts, error);
}

// The bytes of the pages that the output holds, uncompressed; -1 when it cannot be read.
long long PageBytes(const std::string& path)
{
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) return -1;
    long long total = 0;
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t info;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &info) != 0) continue;
        const std::string name = info.name;
        // The poster names its tiles "custom_page_..._N.xaml".
        const bool page = name.ends_with(".fpage") || name.ends_with(".xaml");
        if (page && name.find("_rels/") == std::string::npos) total += static_cast<long long>(info.size);
    }
    zip_close(archive);
    return total;
}

struct Case {
    const char* filter;
    const char* what;
    int baseSize;
    // Content inside the page and the page's ticket for a size.
    std::function<std::pair<std::string, std::string>(int)> job;
    // The job ticket given with --ticket for a size; none when empty.
    std::function<std::string(int)> jobTicket = nullptr;
    std::string pageProlog = "";
    // Changes the package's parts for a size.
    std::function<void(Parts&, int)> edit = nullptr;
};

void Replace(Parts& parts, const std::string& name, const std::function<std::string(const std::string&)>& change)
{
    for (auto& [partName, bytes] : parts)
        if (partName == name) bytes = change(bytes);
}

std::string Attributes(int count)
{
    std::string text;
    for (int k = 1; k <= count; ++k) text += " a" + std::to_string(k) + "=\"1\"";
    return text;
}

// 255 canvases, each declaring a namespace (with the page's own, the most in scope), around n
// paths of 256 attributes (the most on one element), each attribute named with a prefix declared
// by the outermost canvas, which the parser looks up through every declaration in scope.
std::string MostAttributes(int n)
{
    std::string path = "<Path";
    for (int k = 1; k <= 256; ++k) path += " p:a" + std::to_string(k) + "=\"1\"";
    path += "/>";
    std::string content;
    for (int k = 1; k <= 255; ++k) {
        content += "<Canvas xmlns:";
        if (k == 1) {
            content += 'p';
        } else {
            content += 'n';
            content += std::to_string(k);
        }
        content += "=\"urn:x\">";
    }
    for (int k = 0; k < n; ++k) content += path;
    for (int k = 1; k <= 255; ++k) content += "</Canvas>";
    return content;
}

const std::string kShiftJisProlog = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>";

// One element with n attributes after a CDATA section that holds a hyphen in Shift_JIS: its
// second byte is "]", and a comment's start follows the section's seeming end.
std::string AttributesAfterShiftJisSection(int n)
{
    return "<Canvas><![CDATA[\x81\x5D]> <!-- ]]></Canvas><Canvas" + Attributes(n) + "/><!-- -->";
}

struct Settings : bench::JobRunSettings {
    int attributes = 10000;
    int declarations = 10000;
    int depth = 2500;
    int elements = 1000;
    std::string only;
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
        if (bench::JobRunOption(line, settings, kMostCount) || line.CountOption("--attributes", settings.attributes, kMostCount) ||
            line.CountOption("--declarations", settings.declarations, kMostCount) ||
            line.CountOption("--depth", settings.depth, kMostCount) || line.CountOption("--elements", settings.elements, kMostCount) ||
            line.Option("--only", settings.only)) {
        } else {
            line.Fail("unknown argument: " + line.Peek());
        }
    }
    if (line.Failed()) {
        std::fprintf(stderr, "bench-hostile-markup: %s\n%s", line.Error().c_str(), kUsage);
        return 2;
    }
    const std::optional<fs::path> made = bench::StartJobRun("bench-hostile-markup", argv[0], settings, "bench-hostile");
    if (!made) return 1;
    const fs::path& work = *made;

    const Case cases[] = {
        {"poster", "attributes on one element", settings.attributes,
         [](int n) { return std::make_pair("<Canvas" + Attributes(n) + "/>", PosterTicket()); }},
        {"poster", "namespace declarations on one element", settings.attributes,
         [](int n) { return std::make_pair("<Canvas" + Declarations(n) + "/>", PosterTicket()); }},
        {"validation", "namespace declarations on a page ticket", settings.declarations,
         [](int n) { return std::make_pair(std::string("<Canvas/>"), Ticket(Declarations(n), "")); }},
        {"streamoptimizing", "attributes on one element", settings.attributes,
         [](int n) { return std::make_pair("<Canvas" + Attributes(n) + "/>", std::string()); }},
        {"none", "attributes on the job ticket's root", settings.attributes,
         [](int) { return std::make_pair(std::string("<Canvas/>"), std::string()); },
         [](int n) { return Ticket(Attributes(n), ""); }},
        {"poster", "elements of the most attributes", settings.elements, [](int n) { return std::make_pair(MostAttributes(n), PosterTicket()); }},
        {"streamoptimizing", "elements of the most attributes", settings.elements,
         [](int n) { return std::make_pair(MostAttributes(n), std::string()); }},
        {"poster", "attributes after a Shift_JIS CDATA", settings.attributes,
         [](int n) { return std::make_pair(AttributesAfterShiftJisSection(n), PosterTicket()); }, nullptr, kShiftJisProlog},
        {"streamoptimizing", "attributes after a Shift_JIS CDATA", settings.attributes,
         [](int n) { return std::make_pair(AttributesAfterShiftJisSection(n), std::string()); }, nullptr, kShiftJisProlog},
        {"none", "attributes on the job ticket, UNICODE", settings.attributes,
         [](int) { return std::make_pair(std::string("<Canvas/>"), std::string()); },
         [](int n) { return Utf16TurningBigEndian(WithoutDeclaration(Ticket(Attributes(n), "")), 92); }},
        {"none", "attributes in _rels/.rels, UNICODE", settings.attributes,
         [](int) { return std::make_pair(std::string("<Canvas/>"), std::string()); }, nullptr, "",
         [](Parts& parts, int n) {
             Replace(parts, "_rels/.rels", [n](const std::string&) {
                 return Utf16TurningBigEndian(Relationships("<Relationship Id=\"R0\" Type=\"" + kXps +
                                                            "/fixedrepresentation\" Target=\"/FixedDocumentSequence.fdseq\"" +
                                                            Attributes(n) + "/>"),
                                              92);
             });
         }},
        {"poster", "attributes on one element, UNICODE", settings.attributes,
         [](int n) { return std::make_pair("<Canvas" + Attributes(n) + "/>", PosterTicket()); }, nullptr, "",
         [](Parts& parts, int) { Replace(parts, kPageName, [](const std::string& page) { return Utf16TurningBigEndian(page, 90); }); }},
        {"streamoptimizing", "nested canvases", settings.depth,
         [](int n) {
             std::string content;
             for (int k = 0; k < n; ++k) content += "<Canvas>";
             content += "<Path Data=\"M 10,10 L 20,20\" Stroke=\"#FF000000\"/>";
             for (int k = 0; k < n; ++k) content += "</Canvas>";
             return std::make_pair(content, std::string());
         }},
    };

    std::printf("xpspipe: %s\n", settings.xpspipe.c_str());
    std::printf("%-17s %-40s %9s %9s %12s %9s %12s %7s %7s  %s\n", "filter", "case", "size", "seconds", "page bytes", "seconds",
                "page bytes", "time", "output", "within about 4x");
    std::printf("%-17s %-40s %9s %9s %12s %9s %12s %7s %7s\n", "", "", "", "(1x)", "(1x)", "(4x)", "(4x)", "ratio", "ratio");
    std::printf("(page bytes: \"exit N\" where the job was refused)\n");
    bool failed = false;
    for (const Case& c : cases) {
        if (!settings.only.empty() && settings.only != c.filter) continue;
        double seconds[2] = {};
        long long bytes[2] = {};
        int exitCodes[2] = {};
        bool ok = true;
        for (int step = 0; step < 2 && ok; ++step) {
            const int size = c.baseSize * (step == 0 ? 1 : 4);
            const std::string input = (work / ("in-" + std::to_string(size) + ".xps")).string();
            const std::string output = (work / ("out-" + std::to_string(size) + ".xps")).string();
            const auto [content, ticket] = c.job(size);
            std::string error;
            const std::function<void(Parts&)> edit = c.edit ? [&](Parts& parts) { c.edit(parts, size); } : std::function<void(Parts&)>();
            if (!WritePackage(input, c.pageProlog, content, ticket, edit, error)) {
                std::fprintf(stderr, "bench-hostile-markup: %s\n", error.c_str());
                return 1;
            }
            std::vector<std::string> argv = {settings.xpspipe};
            if (std::string(c.filter) != "none") argv.insert(argv.end(), {"--filter", c.filter});
            if (c.jobTicket) {
                const std::string jobTicket = (work / ("ticket-" + std::to_string(size) + ".xml")).string();
                std::FILE* file = std::fopen(jobTicket.c_str(), "wb");
                const std::string text = c.jobTicket(size);
                if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0) {
                    std::fprintf(stderr, "bench-hostile-markup: cannot write %s\n", jobTicket.c_str());
                    return 1;
                }
                argv.insert(argv.end(), {"--ticket", jobTicket});
            }
            argv.insert(argv.end(), {input, output});
            const bench::JobOutcome measured = bench::MeasureJob(settings.runs, argv, output, (work / "log.txt").string());
            if (!measured.ended) {
                std::fprintf(stderr, "bench-hostile-markup: %s, %s at %d: %s\n", c.filter, c.what, size, measured.failure.c_str());
                ok = false;
                break;
            }
            seconds[step] = measured.seconds;
            exitCodes[step] = measured.exitCode;
            bytes[step] = measured.exitCode == 0 ? PageBytes(output) : 0;
        }
        if (!ok) {
            failed = true;
            continue;
        }
        auto shown = [&](int step) { return exitCodes[step] == 0 ? std::to_string(bytes[step]) : "exit " + std::to_string(exitCodes[step]); };
        const double timeRatio = seconds[1] / std::max(seconds[0], 1e-6);
        const double outputRatio = static_cast<double>(bytes[1]) / static_cast<double>(std::max(bytes[0], 1LL));
        std::printf("%-17s %-40s %9d %9.3f %12s %9.3f %12s %7.2f %7.2f  %s\n", c.filter, c.what, c.baseSize, seconds[0], shown(0).c_str(),
                    seconds[1], shown(1).c_str(), timeRatio, outputRatio, timeRatio <= kLinearLimit && outputRatio <= kLinearLimit ? "yes" : "NO");
        std::fflush(stdout);
    }
    if (!settings.keep) fs::remove_all(work);
    return failed ? 1 : 0;
}
