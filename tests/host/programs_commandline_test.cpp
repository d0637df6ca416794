// The command lines of the print side's programs (xpspipe, the sample job's maker, the job
// generator and the benchmarks): each answers --help with its usage and refuses an option it does
// not know or one without its value, and neither writes a file, since an option is never taken
// for the name of one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "xpspipe_support.h"

namespace host::pipetest {
namespace {

namespace fs = std::filesystem;

// The programs this build makes, as the build names them ("path|path|...").
std::vector<std::string> PrintPrograms()
{
    std::vector<std::string> programs;
    const std::string all = XPSDRV_PRINT_PROGRAMS;
    for (std::size_t start = 0; start <= all.size();) {
        std::size_t bar = all.find('|', start);
        if (bar == std::string::npos) bar = all.size();
        if (bar > start) programs.push_back(all.substr(start, bar - start));
        start = bar + 1;
    }
    return programs;
}

TEST(ProgramCommandLineTest, AnswersHelpAndRefusesUnknownOptionsWritingNothing)
{
    const std::vector<std::string> programs = PrintPrograms();
    ASSERT_FALSE(programs.empty());
    for (const std::string& program : programs) {
        const std::string name = fs::path(program).filename().string();
        SCOPED_TRACE(name);
        ScratchFolder folder;
        const auto inFolder = [&] {
            if (chdir(folder.Path().c_str()) != 0) _exit(99);
        };
        ProgramRun help = RunProgram(program, {"--help"}, 60, "", inFolder);
        EXPECT_EQ(help.exitCode, 0) << help.err;
        EXPECT_TRUE(help.out.starts_with("Usage: " + name + " ")) << help.out;
        EXPECT_EQ(help.err, "");

        for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
                 {"--no-such-option"}, {"out.xps", "--no-such-option"},
                 // Options that take a value, given last without one: refused whether known or not.
                 {"--runs"}, {"--workdir"}, {"--ticket"}}) {
            SCOPED_TRACE(arguments.front());
            ProgramRun refused = RunProgram(program, arguments, 60, "", inFolder);
            EXPECT_EQ(refused.exitCode, 2) << refused.err;
            EXPECT_EQ(refused.out, "");
            EXPECT_FALSE(refused.err.empty());
        }
        // Told where it is an option of the program, refused where not; a file either way never.
        ProgramRun version = RunProgram(program, {"--version"}, 60, "", inFolder);
        EXPECT_TRUE(version.exitCode == 0 ? version.out.starts_with(name + " ") : version.exitCode == 2) << version.out << version.err;
        EXPECT_EQ(folder.Files(), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace host::pipetest
