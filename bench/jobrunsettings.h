// What the benchmarks that run xpspipe on jobs they write are told alike: how many runs, which
// xpspipe, where the jobs go and whether they are kept; and the start of such a run.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "bench/commandline.h"

namespace bench {

struct JobRunSettings {
    int runs = 3;
    std::string xpspipe;     // default: xpspipe beside this program
    std::string workParent;  // default: DefaultWorkFolder()
    bool keep = false;
};

// True when the next argument is one of --runs N (1 to `mostRuns`), --xpspipe PATH, --workdir DIR
// or --keep; consumes it, or fails the line for a bad value.
bool JobRunOption(CommandLine& line, JobRunSettings& settings, int mostRuns);

// Fills in the defaults and makes a new folder for this run's jobs in the work folder, named
// `prefix` and six characters (MakeWorkFolder). Nothing when it cannot, after the line
// "<program>: cannot make a folder in <work folder>" on standard error.
std::optional<std::filesystem::path> StartJobRun(const char* program, const char* argv0, JobRunSettings& settings,
                                                 const std::string& prefix);

}  // namespace bench
