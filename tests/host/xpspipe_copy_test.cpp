// xpspipe as it is installed: a copy of its bin and lib folders runs on the libraries beside it,
// wherever it is put, and its help lists as available only the filters that are there.
#include <gtest/gtest.h>

#include <filesystem>

#include "xpspipe_support.h"

namespace host::pipetest {
namespace {

namespace fs = std::filesystem;

// The file that the loader takes for `library` when it starts `program`, as ldd tells it.
std::string LoadedFrom(const std::string& ldd, const std::string& program, const std::string& library)
{
    ProgramRun run = RunProgram(ldd, {program});
    for (const std::string& line : Lines(run.out)) {
        const std::size_t arrow = line.find(" => ");
        if (line.find(library) == std::string::npos || arrow == std::string::npos) continue;
        const std::string path = line.substr(arrow + 4);
        return path.substr(0, path.find(" ("));
    }
    return {};
}

TEST(XpsPipeCopyTest, ACopyOfItsFoldersRunsOnTheLibrariesBesideIt)
{
    const std::string ldd = FindProgram("ldd");
    if (ldd.empty()) GTEST_SKIP() << "needs ldd";
    ScratchFolder folder;
    const fs::path builtLib = fs::path(XPSPIPE_PATH).parent_path().parent_path() / "lib";
    const fs::path bin = folder.Path() / "copy" / "bin";
    const fs::path lib = folder.Path() / "copy" / "lib";
    fs::create_directories(bin);
    fs::create_directories(lib);
    fs::copy_file(XPSPIPE_PATH, bin / "xpspipe");
    fs::copy_file(builtLib / "libxpsplatform.so", lib / "libxpsplatform.so");
    fs::copy_file(PASSFILTER_PATH, lib / "PassFilter.so");

    const fs::path platform = lib / "libxpsplatform.so";
    EXPECT_EQ(fs::weakly_canonical(LoadedFrom(ldd, (bin / "xpspipe").string(), "libxpsplatform.so")), platform);
    EXPECT_EQ(fs::weakly_canonical(LoadedFrom(ldd, (lib / "PassFilter.so").string(), "libxpsplatform.so")), platform);

    const std::string input = (builtLib.parent_path() / "samples" / "sample.xps").string();
    ProgramRun run = RunProgram((bin / "xpspipe").string(), {"--filter", "pass", input, folder.File("out.xps")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::exists(folder.File("out.xps")));

    ProgramRun help = RunProgram((bin / "xpspipe").string(), {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    const std::size_t filters = help.out.find("Filters (in " + lib.string() + "):\n");
    ASSERT_NE(filters, std::string::npos) << help.out;
    // The tests' plug-in beside it is none of the filters offered.
    EXPECT_NE(help.out.find("  none is built in " + lib.string() + "\n", filters), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("Not built in " + lib.string() + ": streamoptimizing, pageorder, poster, validation\n", filters),
              std::string::npos)
        << help.out;
}

}  // namespace
}  // namespace host::pipetest
