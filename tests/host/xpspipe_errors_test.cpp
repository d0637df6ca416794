// xpspipe refusing what it cannot use: packages that are no readable XPS, command lines it does
// not understand, filters it cannot load. Each gets one clear line, its exit code and no output.
#include <gtest/gtest.h>

#include <algorithm>

#include "xpspipe_support.h"

namespace host::pipetest {
namespace {

// One line on standard error, naming the program.
void ExpectOneLine(const ProgramRun& run)
{
    EXPECT_TRUE(run.err.starts_with("xpspipe: ")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

std::vector<ZipEntry> EntriesWithout(const std::string& package, const std::string& left, const ZipEntry& replacement = {})
{
    std::vector<ZipEntry> entries;
    for (ZipEntry& entry : ReadZipEntries(SharedPackage(package))) {
        if (entry.name == left) {
            if (!replacement.name.empty()) entries.push_back(replacement);
            continue;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

TEST(XpsPipeInputTest, RefusesWhatIsNoReadableXpsPackage)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    ScratchFolder folder;
    std::string tiny = ReadFile(SharedPackage("office_ppt_3p_utf16.xps"));
    WriteFile(folder.File("truncated.xps"), tiny.substr(0, tiny.size() * 6 / 10));
    WriteZip(folder.File("no-sequence.xps"),
             EntriesWithout("tiny_450x450_1p.xps", "_rels/.rels",
                            ZipEntry{"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>"}));
    WriteZip(folder.File("missing-target.xps"), EntriesWithout("pt_duplex_outputbin_1p.xps", "Documents/1/Metadata/Page1_PT.xml"));
    WriteFile(folder.File("empty.xps"), "");

    const struct {
        std::string input;
        const char* message;
    } cases[] = {
        {SharedPackage("invalid/encrypted_cfb_not_zip.xps"), "not a ZIP archive"},
        {SharedPackage("invalid/corrupt_local_headers.xps"), "damaged"},
        {folder.File("truncated.xps"), "truncated"},
        {folder.File("no-sequence.xps"), "fixed document sequence"},
        {folder.File("missing-target.xps"), "Page1_PT.xml"},
        {folder.File("empty.xps"), "ZIP"},
        {folder.File("nonexistent.xps"), "nonexistent.xps"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.input);
        std::string output = folder.File("out.xps");
        ProgramRun run = RunXpsPipe({test.input, output});
        EXPECT_EQ(run.exitCode, 3);
        ExpectOneLine(run);
        EXPECT_NE(run.err.find("xpspipe: " + test.input + ": "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(test.message), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

TEST(XpsPipeUsageTest, RefusesCommandLinesItCannotUse)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    ScratchFolder folder;
    const std::string input = SharedPackage("tiny_450x450_1p.xps");
    const std::string output = folder.File("out.xps");
    WriteFile(folder.File("not-a-ticket.xml"), "<FixedPage/>");
    WriteFile(folder.File("broken.xml"), "<psf:PrintTicket");
    // A plug-in that is none of the project's own needs its class id.
    std::filesystem::copy_file(PASSFILTER_PATH, folder.File("Other.so"));
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{}, "give an input and an output"},
        {{input}, "give an input and an output"},
        {{input, output, folder.File("third.xps")}, "too many arguments"},
        {{"--frobnicate", input, output}, "unknown option --frobnicate"},
        {{input, output, "--filter"}, "--filter needs a value"},
        {{"--verbose=yes", input, output}, "takes no value"},
        {{"--filter", "nosuchfilter", input, output}, "unknown filter nosuchfilter"},
        {{"--filter", "/nowhere/Thing.so", input, output}, "no such file"},
        {{"--filter", folder.File("Other.so"), input, output}, "give its class id"},
        {{"--filter", "pass:not-a-guid", input, output}, "is not a class id"},
        {{"--filter", "pass:00000000-0000-0000-0000-000000000001", input, output}, "has no filter of class"},
        {{"--property", "NoValue", input, output}, "KEY=VALUE"},
        {{"--ticket", folder.File("missing.xml"), input, output}, "missing.xml"},
        {{"--ticket", folder.File("not-a-ticket.xml"), input, output}, "not a print ticket"},
        {{"--user-ticket", folder.File("broken.xml"), input, output}, "not well-formed"},
        {{"--printer", "", input, output}, "not empty"},
        {{input, input}, "the output must not be the input"},
    };
    for (const auto& test : cases) {
        std::string line;
        for (const std::string& argument : test.arguments) line += argument + " ";
        SCOPED_TRACE(line);
        ProgramRun run = RunXpsPipe(test.arguments);
        EXPECT_EQ(run.exitCode, 2);
        ExpectOneLine(run);
        EXPECT_NE(run.err.find(test.message), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

TEST(XpsPipeOutputTest, SaysWhenTheOutputCannotBeWritten)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    ScratchFolder folder;
    ProgramRun run = RunXpsPipe({SharedPackage("tiny_450x450_1p.xps"), folder.File("missing/out.xps")});
    EXPECT_EQ(run.exitCode, 4);
    ExpectOneLine(run);
    EXPECT_NE(run.err.find("missing/out.xps"), std::string::npos) << run.err;
    EXPECT_EQ(folder.Files(), std::vector<std::string>{});
}

TEST(XpsPipeUsageTest, AnswersHelpAndVersion)
{
    ProgramRun help = RunXpsPipe({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: xpspipe [options] INPUT.xps OUTPUT.xps")) << help.out;
    for (const char* mentioned : {"--filter", "--ticket", "--user-ticket", "--printer", "--property", "--trace", "--check-discards",
                                  "streamoptimizing", "Dropwell.so", "pageorder", "poster", "validation"}) {
        EXPECT_NE(help.out.find(mentioned), std::string::npos) << mentioned;
    }
    ProgramRun version = RunXpsPipe({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.starts_with("xpspipe ")) << version.out;
}

}  // namespace
}  // namespace host::pipetest
