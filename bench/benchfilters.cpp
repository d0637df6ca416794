// bench-filters: what each print filter, and the chain of all four, costs on long jobs against
// the physical floor of the job: one thread inflating every entry of the larger of input and
// output and deflating it again at the same level, with CRC and write (bench/recompressfloor.h).
// Synthetic jobs with a job print ticket and page tickets (resources shared, an image of its own
// on every page, a remote resource dictionary on every page) go through `xpspipe IN OUT` and
// through every stage; the program prints wall time, per-page time, ratios and peak memory, and
// checks the targets:
// - passthrough at or below 1.0x the floor;
// - a stage within 1.3x the floor of the larger of its input and its output;
// - the chain of four within 1.5x the floor of the poster's output (of the larger of its input
//   and output when the poster is not measured alone);
// - a stage within 1.5x passthrough's peak memory on that package (a reverse: 2x);
// - per-page time flat: the largest job within 1.2x the smallest job's per-page time.
// It then prints passthrough's peak memory per page for a row of job lengths.
// With --before, a second host (another build) runs every measurement too, in the same run.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/childprocess.h"
#include "bench/commandline.h"
#include "bench/measurement.h"
#include "bench/recompressfloor.h"
#include "bench/workfolder.h"
#include "bench/xpsjobwriter.h"

namespace {

namespace fs = std::filesystem;

// Checked once for each host, job and stage key of perPage, and only when at least two page counts
// were run: the largest count's seconds per page over the smallest's. For example, 0.30 ms per
// page at 1k pages and 0.33 ms at 30k gives 1.10, which is met.
constexpr double kFlatLimit = 1.2;
// Passthrough's wall time over the floor of the larger of its input and its output. At 1.0,
// passthrough may take no longer than the floor.
constexpr double kPassthroughLimit = 1.0;
// A single stage's wall time over its floor. The stage named "chain" is held to kChainLimit
// instead.
constexpr double kTimeLimit = 1.3;
constexpr double kChainLimit = 1.5;
// A stage's peak over passthrough's peak on the larger package. Only the stage named "reverse" is
// held to kReverseMemoryLimit.
constexpr double kMemoryLimit = 1.5;
constexpr double kReverseMemoryLimit = 2.0;

// Printed to stdout for --help, and to stderr after a usage error before exit status 2.
constexpr const char* kUsage =
    "Usage: bench-filters [options]\n"
    "Generates synthetic XPS jobs (job and page print tickets) and measures `xpspipe IN OUT`, every\n"
    "filter alone and the chain of all four against the job's floor: one thread inflating every\n"
    "entry of the larger of input and output and deflating it again, with CRC and write. Peak\n"
    "memory is compared with `xpspipe IN OUT` on the same package.\n"
    "\n"
    "  --pages LIST        page counts, comma-separated (default 1k,10k,30k)\n"
    "  --jobs LIST         of shared, unique, dictionaries (default all three)\n"
    "  --stages LIST       of validation, reverse, poster2, poster4, streamoptimizing, chain\n"
    "                      (default all)\n"
    "  --large-stages LIST the stages run at the largest page count (default: --stages)\n"
    "  --peak-pages LIST   page counts at which passthrough's peak memory per page is shown\n"
    "                      (default 100,1k,10k,30k; none: not shown)\n"
    "  --runs N            runs of each measurement; the median time is reported (default 3)\n"
    "  --xpspipe PATH      the host program (default: xpspipe beside this program)\n"
    "  --before PATH       another host (an earlier build) measured the same way, for comparison\n"
    "  --workdir DIR       where the jobs are written (default: $TMPDIR or /tmp)\n"
    "  --keep              keep the jobs and outputs\n"
    "  --help              show this text\n"
    "\n"
    "Exit status: 0 when every run succeeded, whether or not the targets are met; 1 when a run\n"
    "failed; 2 for a usage error.\n";

// A named run of the host: each filter becomes a "--filter NAME" pair, in this order, and
// ticketItems are spliced into the job ticket after the duplex feature.
struct Stage {
    std::string name;
    std::vector<std::string> filters;
    std::string ticketItems;  // the job ticket's features
};

// Builds a print-schema feature with one named option. The names go in as given, without escaping,
// so they must already be valid XML text.
std::string Feature(const std::string& feature, const std::string& option)
{
    return "<psf:Feature name=\"" + feature + "\"><psf:Option name=\"" + option + "\"/></psf:Feature>";
}

// The sheets count goes into an integer scored property. Of the stages, "poster2" asks for 4
// sheets per page and "poster4" for 16.
std::string Poster(int sheets)
{
    return "<psf:Feature name=\"psk:PagePoster\"><psf:Option><psf:ScoredProperty name=\"psk:SheetsPerPage\">"
           "<psf:Value xsi:type=\"xsd:integer\">" +
           std::to_string(sheets) + "</psf:Value></psf:ScoredProperty></psf:Option></psf:Feature>";
}

// Every ticket starts with the one-sided duplex feature. So stages with no items of their own,
// validation and streamoptimizing, still get a ticket with one feature.
std::string JobTicket(const std::string& items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" "
           "xmlns:psk=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "version=\"1\">" +
           Feature("psk:JobDuplexAllDocumentsContiguously", "psk:OneSided") + items + "</psf:PrintTicket>\n";
}

// Built once, on the first call. main keeps pointers to its elements for the whole run, which
// holds because the vector is never changed after it is built.
const std::vector<Stage>& AllStages()
{
    static const std::vector<Stage> stages = {
        {"validation", {"validation"}, ""},
        {"reverse", {"pageorder"}, Feature("psk:JobPageOrder", "psk:Reverse")},
        {"poster2", {"poster"}, Poster(4)},
        {"poster4", {"poster"}, Poster(16)},
        {"streamoptimizing", {"streamoptimizing"}, ""},
        {"chain", {"validation", "pageorder", "poster", "streamoptimizing"},
         Feature("psk:JobPageOrder", "psk:Reverse") + Poster(4)},
    };
    return stages;
}

// Drops empty items, so "1k,,10k," gives {"1k", "10k"}. An empty text gives an empty list, which
// for --jobs or --stages means nothing is run.
std::vector<std::string> SplitList(const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream stream(text);
    for (std::string item; std::getline(stream, item, ',');) {
        if (!item.empty()) items.push_back(item);
    }
    return items;
}

// The label starts every key of perPage and passPeaks and heads each row. xpspipe is the program
// that is run as the first argument.
struct Host {
    std::string label;
    std::string xpspipe;
};

// One stage of one job under one host.
struct Result {
    bench::Measurement stage;
    bench::Measurement reference;  // passthrough of the larger of input and output
    bench::Measurement floor;      // of the larger of input and output
    // True only when the stage's output is strictly larger than its input. Rows print "o" for it.
    bool outputLarger = false;
    // Size of the stage's output, read right after the run.
    std::uintmax_t outputBytes = 0;
};

// Holds the work folder and the run count. Every host run and every floor writes fixed file names
// in that one folder, so measurements must run one after another.
class Bench {
public:
    Bench(fs::path folder, int runs) : folder_(std::move(folder)), runs_(runs) {}

    // Puts the host's program in front of the arguments. Every run of every host logs to the same
    // run.log in the work folder.
    bench::Measurement Run(const Host& host, const std::vector<std::string>& argv)
    {
        std::vector<std::string> full = {host.xpspipe};
        full.insert(full.end(), argv.begin(), argv.end());
        return bench::MeasureProgram(runs_, full, (folder_ / "run.log").string());
    }

    // The floor of `package`, timed in a child of its own as the hosts are.
    bench::Measurement Floor(const std::string& package)
    {
        // A fixed name, removed once the runs are done. A missing file is ignored.
        const std::string output = (folder_ / "floor-out.zip").string();
        // Each of the runs forks a child whose exit status comes from the lambda. A failing
        // recompression prints its reason and exits 1.
        bench::Measurement floor = bench::Measure(runs_, [&] {
            return bench::RunForked([&] {
                std::string error;
                if (bench::RecompressAtFloor(package, output, error)) return 0;
                std::fprintf(stderr, "bench-filters: floor: %s\n", error.c_str());
                return 1;
            });
        });
        std::error_code ignored;
        fs::remove(output, ignored);
        return floor;
    }

    // Written the first time a stage needs it, then reused for every later job, page count and
    // host. The folder's name carries the process id, so each run of the bench starts without
    // tickets.
    std::string TicketFile(const Stage& stage)
    {
        const fs::path path = folder_ / (stage.name + "-ticket.xml");
        if (!fs::exists(path)) std::ofstream(path) << JobTicket(stage.ticketItems);
        return path.string();
    }

    // `keep`: the stage's output stays (for another stage to compare with) as this name.
    Result Measure(const Host& host, const Stage& stage, const std::string& input, const bench::Measurement& pass,
                   const bench::Measurement& inputFloor, const std::string& keep = "")
    {
        Result result;
        const std::string output = (folder_ / (stage.name + "-out.xps")).string();
        std::vector<std::string> argv;
        // Filters are passed in the stage's order, so the chain runs validation, pageorder,
        // poster, then streamoptimizing.
        for (const std::string& filter : stage.filters) argv.insert(argv.end(), {"--filter", filter});
        // Input and output come last, in the same places as in passthrough's argument list {input,
        // output}.
        argv.insert(argv.end(), {"--ticket", TicketFile(stage), input, output});
        result.stage = Run(host, argv);
        result.reference = pass;
        result.floor = inputFloor;
        std::error_code error;
        result.outputBytes = fs::file_size(output, error);
        // Sizes are compared only after a successful run. When the output is larger, the
        // yardsticks are measured again on that output with the same host.
        if (result.stage.ok && result.outputBytes > fs::file_size(input, error)) {
            // The output is the larger package: passthrough and the floor of that package are the
            // yardsticks.
            const std::string copy = (folder_ / (stage.name + "-pass.xps")).string();
            // Passthrough of the output into a scratch copy. It gives the memory yardstick on the
            // larger package and is deleted right after.
            result.reference = Run(host, {output, copy});
            result.floor = Floor(output);
            result.outputLarger = true;
            fs::remove(copy, error);
        }
        // The output survives only when a keep name was given and the stage succeeded. It is
        // renamed there, which is how main keeps poster2's output for the chain's floor.
        if (keep.empty() || !result.stage.ok) fs::remove(output, error);
        else fs::rename(output, keep, error);
        return result;
    }

private:
    fs::path folder_;
    int runs_;
};

// Prints each check as "met" or "NOT". met becomes false at the first miss and stays false.
struct Targets {
    bool met = true;
    void Check(bool ok, const std::string& what)
    {
        std::printf("  %-6s %s\n", ok ? "met" : "NOT", what.c_str());
        met = met && ok;
    }
};

// Takes exactly two doubles. Text past 199 characters is cut off by snprintf.
std::string Format(const char* format, double a, double b)
{
    char text[200];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    bench::CommandLine line(argc, argv);
    std::vector<int> pageCounts = {1000, 10000, 30000};
    std::vector<int> peakPageCounts = {100, 1000, 10000, 30000};
    std::vector<std::string> jobNames = {"shared", "unique", "dictionaries"};
    std::vector<std::string> stageNames, largeStageNames;
    for (const Stage& stage : AllStages()) stageNames.push_back(stage.name);
    bool largeGiven = false;
    int runs = 3;
    bool keep = false;
    // The default host is labelled "after". --before inserts at the front, so the earlier build
    // runs first for each job, and --xpspipe always changes the last host, which is still "after".
    std::vector<Host> hosts = {{"after", bench::ProgramBeside(argv[0], "xpspipe")}};
    fs::path workdir = bench::DefaultWorkFolder();
    // Replaces the list, then sorts it and removes duplicates, so front() is the smallest count
    // and back() the largest. An out-of-range item fails the line, but the valid ones are still
    // kept.
    auto pageList = [&](const std::string& option, const std::string& value, std::vector<int>& counts) {
        counts.clear();
        for (const std::string& item : SplitList(value)) {
            auto count = bench::ParseCount(item, 1000);
            if (!count || *count < 1 || *count > static_cast<std::uint64_t>(bench::kMaxPages)) line.Fail(option + " is out of range");
            else counts.push_back(static_cast<int>(*count));
        }
        std::sort(counts.begin(), counts.end());
        counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    };
    while (!line.Done() && !line.Failed()) {
        std::string value;
        if (line.Switch("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (line.Switch("--keep")) {
            keep = true;
        } else if (line.Option("--pages", value)) {
            pageList("--pages", value, pageCounts);
            // At least one count is needed: smallest and largest are read from the front and back
            // of this list.
            if (pageCounts.empty()) line.Fail("--pages names no count");
        } else if (line.Option("--peak-pages", value)) {
            // "none" empties the list, which skips the whole peak-memory table.
            if (value == "none") peakPageCounts.clear();
            else pageList("--peak-pages", value, peakPageCounts);
        } else if (line.Option("--jobs", value)) {
            jobNames = SplitList(value);
        } else if (line.Option("--stages", value)) {
            stageNames = SplitList(value);
        } else if (line.Option("--large-stages", value)) {
            largeStageNames = SplitList(value);
            largeGiven = true;
        } else if (line.Option("--runs", value)) {
            auto count = bench::ParseCount(value, 1000);
            if (!count || *count < 1 || *count > 100) line.Fail("--runs takes 1 to 100");
            else runs = static_cast<int>(*count);
        } else if (line.Option("--xpspipe", value)) {
            hosts.back().xpspipe = value;
        } else if (line.Option("--before", value)) {
            hosts.insert(hosts.begin(), Host{"before", value});
        } else if (line.Option("--workdir", value)) {
            workdir = value;
        } else {
            line.Fail("unknown argument " + line.Peek());
        }
    }
    // --large-stages names are not checked against AllStages. They only decide which stages still
    // run at the largest count.
    if (!largeGiven) largeStageNames = stageNames;
    std::vector<const Stage*> stages;
    // Resolves names to stage pointers in the order given. An unknown name fails the line, and a
    // name given twice runs twice.
    for (const std::string& name : stageNames) {
        auto found = std::find_if(AllStages().begin(), AllStages().end(), [&](const Stage& s) { return s.name == name; });
        if (found == AllStages().end()) line.Fail("no stage " + name);
        else stages.push_back(&*found);
    }
    for (const std::string& name : jobNames) {
        if (name != "shared" && name != "unique" && name != "dictionaries") line.Fail("no job " + name);
    }
    if (line.Failed()) {
        std::fprintf(stderr, "bench-filters: %s\n%s", line.Error().c_str(), kUsage);
        return 2;
    }
    // Both come from the sorted, non-empty pageCounts. When only one count is given, they are
    // equal.
    const int smallest = pageCounts.front(), largest = pageCounts.back();

    // The process id keeps benches that run at the same time out of each other's files.
    const fs::path folder = workdir / ("bench-filters-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    Bench bench(folder, runs);
    bool failed = false;
    Targets targets;
    // Per host, job, stage: seconds per page at each page count.
    std::map<std::string, std::map<int, double>> perPage;
    // Per host and job: passthrough's peak at each page count.
    std::map<std::string, std::map<int, long>> passPeaks;

    // Writes the job `jobName` of `pages` pages at `input`; false when it could not be written.
    auto writeJob = [&](const std::string& jobName, int pages, const std::string& input) {
        bench::XpsJobOptions options;
        options.pages = pages;
        options.printTickets = true;
        options.sharedResources = true;
        // The "shared" job gets 0 here and the other two jobs get 1. Only "dictionaries" also gets
        // remote dictionaries.
        options.ownImageEvery = jobName == "shared" ? 0 : 1;
        options.remoteDictionaries = jobName == "dictionaries";
        // In a child of its own: a host's peak as wait4 reports it starts from this process's
        // size at fork, which writing a long job in here would raise for every later run.
        const bench::ChildRun written = bench::RunForked([&] {
            std::string error;
            if (bench::WriteXpsJob(input, options, error)) return 0;
            std::fprintf(stderr, "bench-filters: %s\n", error.c_str());
            return 1;
        });
        // A child that never started prints its failure text. Succeeded() alone decides the
        // result.
        if (!written.started) std::fprintf(stderr, "bench-filters: %s\n", written.failure.c_str());
        return written.Succeeded();
    };

    std::printf("Time x is wall time against the floor of the larger of input and output (\"o\": the output;\n"
                "\"p\": the chain against the poster's output), mem x peak memory against passthrough of the\n"
                "larger of input and output.\n");
    std::printf("%-7s %-13s %6s %-17s %9s %8s %9s %8s %7s %6s\n", "host", "job", "pages", "stage", "s", "ms/page", "MiB",
                "floor s", "time x", "mem x");
    for (const std::string& jobName : jobNames) {
        for (int pages : pageCounts) {
            const std::string input = (folder / (jobName + "-" + std::to_string(pages) + ".xps")).string();
            // A job that cannot be written ends the whole bench at once with status 1.
            if (!writeJob(jobName, pages, input)) return 1;
            // Measured once for each job and page count, and shared by every host, since the floor
            // does not depend on the host.
            const bench::Measurement inputFloor = bench.Floor(input);
            if (!inputFloor.ok) {
                std::printf("%-7s %-13s %6d floor FAILED: %s\n", "", jobName.c_str(), pages, inputFloor.failure.c_str());
                failed = true;
                continue;
            }
            std::printf("%-7s %-13s %6d %-17s %9.2f %8.3f %9.1f\n", "", jobName.c_str(), pages, "floor", inputFloor.seconds,
                        inputFloor.seconds * 1000 / pages, inputFloor.peakKiB / 1024.0);
            for (const Host& host : hosts) {
                const std::string what = host.label + " " + jobName + " " + std::to_string(pages);
                const std::string passOut = (folder / "pass-out.xps").string();
                const bench::Measurement pass = bench.Run(host, {input, passOut});
                std::error_code ignored;
                // The same rule as the stages' outputLarger: only a strictly larger output makes
                // the floor be measured again on the output.
                const bool passLarger = pass.ok && fs::file_size(passOut, ignored) > fs::file_size(input, ignored);
                const bench::Measurement passFloor = passLarger ? bench.Floor(passOut) : inputFloor;
                fs::remove(passOut, ignored);
                // Passthrough's own failure text is shown first. The output floor's text is shown
                // only when passthrough itself succeeded.
                if (!pass.ok || !passFloor.ok) {
                    std::printf("%-7s %-13s %6d passthrough FAILED: %s\n", host.label.c_str(), jobName.c_str(), pages,
                                (pass.ok ? passFloor : pass).failure.c_str());
                    failed = true;
                    continue;
                }
                // For example, 12 s of passthrough against a 10 s floor gives 1.20, which misses
                // the limit of 1.0.
                const double passTime = pass.seconds / passFloor.seconds;
                std::printf("%-7s %-13s %6d %-17s %9.2f %8.3f %9.1f %8.2f%s %6.2f\n", host.label.c_str(), jobName.c_str(), pages,
                            "passthrough", pass.seconds, pass.seconds * 1000 / pages, pass.peakKiB / 1024.0, passFloor.seconds,
                            passLarger ? "o" : " ", passTime);
                targets.Check(passTime <= kPassthroughLimit,
                              what + " passthrough" + Format(": time %.2fx the floor (limit %.1fx)", passTime, kPassthroughLimit));
                perPage[host.label + " " + jobName + " passthrough"][pages] = pass.seconds / pages;
                // Recording this peak spares the peak table below from running this length again.
                passPeaks[host.label + " " + jobName][pages] = pass.peakKiB;
                // The poster's output, once measured, for the chain's floor.
                const std::string posterOutput = (folder / "poster-out.xps").string();
                // Stays empty until poster2 runs for this host, job and page count. The chain gets
                // the poster's floor only when poster2 comes before it in --stages.
                std::optional<bench::Measurement> posterFloor;
                for (const Stage* stage : stages) {
                    // At the largest count, stages missing from --large-stages are skipped. The
                    // largest != smallest test keeps every stage when only one count is run.
                    if (pages == largest && pages != smallest &&
                        std::find(largeStageNames.begin(), largeStageNames.end(), stage->name) == largeStageNames.end()) {
                        continue;
                    }
                    const bool chain = stage->name == "chain";
                    // Only poster2 keeps its output, at posterOutput. Every other stage's output
                    // is deleted inside Measure.
                    Result result = bench.Measure(host, *stage, input, pass, inputFloor, stage->name == "poster2" ? posterOutput : "");
                    if (!result.stage.ok) {
                        std::printf("%-7s %-13s %6d %-17s FAILED: %s\n", host.label.c_str(), jobName.c_str(), pages, stage->name.c_str(),
                                    result.stage.failure.c_str());
                        failed = true;
                        continue;
                    }
                    const char* mark = result.outputLarger ? "o" : " ";
                    if (stage->name == "poster2") {
                        // When poster2's output was the larger package, Measure has already
                        // measured its floor. Otherwise the kept output is measured now.
                        posterFloor = result.outputLarger ? result.floor : bench.Floor(posterOutput);
                        fs::remove(posterOutput, ignored);
                    }
                    // A failed poster floor leaves the chain against its own floor and its own
                    // mark.
                    if (chain && posterFloor && posterFloor->ok) {
                        // The poster's output is the chain's largest work, though not its largest
                        // file: stream-optimizing stores images, which makes its output larger
                        // and its floor lower.
                        result.floor = *posterFloor;
                        mark = "p";
                    }
                    // Recorded even when no yardstick could be measured, so the stage's flatness
                    // is still checked.
                    perPage[host.label + " " + jobName + " " + stage->name][pages] = result.stage.seconds / pages;
                    if (!result.reference.ok || !result.floor.ok) {
                        // The output could not be read back (a failed passthrough): the stage is
                        // shown alone.
                        std::printf("%-7s %-13s %6d %-17s %9.2f %8.3f %9.1f  no passthrough or floor of the output: %s\n",
                                    host.label.c_str(), jobName.c_str(), pages, stage->name.c_str(), result.stage.seconds,
                                    result.stage.seconds * 1000 / pages, result.stage.peakKiB / 1024.0,
                                    (result.reference.ok ? result.floor : result.reference).failure.c_str());
                        continue;
                    }
                    const double time = result.stage.seconds / result.floor.seconds;
                    // For example, 300 MiB against passthrough's 200 MiB gives 1.50. That meets
                    // the 1.5 limit, and reverse would be allowed up to 2.0.
                    const double memory = static_cast<double>(result.stage.peakKiB) / static_cast<double>(result.reference.peakKiB);
                    std::printf("%-7s %-13s %6d %-17s %9.2f %8.3f %9.1f %8.2f%s %6.2f %6.2f\n", host.label.c_str(), jobName.c_str(),
                                pages, stage->name.c_str(), result.stage.seconds, result.stage.seconds * 1000 / pages,
                                result.stage.peakKiB / 1024.0, result.floor.seconds, mark, time, memory);
                    const double timeLimit = chain ? kChainLimit : kTimeLimit;
                    targets.Check(time <= timeLimit, what + " " + stage->name + Format(": time %.2fx the floor (limit %.1fx)", time, timeLimit));
                    const double memoryLimit = stage->name == "reverse" ? kReverseMemoryLimit : kMemoryLimit;
                    targets.Check(memory <= memoryLimit,
                                  what + " " + stage->name + Format(": peak memory %.2fx passthrough (limit %.1fx)", memory, memoryLimit));
                }
                // Also runs when poster2 was not measured. The error is ignored when the file is
                // already gone.
                fs::remove(posterOutput, ignored);
            }
            std::error_code ignored;
            // Only the job's input is kept with --keep.
            if (!keep) fs::remove(input, ignored);
        }
    }
    if (largest != smallest) {
        std::printf("per-page time, %d pages against %d pages:\n", largest, smallest);
        for (const auto& [what, byPages] : perPage) {
            // A key with no entry at either count is skipped: a stage left out at the largest
            // count, or one that failed.
            auto small = byPages.find(smallest), large = byPages.find(largest);
            if (small == byPages.end() || large == byPages.end()) continue;
            // For example, 0.40 ms per page at 30k pages against 0.30 ms at 1k gives 1.33, which
            // is NOT met.
            const double ratio = large->second / small->second;
            targets.Check(ratio <= kFlatLimit, what + Format(": %.2fx (limit %.1fx)", ratio, kFlatLimit));
        }
    }

    if (!peakPageCounts.empty()) {
        // Lengths not measured above are measured now, passthrough alone.
        std::printf("passthrough's peak memory per page (\"since\": what each page past the shorter job adds):\n");
        std::printf("%-7s %-13s %6s %9s %9s %9s\n", "host", "job", "pages", "peak MiB", "KiB/page", "since");
        for (const std::string& jobName : jobNames) {
            for (int pages : peakPageCounts) {
                // A new job is written only for lengths where some host has no recorded peak. Then
                // passthrough alone runs for every host.
                const bool measured = std::all_of(hosts.begin(), hosts.end(), [&](const Host& host) {
                    return passPeaks[host.label + " " + jobName].count(pages) > 0;
                });
                if (measured) continue;
                const std::string input = (folder / (jobName + "-" + std::to_string(pages) + "-peak.xps")).string();
                if (!writeJob(jobName, pages, input)) return 1;
                for (const Host& host : hosts) {
                    const std::string passOut = (folder / "pass-out.xps").string();
                    const bench::Measurement pass = bench.Run(host, {input, passOut});
                    std::error_code ignored;
                    fs::remove(passOut, ignored);
                    // A failed run leaves no peak for that length and marks the bench as failed.
                    if (pass.ok) passPeaks[host.label + " " + jobName][pages] = pass.peakKiB;
                    else failed = true;
                }
                std::error_code ignored;
                fs::remove(input, ignored);
            }
            for (const Host& host : hosts) {
                const std::map<int, long>& peaks = passPeaks[host.label + " " + jobName];
                // Points at the map entry of the last printed length. Map entries do not move, so
                // the pointer stays valid while the loop goes on.
                const std::pair<const int, long>* previous = nullptr;
                for (const auto& entry : peaks) {
                    // The map also holds page counts from the timed runs. Only lengths listed in
                    // --peak-pages are printed.
                    if (std::find(peakPageCounts.begin(), peakPageCounts.end(), entry.first) == peakPageCounts.end()) continue;
                    std::printf("%-7s %-13s %6d %9.1f %9.2f", host.label.c_str(), jobName.c_str(), entry.first, entry.second / 1024.0,
                                static_cast<double>(entry.second) / entry.first);
                    // For example, 51200 KiB at 100 pages and 60416 KiB at 1000 pages give (60416
                    // − 51200) / 900 = 10.24 KiB for each added page.
                    if (previous) {
                        std::printf(" %9.2f", static_cast<double>(entry.second - previous->second) / (entry.first - previous->first));
                    }
                    std::printf("\n");
                    previous = &entry;
                }
            }
        }
    }
    // A failed measurement outranks the targets in the summary, since their checks are incomplete.
    std::printf("targets: %s\n", failed ? "not all measured" : targets.met ? "all met" : "NOT all met");
    if (!keep) fs::remove_all(folder);
    // Missed targets do not change the exit status; only failed runs do.
    return failed ? 1 : 0;
}
