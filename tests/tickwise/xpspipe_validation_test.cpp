// xpspipe running the validation filter: jobs whose tickets initialise the page copy count stop
// where the ticket is, with the failure and the two warning lines in the log; every other job
// passes unchanged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "bench/xpsjobparts.h"
#include "pluginfixture.h"
#include "validationtickets.h"
#include "xpspipe_support.h"

// After the platform's headers: the C library's fcntl.h has macros named like its enumerators.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host::pipetest {
namespace {

using namespace validationtest;

// The tickets of a one-document job; an empty text is no ticket.
struct JobTickets {
    std::string job;
    std::string document;
    std::vector<std::string> pages;  // one per page
};

std::string PageMarkup()
{
    return "<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\" Width=\"816\" Height=\"1056\" xml:lang=\"en-US\">"
           "<Path Data=\"M 10,10 L 100,100\" Stroke=\"#FF000000\" StrokeThickness=\"1\"/></FixedPage>";
}

void WriteTicketedPackage(const std::string& path, const JobTickets& tickets)
{
    std::vector<ZipEntry> entries;
    auto add = [&](const std::string& name, const std::string& bytes) { entries.push_back(ZipEntry{name, bytes, 0}); };
    // Relates `part` to its ticket (when it has one) in the relationships part `rels`.
    auto ticketOf = [&](const std::string& rels, const std::string& ticketName, const std::string& ticket) {
        if (ticket.empty()) return;
        add(rels, bench::RelationshipsXml({{bench::kPrintTicketType, "/" + ticketName}}));
        add(ticketName, ticket);
    };
    const int pages = static_cast<int>(tickets.pages.size());
    add("[Content_Types].xml", bench::ContentTypesXml());
    add("_rels/.rels", bench::RelationshipsXml({{bench::kFixedRepresentationType, "/FixedDocumentSequence.fdseq"}}));
    add("FixedDocumentSequence.fdseq", bench::FixedDocumentSequenceXml("/Documents/1/FixedDocument.fdoc"));
    ticketOf("_rels/FixedDocumentSequence.fdseq.rels", "Metadata/Job_PT.xml", tickets.job);
    add("Documents/1/FixedDocument.fdoc", bench::FixedDocumentXml(pages, 816, 1056));
    ticketOf("Documents/1/_rels/FixedDocument.fdoc.rels", "Documents/1/Metadata/Document_PT.xml", tickets.document);
    for (int page = 1; page <= pages; ++page) {
        const std::string number = std::to_string(page);
        add("Documents/1/Pages/" + number + ".fpage", PageMarkup());
        ticketOf("Documents/1/Pages/_rels/" + number + ".fpage.rels", "Documents/1/Metadata/Page" + number + "_PT.xml",
                 tickets.pages[page - 1]);
    }
    WriteZip(path, entries);
}

// Each test logs to a log file of its own: the logger configuration in a private all-users
// folder, which xpspipe inherits, as does its temporary folder.
class XpsPipeValidation : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"ALLUSERSPROFILE", "TMPDIR"}) {
            if (const char* value = std::getenv(name)) saved[name] = value;
        }
        setenv("ALLUSERSPROFILE", folder.Path().c_str(), 1);
        std::filesystem::create_directory(folder.File("tmp"));
        setenv("TMPDIR", folder.File("tmp").c_str(), 1);
        WriteFile(folder.File("loggerconfig.xml"),
                  testsupport::ScribixConfigXml(SCRIBIX_PATH, R"(Warning="on" Exception="on" Critical="on" Error="on")"));
    }
    void TearDown() override
    {
        for (const char* name : {"ALLUSERSPROFILE", "TMPDIR"}) {
            if (saved.count(name)) setenv(name, saved[name].c_str(), 1); else unsetenv(name);
        }
    }

    std::string Log() const { return ReadFile(folder.File("XPS.log")); }

    // Runs the job through the validation filter with a trace of what each stage sent.
    ProgramRun Validate(const std::string& input, std::vector<std::string> options = {})
    {
        std::vector<std::string> arguments = {"--trace", folder.File("trace.txt"), "--filter", "validation"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {input, folder.File("out.xps")});
        return RunXpsPipe(arguments, 60);
    }
    std::vector<std::string> Trace(int stage) const { return LinesOfStage(Lines(ReadFile(folder.File("trace.txt"))), stage); }

    ScratchFolder folder;

private:
    std::map<std::string, std::string> saved;
};

TEST_F(XpsPipeValidation, StopsAtPageTwoOfThreeWithItsPageCopyCount)
{
    WriteTicketedPackage(folder.File("in.xps"), {"", "", {"", PageCopyCountTicket(), ""}});
    ProgramRun run = Validate(folder.File("in.xps"));
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "xpspipe: the job was stopped by filter 1 (Tickwise.so): 0x80004005 Unspecified failure (the filters' log tells why; "
                       "its settings are in " + folder.File("loggerconfig.xml") + ")\n");
    EXPECT_FALSE(std::filesystem::exists(folder.File("out.xps")));
    // The filter sent only what came before the page.
    std::vector<std::string> read = Trace(0);
    ASSERT_GE(read.size(), 4u);
    EXPECT_EQ(Trace(1), std::vector<std::string>(read.begin(), read.begin() + 4));
    EXPECT_EQ(Trace(1).back(), "SendFixedPage /Documents/1/Pages/1.fpage");

    const std::string log = Log();
    const std::size_t first = log.find("PageTicketSchema::ValidateStartElement: Page print ticket schema validation failed");
    const std::size_t second = log.find("PageTicketSchema::ValidateStartElement:    psk:PageCopyCount found");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_NE(second, std::string::npos) << log;
    EXPECT_LT(first, second);
}

// Without a logger configuration of the user's, xpspipe turns the filters' log on for the job
// alone: the stop line ends with the stopping filter's own reason, and nothing of that log is left,
// in the all-users folder or the temporary one.
TEST_F(XpsPipeValidation, WithoutALoggerConfigurationTheStopLineEndsWithTheFiltersReason)
{
    std::filesystem::remove(folder.File("loggerconfig.xml"));
    const std::string prefix = "xpspipe: the job was stopped by filter ";
    const struct {
        const char* what;
        JobTickets tickets;
        std::vector<std::string> filters;
        std::string message;
    } cases[] = {
        {"job ticket", {PageCopyCountTicket(), "", {""}}, {"--filter", "validation"},
         prefix + "1 (Tickwise.so): 0x80004005 Unspecified failure: Job print ticket schema validation failed; psk:PageCopyCount found\n"},
        {"page ticket, with filters before and after", {"", JobCopiesTicket(), {"", PageCopyCountTicket()}},
         {"--filter", "pass", "--filter", "validation", "--filter", "pass"},
         prefix + "2 (Tickwise.so): 0x80004005 Unspecified failure: Page print ticket schema validation failed; psk:PageCopyCount found\n"},
        {"document ticket, two validation filters", {"", PageCopyCountTicket(), {""}}, {"--filter", "validation", "--filter", "validation"},
         prefix + "1 (Tickwise.so): 0x80004005 Unspecified failure: Document print ticket schema validation failed; psk:PageCopyCount found\n"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        WriteTicketedPackage(folder.File("in.xps"), testCase.tickets);
        std::vector<std::string> arguments = {"--trace", folder.File("trace.txt")};
        arguments.insert(arguments.end(), testCase.filters.begin(), testCase.filters.end());
        arguments.insert(arguments.end(), {folder.File("in.xps"), folder.File("out.xps")});
        ProgramRun run = RunXpsPipe(arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, testCase.message);
        EXPECT_EQ(folder.Files(), (std::vector<std::string>{"in.xps", "tmp", "trace.txt"}));
        EXPECT_TRUE(std::filesystem::is_empty(folder.File("tmp")));
    }
}

// A configuration that names no logger library: the filter loads the one beside itself, which the
// build names after it (TickScribix.so beside Tickwise.so).
TEST_F(XpsPipeValidation, WithoutADllPathTheLoggerBesideTheFilterWritesTheLog)
{
    WriteFile(folder.File("loggerconfig.xml"),
              "<logger_config><logger_id classid=\"{88DBE143-67E5-4973-8A42-E32DC70B7371}\" "
              "intid=\"{CCEB3BF5-2AD9-4EEF-8556-374337DE3190}\"/>"
              "<default_config><config_str>Warning=\"on\"</config_str></default_config></logger_config>");
    WriteTicketedPackage(folder.File("in.xps"), {PageCopyCountTicket(), "", {""}});
    ProgramRun run = Validate(folder.File("in.xps"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(Log().find("JobTicketSchema::ValidateStartElement: Job print ticket schema validation failed"), std::string::npos)
        << Log();
}

// A configuration that the filters cannot use leaves their log off: the stop line says so, and why,
// rather than send the user to a log that was never written.
TEST_F(XpsPipeValidation, TheStopLineSaysWhyTheUsersLoggerConfigurationCannotBeUsed)
{
    const std::string config = folder.File("loggerconfig.xml");
    const std::string nested = "<!DOCTYPE logger_config [<!ENTITY a0 \"" + std::string(64, 'x') + "\">"
                               "<!ENTITY a1 \"&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;&a0;\">"
                               "<!ENTITY a2 \"&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;&a1;\">"
                               "<!ENTITY a3 \"&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;&a2;\">"
                               "<!ENTITY a4 \"&a3;&a3;&a3;&a3;&a3;&a3;&a3;&a3;&a3;&a3;&a3;&a3;&a3;&a3;&a3;&a3;\">"
                               "<!ENTITY a5 \"&a4;&a4;&a4;&a4;&a4;&a4;&a4;&a4;&a4;&a4;&a4;&a4;&a4;&a4;&a4;&a4;\">]>";
    const struct {
        const char* what;
        std::function<void()> make;
        std::string problem;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(config.c_str(), 0600), 0); }, "it is a FIFO"},
        {"larger than 1 MB",
         [&] { WriteFile(config, testsupport::ScribixConfigXml(SCRIBIX_PATH, std::string(1 << 20, ' ') + "Warning=\"on\"")); },
         "larger than 1048576 bytes"},
        {"entities that expand to gigabytes",
         [&] {
             WriteFile(config, nested + testsupport::ScribixConfigXml(SCRIBIX_PATH, "&a5;&a5;&a5;&a5;&a5;&a5;&a5;&a5;Warning=\"on\""));
         },
         "the filters' XML reader refuses it (it is not well-formed, or its entities expand too far)"},
        {"no interface id", [&] { WriteFile(config, "<logger_config><logger_id classid=\"{88DBE143-67E5-4973-8A42-E32DC70B7371}\"/></logger_config>"); },
         "its logger_id needs both a classid and an intid"},
    };
    WriteTicketedPackage(folder.File("in.xps"), {PageCopyCountTicket(), "", {""}});
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        std::filesystem::remove(config);
        testCase.make();
        ProgramRun run = Validate(folder.File("in.xps"));
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "xpspipe: the job was stopped by filter 1 (Tickwise.so): 0x80004005 Unspecified failure (the filters' log is off: " +
                               config + " cannot be used: " + testCase.problem + ")\n");
        EXPECT_FALSE(std::filesystem::exists(folder.File("XPS.log")));
        EXPECT_TRUE(std::filesystem::is_empty(folder.File("tmp")));
    }
}

// A usable configuration whose logger plug-in the filter refuses (another user can write it, it is
// missing, the one beside the filter is missing, it is a FIFO, or it is a filter plug-in) leaves
// the log off: the stop line says so. None of them holds the job: a FIFO is not opened, and a
// filter plug-in asked for a logger fails at once.
TEST_F(XpsPipeValidation, TheStopLineSaysWhenTheFilterRefusesTheConfiguredLoggerPlugIn)
{
    const std::string config = folder.File("loggerconfig.xml");
    const std::string shared = folder.File("Shared.so");
    WriteFile(shared, "a logger");
    chmod(shared.c_str(), 0775);
    const std::string fifo = folder.File("Fifo.so");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string passFilter = (std::filesystem::path(TICKWISE_PATH).parent_path() / "PassFilter.so").string();
    // A copy of the filter in a folder without a logger beside it.
    std::filesystem::create_directory(folder.File("lib"));
    const std::string filter = folder.File("lib/Tickwise.so");
    std::filesystem::copy_file(TICKWISE_PATH, filter);
    // A copy of a filter plug-in is no logger either.
    const std::string passCopy = folder.File("PassCopy.so");
    std::filesystem::copy_file(passFilter, passCopy);
    chmod(passCopy.c_str(), 0755);
    const std::string ids = "classid=\"{88DBE143-67E5-4973-8A42-E32DC70B7371}\" intid=\"{CCEB3BF5-2AD9-4EEF-8556-374337DE3190}\"";
    const struct {
        const char* what;
        std::string configuration;
        std::string filter;
        std::string problem;
    } cases[] = {
        {"writable by others", testsupport::ScribixConfigXml(shared, "Error=\"on\""), "validation",
         "the logger plug-in " + shared + " cannot be used: writable by users other than its owner"},
        {"missing", testsupport::ScribixConfigXml(folder.File("Missing.so"), "Error=\"on\""), "validation",
         "the logger plug-in " + folder.File("Missing.so") + " cannot be used: No such file or directory"},
        {"none beside the filter", "<logger_config><logger_id " + ids + "/><default_config><config_str>Error=\"on\"</config_str></default_config></logger_config>",
         filter, "the logger plug-in " + folder.File("lib/Tickwix0.so") + " cannot be used: No such file or directory"},
        {"a FIFO", testsupport::ScribixConfigXml(fifo, "Error=\"on\""), "validation",
         "the logger plug-in " + fifo + " cannot be used: not a regular file"},
        {"the filter plug-in itself", testsupport::ScribixConfigXml(TICKWISE_PATH, "Error=\"on\""), "validation",
         std::string("the logger plug-in ") + TICKWISE_PATH + " cannot be used: it is the filter plug-in Tickwise.so, not a logger"},
        {"another filter plug-in", testsupport::ScribixConfigXml(passFilter, "Error=\"on\""), "validation",
         "the logger plug-in " + passFilter + " cannot be used: it is the filter plug-in PassFilter.so, not a logger"},
        {"a copy of a filter plug-in", testsupport::ScribixConfigXml(passCopy, "Error=\"on\""), "validation",
         "the logger plug-in " + passCopy + " cannot be used: it is the filter plug-in PassFilter.so, not a logger"},
    };
    WriteTicketedPackage(folder.File("in.xps"), {PageCopyCountTicket(), "", {""}});
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        WriteFile(config, testCase.configuration);
        ProgramRun run = RunXpsPipe({"--filter", testCase.filter, folder.File("in.xps"), folder.File("out.xps")}, 20);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "xpspipe: the job was stopped by filter 1 (Tickwise.so): 0x80004005 Unspecified failure (the filters' log is off: " +
                               testCase.problem + "; its settings are in " + config + ")\n");
        EXPECT_FALSE(std::filesystem::exists(folder.File("XPS.log")));
    }
}

// The stop line sends the user to the log only where the filter's logger plug-in is a logger: a
// library that loads but gives no logger (the platform's, one without the class export such as
// the system's zlib, a filter plug-in that is no byte-for-byte copy of one), or that cannot be
// loaded at all (a program), leaves the log off, and the stop line says why, as the filter found.
TEST_F(XpsPipeValidation, TheStopLineSaysWhenTheConfiguredLibraryGivesNoLogger)
{
    const std::string config = folder.File("loggerconfig.xml");
    const std::filesystem::path lib = std::filesystem::path(TICKWISE_PATH).parent_path();
    // A filter plug-in with a byte more: no copy of one, yet still one.
    const std::string appended = folder.File("PassPlus.so");
    std::filesystem::copy_file(lib / "PassFilter.so", appended);
    {
        std::ofstream more(appended, std::ios::binary | std::ios::app);
        more << 'x';
    }
    chmod(appended.c_str(), 0755);
    struct Case {
        std::string library;
        std::string why;
    };
    std::vector<Case> cases = {
        {(lib / "libxpsplatform.so").string(), "it is no logger: it does not export DllGetClassObject"},
        {XPSPIPE_PATH, "it cannot be loaded: "},
        {appended, "it is no logger: it gives no object of class {88DBE143-67E5-4973-8A42-E32DC70B7371}"},
    };
    // The system's zlib, where this program has it loaded.
    if (void* zlib = dlopen("libz.so.1", RTLD_LAZY | RTLD_NOLOAD)) {
        link_map* map = nullptr;
        if (dlinfo(zlib, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name[0] == '/') {
            cases.push_back({map->l_name, "it is no logger: it does not export DllGetClassObject"});
        }
        dlclose(zlib);
    }
    WriteTicketedPackage(folder.File("in.xps"), {PageCopyCountTicket(), "", {""}});
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.library);
        WriteFile(config, testsupport::ScribixConfigXml(testCase.library, "Error=\"on\" Warning=\"on\""));
        ProgramRun run = RunXpsPipe({"--filter", "validation", folder.File("in.xps"), folder.File("out.xps")}, 20);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1);
        const std::string off = "(Tickwise.so): 0x80004005 Unspecified failure (the filters' log is off: the logger plug-in " +
                                testCase.library + " cannot be used: " + testCase.why;
        EXPECT_NE(run.err.find(off), std::string::npos) << run.err;
        EXPECT_TRUE(run.err.ends_with("; its settings are in " + config + ")\n")) << run.err;
        EXPECT_FALSE(std::filesystem::exists(folder.File("XPS.log")));
    }
}

// A logger that is one but writes nothing for the stopping filter (its levels off, its log file in a
// folder that does not exist, a file an earlier job wrote that this one left as it was) does not
// send the user to the log either; one whose file's path is longer than the logger takes writes no
// file at all. The settings of the filter's own component count, as the filter reads them.
TEST_F(XpsPipeValidation, TheStopLineSaysWhenTheLoggerWroteNothing)
{
    const std::string config = folder.File("loggerconfig.xml");
    const std::string settings = "; its settings are in " + config + ")\n";
    const std::string prefix = "xpspipe: the job was stopped by filter 1 (Tickwise.so): 0x80004005 Unspecified failure";
    const std::string component = "<component_config component_name=\"PrintTicketValidation\"><config_str>Warning=\"on\" "
                                  "OutputLocation=\"validation.log\"</config_str></component_config>";
    const struct {
        const char* what;
        std::string defaultSettings;
        std::string more;
        std::string earlierLog;  // XPS.log before the job, when not empty
        std::string message;
    } cases[] = {
        {"every level off", "Error=\"off\" Warning=\"off\"", "", "", prefix + " (nothing was written to the filters' log " + folder.File("XPS.log") + settings},
        {"an earlier job's log", "Error=\"off\"", "", "earlier lines\r\n", prefix + " (nothing was written to the filters' log " + folder.File("XPS.log") + settings},
        {"a folder that does not exist", "Warning=\"on\" OutputLocation=\"missing\\x.log\"", "", "",
         prefix + " (nothing was written to the filters' log " + folder.File("missing/x.log") + settings},
        {"longer than the logger takes", "Warning=\"on\" OutputLocation=\"" + std::string(260, 'l') + ".log\"", "", "",
         prefix + " (the filters' log is off: the log file that its settings name is longer than the logger's limit of 254 characters" + settings},
        {"the component's own log", "Warning=\"off\"", component, "", prefix + " (the filters' log tells why" + settings},
    };
    WriteTicketedPackage(folder.File("in.xps"), {PageCopyCountTicket(), "", {""}});
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        std::filesystem::remove(folder.File("XPS.log"));
        if (!testCase.earlierLog.empty()) WriteFile(folder.File("XPS.log"), testCase.earlierLog);
        WriteFile(config, testsupport::ScribixConfigXml(SCRIBIX_PATH, testCase.defaultSettings, testCase.more));
        ProgramRun run = RunXpsPipe({"--filter", "validation", folder.File("in.xps"), folder.File("out.xps")}, 20);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, testCase.message);
    }
    EXPECT_NE(ReadFile(folder.File("validation.log")).find("Job print ticket schema validation failed"), std::string::npos);
}

// The log files of the user's configuration are the filters' to write: the job's trace, its output
// and what goes to its standard output (the package, what --verbose tells, a trace) are none of
// them, by whichever name, so that an earlier log is kept and the stop line tells truly whether a
// filter wrote to it.
TEST_F(XpsPipeValidation, NothingOfTheJobsOwnGoesIntoTheFiltersLog)
{
    const std::string log = folder.File("XPS.log");
    const std::string own = folder.File("validation.log");
    const std::string component = "<component_config component_name=\"PrintTicketValidation\"><config_str>Warning=\"off\" "
                                  "OutputLocation=\"validation.log\"</config_str></component_config>";
    // The default names its file itself: a component without settings of its own reads the other
    // components' settings after the default's, as the filters do.
    WriteFile(folder.File("loggerconfig.xml"),
              testsupport::ScribixConfigXml(SCRIBIX_PATH, "Error=\"off\" Warning=\"off\" OutputLocation=\"XPS.log\"", component));
    std::filesystem::create_symlink("XPS.log", folder.File("link.log"));
    const std::string input = folder.File("in.xps");
    WriteTicketedPackage(input, {PageCopyCountTicket(), "", {""}});
    const std::string output = folder.File("out.xps");
    // Standard output appends to `file`, as ">>" does.
    auto appendingTo = [](const std::string& file) {
        return [file] {
            const int descriptor = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0666);
            if (descriptor < 0 || dup2(descriptor, STDOUT_FILENO) < 0) _exit(126);
            close(descriptor);
        };
    };
    const struct {
        std::vector<std::string> arguments;
        std::string intoLog;  // standard output appends to it, when not empty
        std::string message;
    } cases[] = {
        {{"--trace", log, input, output}, "", "--trace " + log + ": the trace must not be the filters' log " + log},
        {{"--trace", folder.File("link.log"), input, output}, "", "the trace must not be the filters' log " + log},
        {{"--trace", folder.File("./validation.log"), input, output}, "", "the trace must not be the filters' log " + own},
        {{input, log}, "", log + ": the output must not be the filters' log " + log},
        {{input, folder.File("link.log")}, "", "the output must not be the filters' log " + log},
        {{input, own}, "", "the output must not be the filters' log " + own},
        {{"--verbose", input, output}, log, "--verbose: standard output is the filters' log " + log},
        {{input, "-"}, own, "-: standard output is the filters' log " + own},
        {{"--trace", "-", input, output}, log, "--trace -: standard output is the filters' log " + log},
    };
    for (const auto& testCase : cases) {
        std::string line;
        for (const std::string& argument : testCase.arguments) line += argument + " ";
        SCOPED_TRACE(line);
        WriteFile(log, "earlier lines\r\n");
        WriteFile(own, "earlier lines of the filter's own\r\n");
        std::vector<std::string> arguments = {"--filter", "validation"};
        arguments.insert(arguments.end(), testCase.arguments.begin(), testCase.arguments.end());
        ProgramRun run = testCase.intoLog.empty() ? RunXpsPipe(arguments, 60)
                                                  : RunXpsPipe(arguments, 60, "", appendingTo(testCase.intoLog));
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(testCase.message), std::string::npos) << run.err;
        EXPECT_EQ(ReadFile(log), "earlier lines\r\n");
        EXPECT_EQ(ReadFile(own), "earlier lines of the filter's own\r\n");
        EXPECT_TRUE(std::filesystem::is_symlink(folder.File("link.log")));
        EXPECT_FALSE(std::filesystem::exists(output));
    }
    // Without a filter no logger runs, and the file is one like any other.
    ProgramRun plain = RunXpsPipe({"--trace", log, input, output}, 60);
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
}

// A logger plug-in that the user may not read cannot be loaded: the filter logs nothing, and the
// stop line says so. Run as another user than root, who may read any file.
TEST_F(XpsPipeValidation, TheStopLineSaysWhenTheLoggerPlugInCannotBeRead)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the job as another user";
    constexpr uid_t kNobody = 65534;
    const std::string config = folder.File("loggerconfig.xml");
    const std::string unreadable = folder.File("Unreadable.so");
    std::filesystem::copy_file(SCRIBIX_PATH, unreadable);
    ASSERT_EQ(chmod(unreadable.c_str(), 0311), 0);
    WriteFile(config, testsupport::ScribixConfigXml(unreadable, "Error=\"on\" Warning=\"on\""));
    WriteTicketedPackage(folder.File("in.xps"), {PageCopyCountTicket(), "", {""}});
    ASSERT_EQ(chmod(folder.Path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(folder.File("tmp").c_str(), 0777), 0);
    ProgramRun run = RunXpsPipe({"--filter", "validation", folder.File("in.xps"), folder.File("out.xps")}, 20, "", [] {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
    });
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("(the filters' log is off: the logger plug-in " + unreadable + " cannot be used: it cannot be loaded: "),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder.File("XPS.log")));
}

// The log of the job's own is turned on where the logger will write it: a temporary folder as long
// as the logger's limit to the log's path allows gives the filter's reason, one character more
// leaves the log off, and says so.
TEST_F(XpsPipeValidation, TheLogOfTheJobsOwnKeepsToTheLoggersLimitToItsPath)
{
    std::filesystem::remove(folder.File("loggerconfig.xml"));
    // "<folder>/xpspipe-log.XXXXXX" and "\filters.log" after it take 31 of the 254 characters.
    std::string longest = folder.File("tmp");
    while (longest.size() < 223) longest += longest.size() % 50 == 0 ? '/' : 'd';
    if (longest.back() == '/') longest.back() = 'd';
    WriteTicketedPackage(folder.File("in.xps"), {PageCopyCountTicket(), "", {""}});
    const std::string prefix = "xpspipe: the job was stopped by filter 1 (Tickwise.so): 0x80004005 Unspecified failure";
    for (const std::string& temporary : {longest, longest + "e"}) {
        std::filesystem::create_directories(temporary);
        setenv("TMPDIR", temporary.c_str(), 1);
        ProgramRun run = RunXpsPipe({"--filter", "validation", folder.File("in.xps"), folder.File("out.xps")});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, temporary == longest ? prefix + ": Job print ticket schema validation failed; psk:PageCopyCount found\n"
                                                : prefix + " (the filters' log is off: a log in the temporary folder " + temporary +
                                                      " would pass the logger's limit of 254 characters to its path)\n");
        EXPECT_TRUE(std::filesystem::is_empty(temporary));
    }
}

// The log of the job's own goes with the job when a signal ends it.
TEST_F(XpsPipeValidation, ASignalLeavesNoLogOfTheJobsOwn)
{
    std::filesystem::remove(folder.File("loggerconfig.xml"));
    WriteTicketedPackage(folder.File("in.xps"), {"", "", std::vector<std::string>(3000, "")});
    const std::string trace = folder.File("trace.fifo");
    ASSERT_EQ(mkfifo(trace.c_str(), 0600), 0);
    pid_t job = StartXpsPipe({"--trace", trace, "--filter", "validation", folder.File("in.xps"), folder.File("out.xps")});
    ASSERT_GT(job, 0);
    std::FILE* reading = std::fopen(trace.c_str(), "r");  // once the job has opened its trace
    ASSERT_NE(reading, nullptr);
    char first[64];
    ASSERT_GT(std::fread(first, 1, sizeof first, reading), 0u);
    // The job now holds the log of its own, and stops once the FIFO's buffer is full.
    EXPECT_FALSE(std::filesystem::is_empty(folder.File("tmp")));
    usleep(300 * 1000);
    ASSERT_EQ(kill(job, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(job, &status, 0), job);
    std::fclose(reading);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(std::filesystem::is_empty(folder.File("tmp")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("out.xps")));
}

TEST_F(XpsPipeValidation, StopsAtJobAndDocumentTicketsUnderAnyPrefixes)
{
    const std::string otherPrefixes = Ticket(ParameterInit("k1:PageCopyCount", "4", "p1"), "p1", "k1");
    WriteFile(folder.File("job_ticket.xml"), PageCopyCountTicket());
    const struct {
        const char* what;
        JobTickets tickets;
        std::vector<std::string> options;
        std::size_t sentBefore;
        const char* warning;
    } cases[] = {
        {"job ticket", {PageCopyCountTicket(), "", {"", ""}}, {}, 1, "Job print ticket schema validation failed"},
        {"job ticket given to xpspipe", {"", "", {"", ""}}, {"--ticket", folder.File("job_ticket.xml")}, 1,
         "Job print ticket schema validation failed"},
        {"the example ticket", {"", "", {"", ""}}, {"--ticket", std::string(XPSDRV_SAMPLE_TICKETS) + "/page-copy-count.xml"}, 1,
         "Job print ticket schema validation failed"},
        {"document ticket", {JobCopiesTicket(), PageCopyCountTicket(), {"", ""}}, {}, 2,
         "Document print ticket schema validation failed"},
        {"page ticket with other prefixes", {"", "", {otherPrefixes, ""}}, {}, 3, "Page print ticket schema validation failed"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        std::filesystem::remove(folder.File("XPS.log"));
        WriteTicketedPackage(folder.File("in.xps"), testCase.tickets);
        ProgramRun run = Validate(folder.File("in.xps"), testCase.options);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find("stopped by filter 1 (Tickwise.so): 0x80004005"), std::string::npos) << run.err;
        std::vector<std::string> read = Trace(0);
        ASSERT_GE(read.size(), testCase.sentBefore);
        EXPECT_EQ(Trace(1), std::vector<std::string>(read.begin(), read.begin() + static_cast<long>(testCase.sentBefore)));
        const std::string log = Log();
        EXPECT_NE(log.find(testCase.warning), std::string::npos) << log;
        EXPECT_NE(log.find("   psk:PageCopyCount found"), std::string::npos) << log;
    }
}

TEST_F(XpsPipeValidation, PassesJobsWithoutThePageCopyCountUnchanged)
{
    const struct {
        const char* what;
        JobTickets tickets;
    } cases[] = {
        {"copies of the job", {JobCopiesTicket(), JobCopiesTicket(), {JobCopiesTicket(), JobCopiesTicket()}}},
        {"no tickets", {"", "", {"", "", ""}}},
        {"the keyword in another letter case", {"", "", {Ticket(ParameterInit("psk:pagecopycount"))}}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        WriteTicketedPackage(folder.File("in.xps"), testCase.tickets);
        ProgramRun plain = RunXpsPipe({folder.File("in.xps"), folder.File("plain.xps")});
        ASSERT_EQ(plain.exitCode, 0) << plain.err;
        ProgramRun run = Validate(folder.File("in.xps"));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(Trace(1), Trace(0));
        EXPECT_EQ(AssembledParts(folder.File("out.xps"), true), AssembledParts(folder.File("plain.xps"), true));
    }
    EXPECT_EQ(Log().find("Warning"), std::string::npos);
}

// A FIFO or a huge file in the place of the logger's configuration or of its log file neither
// holds the filter at start-up nor stops the job: the job runs without logging to the file, and
// the debugger output says why. xpspipe is killed past the time bound, which fails the case.
TEST_F(XpsPipeValidation, AHostileLoggerConfigurationOrLogFileNeitherHoldsNorStopsTheJob)
{
    const std::string config = folder.File("loggerconfig.xml");
    const std::string logFile = folder.File("XPS.log");
    const std::string chatty = testsupport::ScribixConfigXml(SCRIBIX_PATH, R"(Trace="on" Entry="on" Exit="on")");
    int heldEnd = -1;  // a reader or writer that keeps a FIFO open and never reads or writes
    const struct {
        const char* what;
        std::function<void()> make;
        const char* debugText;
    } cases[] = {
        {"configuration: a FIFO that nobody writes to",
         [&] {
             std::filesystem::remove(config);
             ASSERT_EQ(mkfifo(config.c_str(), 0600), 0);
         },
         "Refusing logger configuration"},
        {"configuration: larger than 1 MB",
         [&] { WriteFile(config, testsupport::ScribixConfigXml(SCRIBIX_PATH, std::string(1 << 20, ' ') + "Trace=\"on\"")); },
         "larger than 1048576 bytes"},
        {"log file: a FIFO that nobody reads",
         [&] {
             WriteFile(config, chatty);
             ASSERT_EQ(mkfifo(logFile.c_str(), 0600), 0);
         },
         "ScribixFile::Log fopen failed"},
        {"log file: a FIFO held open by a reader that never reads",
         [&] {
             WriteFile(config, chatty);
             ASSERT_EQ(mkfifo(logFile.c_str(), 0600), 0);
             heldEnd = open(logFile.c_str(), O_RDONLY | O_NONBLOCK);
             ASSERT_GE(heldEnd, 0);
         },
         "the log file is not a regular file"},
    };
    const std::string debug = folder.File("debug.txt");
    setenv(kDebugOutputVariable, debug.c_str(), 1);
    WriteTicketedPackage(folder.File("in.xps"), {"", "", {"", ""}});
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        std::filesystem::remove(config);
        std::filesystem::remove(logFile);
        std::filesystem::remove(debug);
        std::filesystem::remove(folder.File("out.xps"));
        testCase.make();
        ProgramRun run = Validate(folder.File("in.xps"));
        if (heldEnd >= 0) close(heldEnd);
        heldEnd = -1;
        ASSERT_FALSE(run.timedOut) << "the job hung";
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(std::filesystem::exists(folder.File("out.xps")));
        EXPECT_NE(ReadFile(debug).find(testCase.debugText), std::string::npos) << ReadFile(debug);
    }
    unsetenv(kDebugOutputVariable);
}

TEST_F(XpsPipeValidation, AMalformedTicketStopsTheJob)
{
    WriteTicketedPackage(folder.File("in.xps"), {"", "", {"<psf:PrintTicket xmlns:psf=\"x\"><unclosed>", ""}});
    ProgramRun run = Validate(folder.File("in.xps"));
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("stopped by filter 1 (Tickwise.so): 0xC00CE500"), std::string::npos) << run.err;
    EXPECT_EQ(Trace(1).size(), 3u);  // the package, its sequence and its document
    EXPECT_FALSE(std::filesystem::exists(folder.File("out.xps")));
}

TEST_F(XpsPipeValidation, AShutdownDuringTheJobEndsItWithoutHanging)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    // The stage after the validation filter stops the job after its first page: the pipeline
    // asks every filter to shut down while the validation filter is still reading.
    ProgramRun run = Validate(SharedPackage("letter_52p_perpage_pt.xps"),
                              {"--filter", "pass", "--property", "TestShutdownAfterPages=1"});
    ASSERT_FALSE(run.timedOut) << "the job hung";
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("0x80004004"), std::string::npos) << run.err;
    // The validation filter stopped early: it sent fewer parts than the job has pages. (The reader
    // stops at the shutdown too, so its own trace may be no longer than the filter's.)
    EXPECT_LT(Trace(1).size(), 52u);
    EXPECT_FALSE(std::filesystem::exists(folder.File("out.xps")));
}

// Every shared package passes unchanged: the package written is the one written with no filter,
// part for part.
class SharedPackageValidation : public XpsPipeValidation, public ::testing::WithParamInterface<std::string> {};

TEST_P(SharedPackageValidation, PassesUnchanged)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    const std::string input = SharedPackage(GetParam());
    ProgramRun plain = RunXpsPipe({input, folder.File("plain.xps")}, 120);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    ProgramRun run = Validate(input);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Trace(1), Trace(0));
    EXPECT_EQ(AssembledParts(folder.File("out.xps")), AssembledParts(folder.File("plain.xps")));
    EXPECT_EQ(Log().find("Warning"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(SharedPackages, SharedPackageValidation, ::testing::ValuesIn(SharedValidPackages()), PackageTestName);

}  // namespace
}  // namespace host::pipetest
