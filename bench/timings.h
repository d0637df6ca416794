// Timings of work done in this process and the median of several timings, the figure that the
// benchmarks report so that one run disturbed by other work on the machine does not move it.
#pragma once

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace bench {

// The wall time of each of `runs` calls of `work`, in seconds, in the order they ran.
template <typename Work>
std::vector<double> TimeRuns(int runs, Work&& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return times;
}

// The median of `seconds`, the upper of the middle two of an even count; 0 of none.
inline double Median(std::vector<double> seconds)
{
    std::sort(seconds.begin(), seconds.end());
    return seconds.empty() ? 0 : seconds[seconds.size() / 2];
}

}  // namespace bench
