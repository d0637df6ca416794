// bench-streamoptimizing: what the stream-optimizing filter costs on long jobs. The same synthetic
// jobs go through `xpspipe IN OUT` (passthrough) and `xpspipe --filter streamoptimizing IN OUT`;
// the program prints time and peak memory of both and their ratios, against the targets: the
// filter within 1.3x the passthrough's time and 1.5x its peak memory.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/childprocess.h"
#include "bench/commandline.h"
#include "bench/measurement.h"
#include "bench/workfolder.h"
#include "bench/xpsjobwriter.h"

namespace {

namespace fs = std::filesystem;

constexpr double kTimeLimit = 1.3;
constexpr double kMemoryLimit = 1.5;

constexpr const char* kUsage =
    "Usage: bench-streamoptimizing [options]\n"
    "Generates synthetic XPS jobs and measures `xpspipe --filter streamoptimizing IN OUT` against\n"
    "`xpspipe IN OUT` on the same job.\n"
    "\n"
    "  --pages N           pages per job (default 10k)\n"
    "  --image-every N     in the second job, every Nth page has an image of its own (default 4)\n"
    "  --runs N            runs of each measurement; the median time is reported (default 3)\n"
    "  --xpspipe PATH      the host program (default: xpspipe beside this program)\n"
    "  --workdir DIR       where the jobs are written (default: $TMPDIR or /tmp)\n"
    "  --keep              keep the jobs and outputs\n"
    "  --help              show this text\n"
    "\n"
    "Exit status: 0 when every run succeeded, whether or not the targets are met; 1 when a run\n"
    "failed; 2 for a usage error.\n";

}  // namespace

int main(int argc, char** argv)
{
    bench::CommandLine line(argc, argv);
    int pages = 10000;
    int imageEvery = 4;
    int runs = 3;
    bool keep = false;
    // The default is worked out before parsing; a later --xpspipe replaces it.
    std::string xpspipe = bench::ProgramBeside(argv[0], "xpspipe");
    fs::path workdir = bench::DefaultWorkFolder();
    // Parsing stops at the first failure, so the message reported is the earliest one.
    while (!line.Done() && !line.Failed()) {
        std::string value;
        if (line.Switch("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (line.Switch("--keep")) {
            keep = true;
        } else if (line.Option("--pages", value)) {
            // A thousand of 1000 makes "10k" mean 10000 pages; the upper bound also keeps the int
            // cast in range.
            auto count = bench::ParseCount(value, 1000);
            if (!count || *count < 1 || *count > static_cast<std::uint64_t>(bench::kMaxPages)) line.Fail("--pages is out of range");
            else pages = static_cast<int>(*count);
        } else if (line.Option("--image-every", value)) {
            auto count = bench::ParseCount(value, 1000);
            if (!count || *count < 1 || *count > 1000000) line.Fail("--image-every takes a count from 1");
            else imageEvery = static_cast<int>(*count);
        } else if (line.Option("--runs", value)) {
            auto count = bench::ParseCount(value, 1000);
            if (!count || *count < 1 || *count > 100) line.Fail("--runs takes 1 to 100");
            else runs = static_cast<int>(*count);
        } else if (line.Option("--xpspipe", value)) {
            xpspipe = value;
        } else if (line.Option("--workdir", value)) {
            workdir = value;
        } else {
            // The unknown argument is not consumed; the loop ends because the line has now failed.
            line.Fail("unknown argument " + line.Peek());
        }
    }
    if (line.Failed()) {
        std::fprintf(stderr, "bench-streamoptimizing: %s\n%s", line.Error().c_str(), kUsage);
        return 2;
    }

    // The process id keeps concurrent runs in separate folders; create_directories throws
    // std::filesystem::filesystem_error when it cannot create the folder.
    const fs::path folder = workdir / ("bench-streamoptimizing-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    struct Job {
        const char* name;
        int ownImageEvery;
    };
    // Both jobs have the same page count and shared resources. The first passes 0 for
    // ownImageEvery, and only the second uses the --image-every count.
    const Job jobs[] = {{"shared", 0}, {"image-every", imageEvery}};
    bool failed = false;
    bool met = true;
    std::printf("%-12s %7s  %10s %10s  %10s %10s  %6s %6s\n", "job", "pages", "pass s", "pass MiB", "filter s", "filter MiB",
                "time x", "mem x");
    for (const Job& job : jobs) {
        const std::string input = (folder / (std::string(job.name) + ".xps")).string();
        bench::XpsJobOptions options;
        options.pages = pages;
        options.sharedResources = true;
        options.ownImageEvery = job.ownImageEvery;
        std::string error;
        if (!bench::WriteXpsJob(input, options, error)) {
            std::fprintf(stderr, "bench-streamoptimizing: %s\n", error.c_str());
            return 1;
        }
        // Passthrough and filter write the same output path for a job, one after the other.
        const std::string output = (folder / (std::string(job.name) + "-out.xps")).string();
        // Each measurement runs the command `runs` times with the child's output in a log file;
        // the usage text says the median time is reported.
        const bench::Measurement pass = bench::MeasureProgram(runs, {xpspipe, input, output}, (folder / "pass.log").string());
        const bench::Measurement filter =
            bench::MeasureProgram(runs, {xpspipe, "--filter", "streamoptimizing", input, output}, (folder / "filter.log").string());
        if (!pass.ok || !filter.ok) {
            // When both measurements failed, the passthrough's reason is the one shown.
            std::printf("%-12s FAILED: %s\n", job.name, (pass.ok ? filter.failure : pass.failure).c_str());
            failed = true;
            continue;
        }
        // Example: 2.6 s filtered against 2.0 s passthrough gives 1.30, which is within the limit;
        // 160 MiB against 100 MiB gives 1.60, which is over the 1.5 limit.
        const double time = filter.seconds / pass.seconds;
        const double memory = static_cast<double>(filter.peakKiB) / static_cast<double>(pass.peakKiB);
        // The result accumulates over the jobs, so one job over either limit makes the summary
        // "NOT met".
        met = met && time <= kTimeLimit && memory <= kMemoryLimit;
        std::printf("%-12s %7d  %10.2f %10.1f  %10.2f %10.1f  %6.2f %6.2f\n", job.name, pages, pass.seconds, pass.peakKiB / 1024.0,
                    filter.seconds, filter.peakKiB / 1024.0, time, memory);
    }
    std::printf("targets: time within %.1fx, peak memory within %.1fx of passthrough: %s\n", kTimeLimit, kMemoryLimit,
                failed ? "not measured" : met ? "met" : "NOT met");
    if (!keep) fs::remove_all(folder);
    // Missing the targets does not change the exit status; only a failed run does.
    return failed ? 1 : 0;
}
