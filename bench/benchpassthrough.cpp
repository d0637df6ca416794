// bench-passthrough: how much the pipeline host costs over the unavoidable work of rewriting a
// package. Synthetic jobs of several lengths go through `xpspipe IN OUT` with no filters, and
// through a baseline that only inflates and deflates every ZIP entry again; the program prints
// both, their ratio, the host's peak memory, and whether the targets are met.
#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench/allocatortuning.h"
#include "bench/childprocess.h"
#include "bench/commandline.h"
#include "bench/measurement.h"
#include "bench/rezip.h"
#include "bench/workfolder.h"
#include "bench/xpsjobwriter.h"

namespace {

namespace fs = std::filesystem;

// Compared with each job's host median over its baseline median in PrintTargets; for example 3.0 s
// against 2.5 s gives 1.2, which meets it.
constexpr double kTimeLimit = 1.5;    // host time over baseline time
// Checked once per sharing mode, and only when host runs succeeded at two different page counts;
// for example 50 MiB at 10000 pages against 40 MiB at 100 pages gives 1.25, which meets it.
constexpr double kMemoryLimit = 1.5;  // peak memory of the longest job over the shortest

constexpr const char* kUsage =
    "Usage: bench-passthrough [options]\n"
    "Generates synthetic XPS jobs and measures `xpspipe IN OUT` (no filters) against a baseline\n"
    "that only inflates and deflates every entry of the package again.\n"
    "\n"
    "  --quick             jobs of 100 and 1000 pages only\n"
    "  --pages LIST        page counts, comma-separated (default 100,1000,10000)\n"
    "  --shared            only jobs whose pages share one image and one font\n"
    "  --unique            only jobs whose pages each have their own (default: both kinds)\n"
    "  --markup-bytes B    page markup size (default 8k)\n"
    "  --image-bytes B     image size (default 16k)\n"
    "  --tickets           jobs with job, document and page print tickets\n"
    "  --runs N            runs of each measurement; the median time is reported (default 3)\n"
    "  --level L           deflate level of the baseline and the jobs, 1-9 (default: zlib's default,\n"
    "                      as the host's writer uses)\n"
    "  --plain-malloc      run the baseline with the allocator's default thresholds (by default it\n"
    "                      keeps freed memory, which spares libzip a page fault storm per entry)\n"
    "  --xpspipe PATH      the host program (default: xpspipe beside this program)\n"
    "  --workdir DIR       where the jobs are written (default: $TMPDIR or /tmp)\n"
    "  --keep              keep the jobs, outputs and logs\n"
    "  --help              show this text\n"
    "\n"
    "Exit status: 0 when every run succeeded, whether or not the targets are met; 1 when a run\n"
    "failed; 2 for a usage error.\n";

// Filled by ParseSettings. `job` is copied for each job in RunJob, which overwrites its page count
// and sharing there. An empty `xpspipe` or `workParent` is replaced in main by the program beside
// this one or by the default work folder.
struct Settings {
    // Kept sorted and free of duplicates when it comes from --pages, so jobs run from the shortest
    // to the longest.
    std::vector<int> pageCounts = {100, 1000, 10000};
    // Both modes run, shared first, unless --shared or --unique picks one; when both are given,
    // the last one wins.
    std::vector<bool> sharedModes = {true, false};
    bench::XpsJobOptions job;
    int runs = 3;
    std::string xpspipe;
    std::string workParent;
    bool keep = false;
    bool plainAllocator = false;
};

using bench::Measurement;

// One row per sharing mode and page count. main keeps a row whenever its package was generated,
// even if a later run failed, so the table can show dashes for that run.
struct JobResult {
    bool shared = true;
    int pages = 0;
    std::uint64_t inputBytes = 0;
    std::uint64_t hostOutputBytes = 0;
    // Set only after the forked generation succeeds; it is what main uses to decide whether to
    // keep the row.
    bool generated = false;
    Measurement host;
    Measurement baseline;
};

// Uses 2^20 bytes, the same unit that the printed note gives for every MiB column.
double MiB(double bytes)
{
    return bytes / (1024.0 * 1024.0);
}

std::string ModeName(bool shared)
{
    return shared ? "shared" : "unique";
}

// readlink does not add a terminator, so the string is built from the returned length, and one
// byte of the buffer is held back. If the link cannot be read, "." is returned, and xpspipe is
// then looked for relative to the current directory.
std::string ThisProgramFolder()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return ".";
    }
    return fs::path(std::string(path, static_cast<std::size_t>(n))).parent_path().string();
}

// Splits at commas and parses each field with 1000 as the multiplier of a thousand. Because the
// loop also runs when start equals the length, the field after a trailing comma is parsed as well.
// For example, "100,1000": the first field is "100" and start becomes 4; find then returns npos,
// which is clamped to 8, giving "1000"; start becomes 9 and the loop ends. Any field outside 1 to
// kMaxPages rejects the whole list.
std::optional<std::vector<int>> ParsePageList(const std::string& text)
{
    std::vector<int> counts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const auto count = bench::ParseCount(text.substr(start, comma - start), 1000);
        if (!count || *count < 1 || *count > static_cast<std::uint64_t>(bench::kMaxPages)) {
            return std::nullopt;
        }
        counts.push_back(static_cast<int>(*count));
        start = comma + 1;
    }
    // Sorting and removing duplicates means "1000,100,1000" yields 100 and 1000, each run once.
    std::sort(counts.begin(), counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    return counts;
}

// Exit code of the parse: -1 to go on.
int ParseSettings(int argc, char** argv, Settings& settings)
{
    bench::CommandLine line(argc, argv);
    std::string value;
    std::optional<bool> onlyShared;
    // Reads `value`, which holds the value of the option just matched. Bounds are inclusive. The
    // cast goes through decltype, so the same lambda can fill size_t byte counts and int fields.
    // On a bad value it records the failure and leaves the target as it was.
    const auto number = [&](const std::string& name, std::uint64_t thousand, std::uint64_t low, std::uint64_t high,
                            auto& target) {
        const auto parsed = bench::ParseCount(value, thousand);
        if (!parsed || *parsed < low || *parsed > high) {
            line.Fail("bad value for " + name + ": '" + value + "'");
            return;
        }
        target = static_cast<std::remove_reference_t<decltype(target)>>(*parsed);
    };
    // Parsing stops at the first failure, so only the first error is reported.
    while (!line.Done() && !line.Failed()) {
        if (line.Switch("--help") || line.Switch("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (line.Switch("--quick")) {
            // Replaces the page list outright; if --pages comes later, it replaces this in turn.
            settings.pageCounts = {100, 1000};
        } else if (line.Switch("--shared")) {
            onlyShared = true;
        } else if (line.Switch("--unique")) {
            onlyShared = false;
        } else if (line.Switch("--tickets")) {
            settings.job.printTickets = true;
        } else if (line.Switch("--plain-malloc")) {
            settings.plainAllocator = true;
        } else if (line.Switch("--keep")) {
            settings.keep = true;
        } else if (line.Option("--pages", value)) {
            const auto counts = ParsePageList(value);
            if (!counts) {
                line.Fail("bad page list '" + value + "'");
            } else {
                settings.pageCounts = *counts;
            }
        } else if (line.Option("--markup-bytes", value)) {
            // Byte sizes use 1024 as the multiplier of a thousand, while counts use 1000; zero is
            // accepted.
            number("--markup-bytes", 1024, 0, bench::kMaxPartBytes, settings.job.markupBytes);
        } else if (line.Option("--image-bytes", value)) {
            number("--image-bytes", 1024, 0, bench::kMaxPartBytes, settings.job.imageBytes);
        } else if (line.Option("--runs", value)) {
            number("--runs", 1000, 1, 100, settings.runs);
        } else if (line.Option("--level", value)) {
            number("--level", 1000, 0, 9, settings.job.compressionLevel);
        } else if (line.Option("--xpspipe", value)) {
            settings.xpspipe = value;
        } else if (line.Option("--workdir", value)) {
            settings.workParent = value;
        } else if (!line.Failed()) {
            line.Fail("unknown argument " + line.Peek());
        }
    }
    if (line.Failed()) {
        std::fprintf(stderr, "bench-passthrough: %s\nTry 'bench-passthrough --help'.\n", line.Error().c_str());
        return 2;
    }
    // When neither --shared nor --unique was given, onlyShared stays empty and both modes are
    // kept.
    if (onlyShared) {
        settings.sharedModes = {*onlyShared};
    }
    return -1;
}

// Counts the page parts of a package that libzip accepts with its consistency checks.
int CheckOutput(const std::string& path, int expectedPages)
{
    int code = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency on open. The numeric error code
    // is turned into text through a zip_error_t, which must be finalized afterwards.
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (archive == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::fprintf(stderr, "cannot open the output %s: %s\n", path.c_str(), zip_error_strerror(&error));
        zip_error_fini(&error);
        return 1;
    }
    int pages = 0;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        std::string name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        // Names are compared in lower case, so ".FPAGE" counts too. The size test needs more than
        // six characters, so a bare ".fpage" entry is not counted.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (name.size() > 6 && name.compare(name.size() - 6, 6, ".fpage") == 0) {
            ++pages;
        }
    }
    // The archive was opened read-only, so it is closed without writing.
    zip_discard(archive);
    // Runs inside a forked child, so the return value becomes that child's exit status, and 1
    // marks the check as failed.
    if (pages != expectedPages) {
        std::fprintf(stderr, "the output %s has %d pages instead of %d\n", path.c_str(), pages, expectedPages);
        return 1;
    }
    return 0;
}

// Returns the last 12 lines of the host's log, each indented four spaces, to print under a
// failure. A log that cannot be opened yields an empty string.
std::string LogTail(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    const std::size_t from = lines.size() > 12 ? lines.size() - 12 : 0;
    std::string tail;
    for (std::size_t i = from; i < lines.size(); ++i) {
        tail += "    " + lines[i] + "\n";
    }
    return tail;
}

// Runs the steps in order: generate the input in a child, measure the host if it is present, then
// measure the baseline, then delete the files unless --keep is set. It returns false if any step
// failed, and fills `job` as far as it got.
bool RunJob(const Settings& settings, bool hostPresent, const fs::path& folder, JobResult& job)
{
    const std::string name = ModeName(job.shared) + "-" + std::to_string(job.pages);
    const std::string input = (folder / (name + ".xps")).string();
    const std::string hostOutput = (folder / (name + "-xpspipe.xps")).string();
    const std::string baselineOutput = (folder / (name + "-baseline.xps")).string();
    const std::string log = (folder / (name + "-xpspipe.log")).string();

    std::printf("%-14s generating...", name.c_str());
    bench::XpsJobOptions options = settings.job;
    options.pages = job.pages;
    options.sharedResources = job.shared;
    // Generation runs in a fork, so the allocator setting and the memory used to build the package
    // stay out of this process and out of the later forks.
    const bench::ChildRun generation = bench::RunForked([&] {
        bench::KeepFreedMemoryInProcess();
        std::string error;
        if (!bench::WriteXpsJob(input, options, error)) {
            std::fprintf(stderr, "bench-passthrough: %s\n", error.c_str());
            return 1;
        }
        return 0;
    });
    if (!generation.Succeeded()) {
        std::printf(" FAILED (%s)\n", generation.Outcome().c_str());
        return false;
    }
    job.generated = true;
    std::error_code ignored;
    job.inputBytes = fs::file_size(input, ignored);
    std::printf(" %.1f MiB in %.2f s;", MiB(static_cast<double>(job.inputBytes)), generation.seconds);

    // The output is checked in a child of its own, outside the measured time.
    const auto checked = [&](bench::ChildRun run, const std::string& output) {
        // Takes the run by value. If the run succeeded but the check fails, it clears `started`
        // and sets a failure text, so the measurement sees the run as failed.
        if (run.Succeeded()) {
            const bench::ChildRun check = bench::RunForked([&] { return CheckOutput(output, job.pages); });
            if (!check.Succeeded()) {
                run.started = false;
                run.failure = "its output failed the check";
            }
        }
        return run;
    };

    bool ok = true;
    if (hostPresent) {
        std::printf(" xpspipe...");
        std::fflush(stdout);
        // Every run writes the same output and log paths, so what remains afterwards belongs to
        // the last run.
        job.host = bench::Measure(settings.runs, [&] {
            return checked(bench::RunProgram({settings.xpspipe, input, hostOutput}, log), hostOutput);
        });
        // The output's size is read whether or not the runs succeeded; it is only printed for a
        // host measurement that succeeded.
        job.hostOutputBytes = fs::file_size(hostOutput, ignored);
        if (!job.host.ok) {
            std::printf(" FAILED (%s)\n%s", job.host.failure.c_str(), LogTail(log).c_str());
            ok = false;
        } else {
            std::printf(" %.2f s;", job.host.seconds);
        }
    }

    std::printf(" baseline...");
    std::fflush(stdout);
    // Each baseline run forks this program. Unless --plain-malloc is given, the child keeps freed
    // memory. It deflates at the same level the jobs were written with.
    job.baseline = bench::Measure(settings.runs, [&] {
        const bench::ChildRun run = bench::RunForked([&] {
            if (!settings.plainAllocator) {
                bench::KeepFreedMemoryInProcess();
            }
            std::string error;
            if (!bench::RecompressZip(input, baselineOutput, settings.job.compressionLevel, error)) {
                std::fprintf(stderr, "bench-passthrough: baseline: %s\n", error.c_str());
                return 1;
            }
            return 0;
        });
        return checked(run, baselineOutput);
    });
    if (!job.baseline.ok) {
        std::printf(" FAILED (%s)\n", job.baseline.failure.c_str());
        ok = false;
    } else {
        std::printf(" %.2f s\n", job.baseline.seconds);
    }

    if (!settings.keep) {
        fs::remove(input, ignored);
        fs::remove(hostOutput, ignored);
        fs::remove(baselineOutput, ignored);
        fs::remove(log, ignored);
    }
    return ok;
}

// Prints one row per kept job. Pages per second and MiB per second divide the input by the median
// time; for example, 1000 pages in 2.0 s gives 500. Peak KiB are divided by 1024 to give MiB. A
// failed measurement prints dashes of the same widths, so the columns stay aligned.
void PrintTable(const std::vector<JobResult>& jobs)
{
    std::printf("\n%-7s %6s %7s | %9s %8s %7s %8s %7s | %8s %7s %8s | %6s\n", "job", "pages", "in MiB", "xpspipe s",
                "pages/s", "MiB/s", "peak MiB", "out MiB", "base s", "MiB/s", "peak MiB", "ratio");
    for (const JobResult& job : jobs) {
        const double mib = MiB(static_cast<double>(job.inputBytes));
        std::printf("%-7s %6d %7.1f |", ModeName(job.shared).c_str(), job.pages, mib);
        if (job.host.ok) {
            std::printf(" %9.3f %8.0f %7.1f %8.1f %7.1f |", job.host.seconds, job.pages / job.host.seconds,
                        mib / job.host.seconds, job.host.peakKiB / 1024.0,
                        MiB(static_cast<double>(job.hostOutputBytes)));
        } else {
            std::printf(" %9s %8s %7s %8s %7s |", "-", "-", "-", "-", "-");
        }
        if (job.baseline.ok) {
            std::printf(" %8.3f %7.1f %8.1f |", job.baseline.seconds, mib / job.baseline.seconds,
                        job.baseline.peakKiB / 1024.0);
        } else {
            std::printf(" %8s %7s %8s |", "-", "-", "-");
        }
        if (job.host.ok && job.baseline.ok) {
            std::printf(" %6.2f\n", job.host.seconds / job.baseline.seconds);
        } else {
            std::printf(" %6s\n", "-");
        }
    }
}

const char* Verdict(bool met)
{
    return met ? "target met" : "TARGET MISSED";
}

// The time target is checked per job. The memory target is checked per sharing mode, comparing the
// host's peak at the most pages with that at the fewest, among jobs whose host runs succeeded.
void PrintTargets(const Settings& settings, const std::vector<JobResult>& jobs)
{
    std::printf("\nTargets: xpspipe at most %.1fx the baseline's time; peak memory of the longest job at most "
                "%.1fx that of the shortest.\n",
                kTimeLimit, kMemoryLimit);
    for (const JobResult& job : jobs) {
        if (job.host.ok && job.baseline.ok) {
            const double ratio = job.host.seconds / job.baseline.seconds;
            std::printf("  time   %s %d pages: %.3fx the baseline: %s\n", ModeName(job.shared).c_str(), job.pages,
                        ratio, Verdict(ratio <= kTimeLimit));
        }
    }
    for (bool shared : settings.sharedModes) {
        const JobResult* shortest = nullptr;
        const JobResult* longest = nullptr;
        for (const JobResult& job : jobs) {
            if (job.shared == shared && job.host.ok) {
                if (shortest == nullptr || job.pages < shortest->pages) {
                    shortest = &job;
                }
                if (longest == nullptr || job.pages > longest->pages) {
                    longest = &job;
                }
            }
        }
        // This is skipped when no host run succeeded, or when only one page count did, since the
        // ratio would then always be 1.
        if (shortest == nullptr || shortest == longest) {
            continue;
        }
        const double ratio = static_cast<double>(longest->host.peakKiB) / static_cast<double>(shortest->host.peakKiB);
        std::printf("  memory %s: %d pages %.1f MiB, %d pages %.1f MiB: %.3fx: %s", ModeName(shared).c_str(),
                    longest->pages, longest->host.peakKiB / 1024.0, shortest->pages, shortest->host.peakKiB / 1024.0,
                    ratio, Verdict(ratio <= kMemoryLimit));
        // For scale: what libzip alone keeps per entry shows in the baseline's growth.
        if (longest->baseline.ok && shortest->baseline.ok) {
            std::printf(" (baseline: %.2fx)", static_cast<double>(longest->baseline.peakKiB) /
                                                  static_cast<double>(shortest->baseline.peakKiB));
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    Settings settings;
    // A code of 0 (help shown) or 2 (usage error) ends the program here; -1 goes on.
    if (const int code = ParseSettings(argc, argv, settings); code >= 0) {
        return code;
    }
    if (settings.xpspipe.empty()) {
        settings.xpspipe = ThisProgramFolder() + "/xpspipe";
    }
    // Without an executable host, only the baseline is measured, and the targets are reported as
    // not checked.
    const bool hostPresent = access(settings.xpspipe.c_str(), X_OK) == 0;
    if (!hostPresent) {
        std::printf("xpspipe was not found at %s (build it with `ninja xpspipe`, or name it with --xpspipe);\n"
                    "running the baseline only.\n\n",
                    settings.xpspipe.c_str());
    }

    if (settings.workParent.empty()) {
        settings.workParent = bench::DefaultWorkFolder();
    }
    // The jobs go into a new folder made inside the parent, and the whole folder is removed at the
    // end unless --keep is set.
    const std::optional<fs::path> made = bench::MakeWorkFolder(settings.workParent, "bench-passthrough");
    if (!made) {
        std::fprintf(stderr, "bench-passthrough: cannot create a folder in %s\n", settings.workParent.c_str());
        return 1;
    }
    const fs::path& folder = *made;

    std::printf("Jobs: %d runs each, markup %zu bytes, image %zu bytes per page%s, in %s\n", settings.runs,
                settings.job.markupBytes, settings.job.imageBytes,
                settings.job.printTickets ? ", print tickets" : "", folder.c_str());
    std::printf("Baseline: inflate and deflate every entry with libzip, %s allocator thresholds.\n",
                settings.plainAllocator ? "default" : "raised");
    bool ok = true;
    std::vector<JobResult> jobs;
    for (bool shared : settings.sharedModes) {
        for (int pages : settings.pageCounts) {
            JobResult job;
            job.shared = shared;
            job.pages = pages;
            // RunJob is called before ok is tested, so every job still runs after an earlier one
            // has failed.
            ok = RunJob(settings, hostPresent, folder, job) && ok;
            if (job.generated) {
                jobs.push_back(job);
            }
        }
    }

    PrintTable(jobs);
    // Reads this process's own peak resident set, printed to show what each baseline fork starts
    // from; ru_maxrss is taken as KiB, which is how Linux reports it.
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    std::printf("MiB = 2^20 bytes of the input package; times are medians, wall clock from fork to exit. Peak\n"
                "memory is the child's maximum resident set (wait4); the baseline runs in a fork of this program,\n"
                "whose own resident set is about %.1f MiB.\n",
                self.ru_maxrss / 1024.0);
    if (hostPresent) {
        PrintTargets(settings, jobs);
    } else {
        std::printf("\nTargets not checked: xpspipe was not found at %s.\n", settings.xpspipe.c_str());
    }

    if (settings.keep) {
        std::printf("\nKept the jobs in %s\n", folder.c_str());
    } else {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // Targets that are missed do not change the exit status; only failed runs make it 1.
    return ok ? 0 : 1;
}
