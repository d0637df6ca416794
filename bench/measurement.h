// Timing a program the way the benchmarks compare programs: the median wall time over several
// runs and the highest peak memory of them, or, for a job that xpspipe may refuse, how it ended.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/childprocess.h"
#include "bench/timings.h"

namespace bench {

struct Measurement {
    bool ok = false;
    double seconds = 0;  // median over the runs
    long peakKiB = 0;    // highest over the runs
    std::string failure;
};

// Runs `once` `runs` times (it returns a run that also checked its output); stops at a failure.
template <typename Once>
Measurement Measure(int runs, Once once)
{
    Measurement result;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const ChildRun run = once();
        if (!run.Succeeded()) {
            result.failure = run.Outcome();
            return result;
        }
        times.push_back(run.seconds);
        result.peakKiB = std::max(result.peakKiB, run.peakRssKiB);
    }
    result.seconds = Median(std::move(times));
    result.ok = true;
    return result;
}

// The program argv measured `runs` times, its output going to `log`, which a failure names.
inline Measurement MeasureProgram(int runs, const std::vector<std::string>& argv, const std::string& log)
{
    Measurement result = Measure(runs, [&] { return RunProgram(argv, log); });
    if (!result.ok) result.failure += " (see " + log + ")";
    return result;
}

// How a job through xpspipe ended: its median time over the runs and its exit code (0 written; 1,
// 2 or 3 refused by a filter, for its ticket or for its package).
struct JobOutcome {
    bool ended = false;  // false: a run ended otherwise (a signal, another exit code, no program)
    double seconds = 0;
    int exitCode = 0;
    std::string failure;
};

// The job argv run `runs` times, `output` removed before each run so that what is there after it
// is that run's; its messages go to `log`, which a failure names.
inline JobOutcome MeasureJob(int runs, const std::vector<std::string>& argv, const std::string& output, const std::string& log)
{
    JobOutcome outcome;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        std::filesystem::remove(output);
        const ChildRun run = RunProgram(argv, log);
        if (!run.started || run.signal != 0 || run.exitCode < 0 || run.exitCode > 3) {
            outcome.failure = run.Outcome() + " (see " + log + ")";
            return outcome;
        }
        outcome.exitCode = run.exitCode;
        times.push_back(run.seconds);
    }
    outcome.seconds = Median(std::move(times));
    outcome.ended = true;
    return outcome;
}

}  // namespace bench
