// The exit code says whether the output was put in place, also when a signal that ends the program
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT and the others alike) comes just before, during or after that: one that comes before the
// output has its name ends the program by the signal, with the earlier file as it was and nothing
// else left; one that comes while the name is being given waits for the outcome; one that comes
// once the output is in place ends the program with success. Each signal is sent while xpspipe is
// held at a system call of its own, so each moment is hit exactly.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "packagereader_builder.h"
#include "signalledrun.h"
#include "xpspipe_support.h"

namespace host::pipetest {
namespace {

namespace fs = std::filesystem;

// Those a user sends most; the others are handled alike (outputplacement_test).
constexpr int kSentSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

bool IsRename(const SystemCall& call)
{
    return call.number == SYS_rename || call.number == SYS_renameat || call.number == SYS_renameat2;
}

// The name a rename gives, at its entry.
std::string NewName(const SystemCall& call)
{
    const std::uint64_t address = call.number == SYS_rename ? call.arguments[1] : call.arguments[3];
    std::string name = ReadText(call.process, address);
    return name.substr(name.rfind('/') + 1);
}

// The moments of the program's work, each as a test of its system calls. A moment keeps what it has
// seen so far.
using Moment = std::function<bool(const SystemCall&)>;

// The return of the rename that gives `name` to the output, with the signals held around it.
Moment WhenRenamedTo(const std::string& name)
{
    auto ours = std::make_shared<bool>(false);
    return [ours, name](const SystemCall& call) {
        if (!IsRename(call)) return false;
        if (call.entry) {
            *ours = NewName(call) == name;
            return false;
        }
        return *ours && call.result == 0;
    };
}

// The `count`th stop after the output was given `name` and its folder's flush began (1: that
// flush's entry).
Moment AfterTheFolderFlush(const std::string& name, int count)
{
    auto renamed = WhenRenamedTo(name);
    auto state = std::make_shared<std::pair<bool, int>>(false, 0);  // renamed, stops since the flush began
    return [renamed, state, count](const SystemCall& call) {
        if (!state->first) {
            state->first = renamed(call);
            return false;
        }
        if (state->second == 0 && !(call.entry && call.number == SYS_fsync)) return false;
        return ++state->second == count;
    };
}

// The entry of the first flush to the disk: the package's data, before it has any name.
Moment BeforeTheOutputHasAName()
{
    return [](const SystemCall& call) { return call.entry && (call.number == SYS_fsync || call.number == SYS_fdatasync); };
}

// The return of the first flush to the disk: the package's data, before it has any name.
Moment AsTheFirstFlushReturns()
{
    return [](const SystemCall& call) { return !call.entry && (call.number == SYS_fsync || call.number == SYS_fdatasync); };
}

// The entry of the `count`th write to standard output.
Moment AtWriteToStandardOutput(int count)
{
    auto writes = std::make_shared<int>(0);
    return [writes, count](const SystemCall& call) {
        return call.entry && call.number == SYS_write && call.arguments[0] == 1 && ++*writes == count;
    };
}

// The first call after the last write to standard output: the look at what standard output is,
// to flush it where it is a file.
Moment AfterTheLastWriteToStandardOutput()
{
    auto wrote = std::make_shared<bool>(false);
    return [wrote](const SystemCall& call) {
        if (!call.entry) return false;
        if (call.number == SYS_write && call.arguments[0] == 1) *wrote = true;
        const bool looksAtIt = (call.number == SYS_fstat && call.arguments[0] == 1) ||
                               (call.number == SYS_newfstatat && call.arguments[0] == 1);
        return *wrote && looksAtIt;
    };
}

class XpsPipePlacementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        input = folder.File("in.xps");
        output = folder.File("out.xps");
        ASSERT_TRUE(test::WriteZip(input, test::MinimalPackage()));
    }

    // The run, skipped (with one line) where no process may be traced.
    SignalledRun Run(const std::vector<std::string>& arguments, int signalNumber, const Moment& moment,
                     const std::string& standardOutput = "")
    {
        SignalledRun run = RunXpsPipeSignalledAt(arguments, signalNumber, moment, standardOutput);
        EXPECT_TRUE(run.signalled) << "the moment never came";
        return run;
    }

    bool Traceable()
    {
        return RunXpsPipeSignalledAt({"--version"}, SIGTERM, [](const SystemCall&) { return false; }).traced;
    }

    ScratchFolder folder;
    std::string input;
    std::string output;
};

TEST_F(XpsPipePlacementTest, ASignalOnceTheOutputHasItsNameEndsWithSuccess)
{
    if (!Traceable()) GTEST_SKIP() << "the system lets no process be traced here";
    const struct {
        const char* what;
        std::function<Moment()> moment;
    } moments[] = {
        {"as the rename returns, signals held", [] { return WhenRenamedTo("out.xps"); }},
        {"at the flush of the folder", [] { return AfterTheFolderFlush("out.xps", 1); }},
        {"as the flush of the folder returns", [] { return AfterTheFolderFlush("out.xps", 2); }},
        {"at the first call of the clean-up", [] { return AfterTheFolderFlush("out.xps", 3); }},
        {"later in the clean-up", [] { return AfterTheFolderFlush("out.xps", 12); }},
    };
    for (const auto& moment : moments) {
        for (int signalNumber : kSentSignals) {
            SCOPED_TRACE(std::string(moment.what) + ", " + strsignal(signalNumber));
            WriteFile(output, "old");
            SignalledRun run = Run({input, output}, signalNumber, moment.moment());
            EXPECT_EQ(run.run.signal, 0) << strsignal(run.run.signal);
            EXPECT_EQ(run.run.exitCode, 0) << run.run.err;
            EXPECT_EQ(AssembledParts(output, true).count("/Documents/1/Pages/2.fpage"), 1u);
            EXPECT_EQ(folder.Files(), (std::vector<std::string>{"in.xps", "out.xps"}));
        }
    }
}

TEST_F(XpsPipePlacementTest, ASignalBeforeTheOutputHasItsNameEndsByTheSignal)
{
    if (!Traceable()) GTEST_SKIP() << "the system lets no process be traced here";
    for (int signalNumber : kSentSignals) {
        SCOPED_TRACE(strsignal(signalNumber));
        WriteFile(output, "old");
        SignalledRun run = Run({input, output}, signalNumber, BeforeTheOutputHasAName());
        EXPECT_EQ(run.run.signal, signalNumber) << run.run.exitCode << " " << run.run.err;
        EXPECT_EQ(ReadFile(output), "old");
        EXPECT_EQ(folder.Files(), (std::vector<std::string>{"in.xps", "out.xps"}));
    }
}

// A disk that fails the flush of the package's data leaves the earlier output as it was; one that
// fails only the flush of the folder once the output has its name leaves the output in place, and
// the program ends with 0 and a line that says so: a non-zero exit would tell that the earlier file
// was kept.
TEST_F(XpsPipePlacementTest, TheExitCodeSaysWhetherTheOutputIsInPlaceWhenTheDiskFails)
{
    if (!Traceable()) GTEST_SKIP() << "the system lets no process be traced here";
    const struct {
        const char* what;
        std::function<Moment()> moment;
        bool placed;
        std::string message;
    } moments[] = {
        {"the package's data", [] { return AsTheFirstFlushReturns(); }, false,
         "xpspipe: " + output + ": cannot write the package: input/output error\n"},
        {"the folder", [] { return AfterTheFolderFlush("out.xps", 2); }, true,
         "xpspipe: " + output + ": is in place, but its folder cannot be flushed to the disk: input/output error\n"},
    };
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.what);
        WriteFile(output, "old");
        SignalledRun run = RunXpsPipeFailingAt({input, output}, EIO, moment.moment());
        if (!run.traced) GTEST_SKIP() << "no system call's result can be set on this machine";
        EXPECT_TRUE(run.signalled) << "the moment never came";
        EXPECT_EQ(run.run.exitCode, moment.placed ? 0 : 4) << run.run.err;
        EXPECT_EQ(run.run.err, moment.message);
        if (moment.placed) {
            EXPECT_EQ(AssembledParts(output, true).count("/Documents/1/Pages/2.fpage"), 1u);
        } else {
            EXPECT_EQ(ReadFile(output), "old");
        }
        EXPECT_EQ(folder.Files(), (std::vector<std::string>{"in.xps", "out.xps"}));
    }
}

// The `count`th flush to the disk, at its entry or its return. With a trace in a file, the first is
// the trace's, as it is closed; the second the package's data.
Moment AtTheFlush(int count, bool entry)
{
    auto flushes = std::make_shared<int>(0);
    return [flushes, count, entry](const SystemCall& call) {
        if (call.entry != entry || (call.number != SYS_fsync && call.number != SYS_fdatasync)) return false;
        return ++*flushes == count;
    };
}

// A trace in a file that a signal ends the job before it is closed whole goes, as a trace that could
// not be written does: what is left of it (its last line cut short where the signal comes mid-job)
// would pass for the record of the whole job. Once closed it stays, whatever becomes of the output.
// The file behind a link goes, the link stays; an earlier trace was emptied as the job began.
TEST_F(XpsPipePlacementTest, ASignalBeforeTheTraceIsClosedWholeRemovesIt)
{
    if (!Traceable()) GTEST_SKIP() << "the system lets no process be traced here";
    const struct {
        const char* what;
        std::function<Moment()> moment;
        bool closed;
        bool placed;
    } moments[] = {
        {"as the trace is flushed", [] { return AtTheFlush(1, true); }, false, false},
        {"as the trace's flush returns", [] { return AtTheFlush(1, false); }, false, false},
        {"as the package's data is flushed", [] { return AtTheFlush(2, true); }, true, false},
        {"once the output has its name", [] { return WhenRenamedTo("out.xps"); }, true, true},
    };
    const struct {
        const char* what;
        const char* named;    // on the command line
        const char* written;  // the file behind it
        bool earlier;
    } traces[] = {
        {"a new trace", "trace.txt", "trace.txt", false},
        {"over an earlier trace", "trace.txt", "trace.txt", true},
        {"through a link", "link.txt", "trace.txt", true},
        {"through a link to a new name", "link.txt", "trace.txt", false},
    };
    const std::string reference = folder.File("reference.txt");
    ASSERT_EQ(RunXpsPipe({"--trace", reference, input, output}).exitCode, 0);
    const std::string whole = ReadFile(reference);
    ASSERT_FALSE(whole.empty());
    fs::remove(reference);
    fs::create_symlink("trace.txt", folder.File("link.txt"));
    for (const auto& moment : moments) {
        for (const auto& trace : traces) {
            SCOPED_TRACE(std::string(moment.what) + ", " + trace.what);
            WriteFile(output, "old");
            fs::remove(folder.File(trace.written));
            if (trace.earlier) WriteFile(folder.File(trace.written), "earlier trace");
            SignalledRun run = Run({"--trace", folder.File(trace.named), input, output}, SIGTERM, moment.moment());
            EXPECT_EQ(run.run.signal, moment.placed ? 0 : SIGTERM) << run.run.err;
            EXPECT_EQ(run.run.exitCode, moment.placed ? 0 : -1) << run.run.err;
            EXPECT_EQ(ReadFile(output) == "old", !moment.placed);
            EXPECT_EQ(fs::exists(folder.File(trace.written)), moment.closed);
            if (moment.closed) {
                EXPECT_EQ(ReadFile(folder.File(trace.written)), whole);
            }
            EXPECT_TRUE(fs::is_symlink(folder.File("link.txt")));
        }
    }
}

// A job with filters has a log of its own in the temporary folder: it goes whichever way a signal
// ends the job.
TEST_F(XpsPipePlacementTest, ASignalLeavesNoLogOfTheJobsOwnEitherWay)
{
    if (!Traceable()) GTEST_SKIP() << "the system lets no process be traced here";
    test::Entries entries = test::MinimalPackage();
    test::Replace(entries, "Metadata/Job_PT.xml",
                  "<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" version=\"1\"/>");
    ASSERT_TRUE(test::WriteZip(input, entries));
    const std::string temporary = folder.File("tmp");
    fs::create_directory(temporary);
    fs::create_directory(folder.File("allusers"));
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* name : {"TMPDIR", "ALLUSERSPROFILE"}) {
        const char* value = std::getenv(name);
        saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    setenv("TMPDIR", temporary.c_str(), 1);
    setenv("ALLUSERSPROFILE", folder.File("allusers").c_str(), 1);
    const struct {
        const char* what;
        std::function<Moment()> moment;
        bool placed;
    } moments[] = {
        {"before the output has its name", [] { return BeforeTheOutputHasAName(); }, false},
        {"in the clean-up", [] { return AfterTheFolderFlush("out.xps", 12); }, true},
    };
    for (const auto& moment : moments) {
        for (int signalNumber : {SIGTERM, SIGQUIT}) {
            SCOPED_TRACE(std::string(moment.what) + ", " + strsignal(signalNumber));
            fs::remove(output);
            SignalledRun run = Run({"--filter", "pass", input, output}, signalNumber, moment.moment());
            EXPECT_EQ(run.run.signal, moment.placed ? 0 : signalNumber) << run.run.err;
            EXPECT_EQ(run.run.exitCode, moment.placed ? 0 : -1) << run.run.err;
            EXPECT_EQ(fs::exists(output), moment.placed);
            EXPECT_TRUE(fs::is_empty(temporary));
        }
    }
    for (const auto& [name, value] : saved) {
        if (value) setenv(name.c_str(), value->c_str(), 1); else unsetenv(name.c_str());
    }
}

// To standard output the package is in place once its last byte is written: a signal after that
// ends the program with success; one while bytes remain stops the copy and ends it by the signal.
TEST_F(XpsPipePlacementTest, ToStandardOutputTheLastByteDecides)
{
    if (!Traceable()) GTEST_SKIP() << "the system lets no process be traced here";
    // A package of several blocks of the copy: a picture of noise, which no compression shortens.
    test::Entries entries = test::MinimalPackage();
    std::string picture("\x89PNG\r\n\x1a\n", 8);
    std::uint32_t noise = 1;
    while (picture.size() < 256 * 1024) {
        noise = noise * 1664525u + 1013904223u;
        picture += static_cast<char>(noise >> 24);
    }
    test::Replace(entries, "Resources/a.png", picture);
    ASSERT_TRUE(test::WriteZip(input, entries));
    const std::string streamed = folder.File("streamed.xps");
    for (int signalNumber : kSentSignals) {
        SCOPED_TRACE(strsignal(signalNumber));
        SignalledRun whole = Run({input, "-"}, signalNumber, AfterTheLastWriteToStandardOutput(), streamed);
        EXPECT_EQ(whole.run.signal, 0) << strsignal(whole.run.signal);
        EXPECT_EQ(whole.run.exitCode, 0) << whole.run.err;
        EXPECT_EQ(AssembledParts(streamed, true).at("/Resources/a.png"), picture);

        SignalledRun cut = Run({input, "-"}, signalNumber, AtWriteToStandardOutput(1), streamed);
        EXPECT_EQ(cut.run.signal, signalNumber) << cut.run.exitCode << " " << cut.run.err;
        EXPECT_LT(fs::file_size(streamed), fs::file_size(input));
    }
}

}  // namespace
}  // namespace host::pipetest
