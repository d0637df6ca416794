// Timing a program the way the benchmarks compare programs: the median wall time over several
// runs and the highest peak memory of them.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "bench/childprocess.h"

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
    std::sort(times.begin(), times.end());
    result.seconds = times[times.size() / 2];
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

}  // namespace bench
