/*
 * Parses the options shared by the job-running benchmarks into JobRunSettings, then fills in
 * whatever was not given and creates the run's work folder.
 */
#include "bench/jobrunsettings.h"

#include <cstdio>

#include "bench/childprocess.h"
#include "bench/workfolder.h"

namespace bench {

bool JobRunOption(CommandLine& line, JobRunSettings& settings, int mostRuns)
{
    if (line.Switch("--keep")) {
        settings.keep = true;
        return true;
    }
    // Each matcher consumes arguments only on its own name, so at most one of them takes the
    // argument. A bad --runs value still returns true, with the line failed.
    return line.CountOption("--runs", settings.runs, mostRuns) || line.Option("--xpspipe", settings.xpspipe) ||
           line.Option("--workdir", settings.workParent);
}

std::optional<std::filesystem::path> StartJobRun(const char* program, const char* argv0, JobRunSettings& settings,
                                                 const std::string& prefix)
{
    // Defaults apply only to settings left empty by the options.
    if (settings.xpspipe.empty()) settings.xpspipe = ProgramBeside(argv0, "xpspipe");
    if (settings.workParent.empty()) settings.workParent = DefaultWorkFolder();
    std::optional<std::filesystem::path> folder = MakeWorkFolder(settings.workParent, prefix);
    if (!folder) std::fprintf(stderr, "%s: cannot make a folder in %s\n", program, settings.workParent.c_str());
    return folder;
}

}  // namespace bench
