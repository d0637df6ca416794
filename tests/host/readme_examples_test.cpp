// The README's xpspipe command lines run as written once its first command has built the sample
// job and the filters: each runs in a folder laid out as the project's (build/bin, build/lib,
// build/samples/sample.xps, samples/tickets) and ends as the README says it does.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "xpspipe_support.h"

namespace host::pipetest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCommand = "build/bin/xpspipe";

// Every xpspipe command of the README: a line of a code block that starts with it, or a quoted one
// (`build/bin/xpspipe ...`) in a table or in the text.
std::vector<std::string> ReadmeCommands()
{
    std::vector<std::string> commands;
    std::set<std::string> seen;
    for (const std::string& line : Lines(ReadFile(XPSDRV_README))) {
        for (std::size_t at = line.find(kCommand); at != std::string::npos; at = line.find(kCommand, at + 1)) {
            const bool quoted = at > 0 && line[at - 1] == '`';
            if (at != 0 && !quoted) continue;
            std::string command = line.substr(at, quoted ? line.find('`', at) - at : std::string::npos);
            if (seen.insert(command).second) commands.push_back(command);
        }
    }
    return commands;
}

TEST(ReadmeExamplesTest, EveryXpsPipeCommandRunsAsWritten)
{
    const fs::path build = fs::path(XPSPIPE_PATH).parent_path().parent_path();
    const fs::path sample = build / "samples" / "sample.xps";
    ASSERT_TRUE(fs::exists(sample)) << sample << " is made by the build";
    ScratchFolder folder;
    const fs::path root = folder.Path() / "project";
    fs::create_directories(root / "build" / "samples");
    fs::create_directories(root / "allusers");
    fs::create_directory_symlink(build / "bin", root / "build" / "bin");
    fs::create_directory_symlink(build / "lib", root / "build" / "lib");
    fs::create_symlink(sample, root / "build" / "samples" / "sample.xps");
    fs::create_directory_symlink(fs::path(XPSDRV_SAMPLE_TICKETS).parent_path(), root / "samples");

    const std::vector<std::string> commands = ReadmeCommands();
    EXPECT_GE(commands.size(), 7u) << "the README's xpspipe commands were not found";
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        // The README tells that this ticket stops the job, and why.
        const bool refused = command.find("page-copy-count.xml") != std::string::npos;
        ProgramRun run = RunProgram("/bin/sh", {"-c", "cd '" + root.string() + "' && ALLUSERSPROFILE='" + (root / "allusers").string() +
                                                          "' TMPDIR='" + folder.Path().string() + "' " + command});
        EXPECT_EQ(run.exitCode, refused ? 1 : 0) << run.err;
        if (refused) {
            EXPECT_NE(run.err.find("psk:PageCopyCount found"), std::string::npos) << run.err;
        }
    }
}

}  // namespace
}  // namespace host::pipetest
