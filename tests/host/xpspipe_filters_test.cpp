// xpspipe running filter plug-ins: a filter that stops the job, the trace of what each stage
// sent, and the tickets and properties the job is given.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <sstream>

#include "packagereader_builder.h"
#include "xpspipe_support.h"

namespace host::pipetest {
namespace {

// Stopping after the first page is asked of every filter, and the expectations show that filter 1
// gets there first whether it runs alone or ahead of a second one.
TEST(XpsPipeFilterTest, AFilterThatStopsTheJobEndsItWithoutOutput)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    for (int filters : {1, 2}) {
        SCOPED_TRACE(std::to_string(filters) + " filters");
        ScratchFolder folder;
        std::vector<std::string> arguments;
        // Each pair adds one stage, so with 2 the arguments begin "--filter pass --filter pass".
        for (int i = 0; i < filters; ++i) arguments.insert(arguments.end(), {"--filter", "pass"});
        arguments.insert(arguments.end(), {"--property", "TestShutdownAfterPages=1", SharedPackage("letter_52p_perpage_pt.xps"),
                                           folder.File("out.xps")});
        ProgramRun run = RunXpsPipe(arguments, 30);
        // This is asserted before anything else, so a stop that hangs the job fails here instead
        // of producing misleading exit-code or message checks.
        ASSERT_FALSE(run.timedOut) << "the job hung";
        EXPECT_EQ(run.exitCode, 1);
        // Each filter stops after its first page; the first filter gets there first.
        EXPECT_TRUE(run.err.starts_with("xpspipe: the job was stopped by filter 1 (PassFilter.so): 0x80004004 Operation aborted (")) << run.err;
        // Exactly one newline means the stop message is the only line on standard error.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // An empty folder shows that no partial out.xps is left behind either.
        EXPECT_EQ(folder.Files(), std::vector<std::string>{});
    }
}

TEST(XpsPipeFilterTest, TracesWhatEveryStageSends)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    ScratchFolder folder;
    ProgramRun run = RunXpsPipe({"--trace", folder.File("trace.txt"), "--filter", "pass", SharedPackage("multidoc_4docs_13p.xps"),
                                 folder.File("out.xps")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Each raw trace line carries a "stage N " prefix, as the standard-output case below shows,
    // and LinesOfStage picks out the lines of one stage.
    std::vector<std::string> lines = Lines(ReadFile(folder.File("trace.txt")));
    std::vector<std::string> reader = LinesOfStage(lines, 0);
    std::vector<std::string> filter = LinesOfStage(lines, 1);
    // The two stages together account for every line, so nothing was traced under a third stage
    // number.
    EXPECT_EQ(reader.size() + filter.size(), lines.size());
    // This is one document, one sequence, 4 documents and 13 pages: 1 + 1 + 4 + 13 = 19.
    ASSERT_EQ(reader.size(), 19u);
    EXPECT_EQ(reader[0], "SendXpsDocument /");
    EXPECT_EQ(reader[1], "SendFixedDocumentSequence /FixedDocumentSequence.fdseq");
    EXPECT_EQ(reader[2], "SendFixedDocument /Documents/1/FixedDocument.fdoc");
    EXPECT_EQ(reader[3], "SendFixedPage /Documents/1/Pages/1.fpage");
    // The pass filter sends the same parts in the same order as it received them.
    EXPECT_EQ(filter, reader);

    // To standard output as well.
    ProgramRun toOutput = RunXpsPipe({"--trace", "-", SharedPackage("tiny_450x450_1p.xps"), folder.File("tiny.xps")});
    ASSERT_EQ(toOutput.exitCode, 0) << toOutput.err;
    EXPECT_EQ(Lines(toOutput.out), (std::vector<std::string>{"stage 0 SendXpsDocument /",
                                                             "stage 0 SendFixedDocumentSequence /FixedDocumentSequence.fdseq",
                                                             "stage 0 SendFixedDocument /Documents/1/FixedDocument.fdoc",
                                                             "stage 0 SendFixedPage /Documents/1/Pages/1.fpage"}));
}

TEST(XpsPipeFilterTest, GivesTheSequenceTheJobTicket)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    const std::string ticket = ReadFile(testdata::Path("printtickets/job_duplex_onesided_minimal.xml"));
    const struct {
        const char* package;
        const char* oldTicket;  // the sequence's ticket in the input, if any
    } cases[] = {
        {"tiny_450x450_1p.xps", nullptr},
        {"pt_duplex_outputbin_1p.xps", "/Metadata/Job_PT.xml"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.package);
        ScratchFolder folder;
        WriteFile(folder.File("ticket.xml"), ticket);
        ProgramRun run = RunXpsPipe({"--ticket", folder.File("ticket.xml"), "--filter", "pass", SharedPackage(test.package), folder.File("out.xps")});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::map<std::string, std::string> parts = AssembledParts(folder.File("out.xps"));
        std::set<Meaning> relationships = RelationshipMeanings(parts)["/FixedDocumentSequence.fdseq"];
        // The sequence ends up with exactly one relationship, and it must be the print ticket.
        ASSERT_EQ(relationships.size(), 1u);
        auto [type, target, external] = *relationships.begin();
        EXPECT_EQ(type, test::kPrintTicketType);
        std::string written;
        for (const auto& [name, bytes] : parts) {
            // Part names are compared in folded form, the same form the relationship target is
            // given in.
            if (Folded(name) == target) written = bytes;
        }
        // The written part holds the ticket file's bytes unchanged.
        EXPECT_EQ(written, ticket) << target;
        if (test.oldTicket) {
            // Still there for the document that shares it, if any; never the sequence's any more.
            EXPECT_NE(target, Folded(test.oldTicket));
        }
    }
}

TEST(XpsPipeFilterTest, TellsWhatTheJobDid)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    ScratchFolder folder;
    ProgramRun run = RunXpsPipe({"--verbose", "--filter", "pass", SharedPackage("multidoc_4docs_13p.xps"), folder.File("out.xps")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Both stages report the same 19 parts and 13 pages. The byte count is read from the file
    // actually written, so the line is checked against the real output size.
    EXPECT_EQ(Lines(run.out), (std::vector<std::string>{
                                  "stage 0, package reader: sent 19 parts, 13 pages",
                                  "stage 1, filter 1 (PassFilter.so): sent 19 parts, 13 pages",
                                  "writing " + folder.File("out.xps") + ": 4 documents, 13 pages, 22 parts, " +
                                      std::to_string(std::filesystem::file_size(folder.File("out.xps"))) + " bytes",
                              }));
}

}  // namespace
}  // namespace host::pipetest
