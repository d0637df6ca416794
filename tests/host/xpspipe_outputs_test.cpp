// What xpspipe writes, and where it refuses to: the output is a regular file (through links), a new
// name, or standard output as "-"; the trace replaces nothing the job reads or writes; a signal
// leaves no file; failed writes of what it tells are reported; messages quote names from the
// package in one printable line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include "packagereader_builder.h"
#include "xpspipe_support.h"

namespace host::pipetest {
namespace {

namespace fs = std::filesystem;

// One line on standard error, naming the program.
void ExpectOneLine(const ProgramRun& run)
{
    EXPECT_TRUE(run.err.starts_with("xpspipe: ")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

void WritePackage(const std::string& path, const test::Entries& entries) { ASSERT_TRUE(test::WriteZip(path, entries)); }

// A job of `pages` small pages, long enough for its trace to fill a pipe.
test::Entries LongJob(int pages)
{
    test::Entries entries = test::MinimalPackage();
    std::vector<std::string> names;
    for (int page = 1; page <= pages; ++page) {
        names.push_back("Pages/" + std::to_string(page) + ".fpage");
        test::Replace(entries, "Documents/1/" + names.back(), test::Page(std::to_string(page)));
    }
    test::Replace(entries, "Documents/1/FixedDocument.fdoc", test::FixedDocument(names));
    return entries;
}

// In the child before the program starts: standard output becomes a pipe whose reading end is
// closed.
void WriteIntoAClosedPipe()
{
    int ends[2];
    if (pipe(ends) != 0) _exit(126);
    close(ends[0]);
    dup2(ends[1], STDOUT_FILENO);
    close(ends[1]);
}

bool IsFifo(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

TEST(XpsPipeOutputTest, RefusesAnOutputThatIsNoRegularFile)
{
    ScratchFolder folder;
    const std::string input = folder.File("in.xps");
    WritePackage(input, test::MinimalPackage());
    ASSERT_EQ(mkfifo(folder.File("fifo").c_str(), 0600), 0);
    fs::create_directory(folder.File("folder"));
    fs::create_symlink(folder.File("fifo"), folder.File("link-to-fifo"));
    int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = folder.File("socket");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const struct {
        std::string output;
        const char* message;
    } cases[] = {
        {folder.File("fifo"), ": is a FIFO; the package goes to a regular file, or to standard output as -"},
        {folder.File("link-to-fifo"), ": is a FIFO;"},
        {folder.File("socket"), ": is a socket;"},
        {"/dev/null", ": is a device;"},
        {folder.File("folder"), ": is a folder; the package goes to a regular file"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.output);
        ProgramRun run = RunXpsPipe({input, test.output});
        EXPECT_EQ(run.exitCode, 2);
        ExpectOneLine(run);
        EXPECT_NE(run.err.find(test.output + test.message), std::string::npos) << run.err;
    }
    close(listening);
    EXPECT_TRUE(IsFifo(folder.File("fifo")));
    EXPECT_TRUE(fs::is_symlink(folder.File("link-to-fifo")));
    EXPECT_EQ(folder.Files(), (std::vector<std::string>{"fifo", "folder", "in.xps", "link-to-fifo", "socket"}));
}

// Standard output named by its link (/dev/stdout) gets the rule of what it is: a pipe is refused
// as a FIFO, with the hint to use "-", before the job runs; a file behind it is written.
TEST(XpsPipeOutputTest, StandardOutputByNameFollowsTheRuleOfWhatItIs)
{
    ScratchFolder folder;
    const std::string input = folder.File("in.xps");
    WritePackage(input, test::MinimalPackage());
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // The child's standard output is opened through the parent's descriptor: the pipe itself.
    ProgramRun run = RunXpsPipe({input, "/dev/stdout"}, 60, "/proc/self/fd/" + std::to_string(pipeEnds[1]));
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    EXPECT_EQ(run.exitCode, 2);
    ExpectOneLine(run);
    EXPECT_NE(run.err.find("/dev/stdout: is a FIFO; the package goes to a regular file, or to standard output as -"), std::string::npos)
        << run.err;

    run = RunXpsPipe({input, "/dev/stdout"}, 60, folder.File("redirected.xps"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(RunXpsPipe({input, folder.File("named.xps")}).exitCode, 0);
    EXPECT_TRUE(AssembledParts(folder.File("redirected.xps"), true) == AssembledParts(folder.File("named.xps"), true));
}

// A standard stream that the caller closed is no free number for the files the job opens: a name
// that goes through it (checked before the input is opened) never comes to name the input, and
// what is written to the stream fails as it would on the closed descriptor.
TEST(XpsPipeOutputTest, AClosedStandardStreamNeverNamesTheInput)
{
    ScratchFolder folder;
    const std::string input = folder.File("in.xps");
    WritePackage(input, test::MinimalPackage());
    const std::string original = ReadFile(input);
    const std::string output = folder.File("out.xps");
    const struct {
        int closed;
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;  // on standard error, when that is open
    } cases[] = {
        {STDOUT_FILENO, {input, "/dev/stdout"}, 2, "/dev/stdout: is a device"},
        {STDOUT_FILENO, {input, "/dev/fd/1"}, 2, "/dev/fd/1: is a device"},
        {STDOUT_FILENO, {input, "/proc/self/fd/1"}, 2, "/proc/self/fd/1: is a device"},
        {STDIN_FILENO, {input, "/dev/stdin"}, 2, "/dev/stdin: is a device"},
        {STDIN_FILENO, {input, "/dev/fd/0"}, 2, "/dev/fd/0: is a device"},
        {STDERR_FILENO, {input, "/dev/stderr"}, 2, ""},
        {STDOUT_FILENO, {input, "-"}, 4, "standard output: cannot write the package: "},
        {STDOUT_FILENO, {"--verbose", input, output}, 4, "cannot write to standard output: bad file descriptor"},
        {STDOUT_FILENO, {"--trace", "/dev/stdout", input, output}, 0, ""},
        {STDIN_FILENO, {"--trace", "/dev/fd/0", input, output}, 0, ""},
    };
    for (const auto& test : cases) {
        std::string line = "closed " + std::to_string(test.closed) + ":";
        for (const std::string& argument : test.arguments) line += " " + argument;
        SCOPED_TRACE(line);
        const int closed = test.closed;
        ProgramRun run = RunXpsPipe(test.arguments, 60, "", [closed] { close(closed); });
        EXPECT_EQ(run.exitCode, test.exitCode) << run.err;
        if (!test.message.empty()) {
            ExpectOneLine(run);
            EXPECT_NE(run.err.find(test.message), std::string::npos) << run.err;
        }
        EXPECT_EQ(ReadFile(input), original);
        EXPECT_EQ(fs::exists(output), test.exitCode == 0);
        fs::remove(output);
    }
}

// A descriptor's name (/dev/fd/N, /proc/self/fd/N) is taken for what it names when the job starts:
// one that is not open then would name whatever the job opens under its number later (the input,
// the output being written), and is refused; one that is open names its file for the whole job.
TEST(XpsPipeOutputTest, ADescriptorsNameIsWhatItNamesWhenTheJobStarts)
{
    ScratchFolder folder;
    const std::string input = folder.File("in.xps");
    WritePackage(input, test::MinimalPackage());
    const std::string original = ReadFile(input);
    const std::string output = folder.File("out.xps");
    // Only the standard streams are open, and descriptor 7 on a file when asked for.
    auto onlyStandardStreams = [] { close_range(3, ~0u, 0); };
    const std::string opened = folder.File("opened");
    auto openedAsSeven = [&] {
        close_range(3, ~0u, 0);
        if (open(opened.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) != 3 || dup2(3, 7) != 7) _exit(126);
        close(3);
    };
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } refused[] = {
        {{input, "/dev/fd/3"}, "/dev/fd/3: no such file, and none can be made in /dev/fd"},
        {{input, "/proc/self/fd/3"}, "/proc/self/fd/3: no such file, and none can be made in /proc/self/fd"},
        {{input, "/proc/thread-self/fd/4"}, "/proc/thread-self/fd/4: no such file, and none can be made in /proc/thread-self/fd"},
        {{input, "/dev/fd/9"}, "/dev/fd/9: no such file, and none can be made in /dev/fd"},
        {{"--trace", "/dev/fd/3", input, output}, "--trace /dev/fd/3: no such file, and none can be made in /dev/fd"},
        {{"--trace", "/dev/fd/4", input, output}, "--trace /dev/fd/4: no such file, and none can be made in /dev/fd"},
        {{"--trace", "/proc/self/fd/5", input, output}, "--trace /proc/self/fd/5: no such file, and none can be made in /proc/self/fd"},
    };
    for (const auto& test : refused) {
        SCOPED_TRACE(test.message);
        ProgramRun run = RunXpsPipe(test.arguments, 60, "", onlyStandardStreams);
        EXPECT_EQ(run.exitCode, 2);
        ExpectOneLine(run);
        EXPECT_NE(run.err.find(test.message), std::string::npos) << run.err;
        EXPECT_EQ(ReadFile(input), original);
        EXPECT_FALSE(fs::exists(output));
    }

    ProgramRun run = RunXpsPipe({input, "/dev/fd/7"}, 60, "", openedAsSeven);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(AssembledParts(opened, true).count("/Documents/1/Pages/2.fpage"), 1u);
    run = RunXpsPipe({"--trace", "/proc/self/fd/7", input, output}, 60, "", openedAsSeven);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(opened).rfind("stage 0 ", 0), 0u);
    EXPECT_EQ(ReadFile(input), original);
}

// A descriptor open on a file that no folder names any more (removed, or made in memory) is no
// output: the system shows its target as "<path> (deleted)", a name that would make a new file
// elsewhere (in the root folder, for one made in memory), and the file itself cannot be replaced.
TEST(XpsPipeOutputTest, ADescriptorOfAFileWithoutANameIsNoOutput)
{
    ScratchFolder folder;
    const std::string input = folder.File("in.xps");
    WritePackage(input, test::MinimalPackage());
    const std::string removed = folder.File("removed.xps");
    const std::string memory = "xpspipe-test-" + std::to_string(getpid());
    const struct {
        const char* what;
        std::function<int()> open;
        std::string shownAs;  // the name that must not come to be
    } cases[] = {
        {"removed",
         [&] {
             const int file = ::open(removed.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
             unlink(removed.c_str());
             return file;
         },
         removed + " (deleted)"},
        {"made in memory", [&] { return memfd_create(memory.c_str(), 0); }, "/memfd:" + memory + " (deleted)"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const std::function<int()> open = test.open;
        ProgramRun run = RunXpsPipe({input, "/dev/fd/7"}, 60, "", [open] {
            const int file = open();
            if (file < 0 || dup2(file, 7) != 7) _exit(126);
        });
        EXPECT_EQ(run.exitCode, 2);
        ExpectOneLine(run);
        EXPECT_NE(run.err.find("/dev/fd/7: is a file that no folder names"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(test.shownAs));
        EXPECT_EQ(folder.Files(), std::vector<std::string>{"in.xps"});
    }
}

// Standard output, where "-" sends the package or the trace and --verbose tells what the job did, is
// no file that the job reads and no second file that it writes: the package, the trace and the
// report never mix there, none is appended to the input or a ticket file, and an output that the
// job fails to replace stays as it was.
TEST(XpsPipeOutputTest, StandardOutputIsNoOtherFileOfTheJob)
{
    ScratchFolder folder;
    const std::string input = folder.File("in.xps");
    WritePackage(input, test::MinimalPackage());
    const std::string ticket = folder.File("ticket.xml");
    WriteFile(ticket, "<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" version=\"1\"/>");
    const std::string old = folder.File("old.xps");
    WriteFile(old, "old");
    const std::string trace = folder.File("trace.txt");
    WriteFile(trace, "trace");
    const std::map<std::string, std::string> before = {{input, ReadFile(input)}, {ticket, ReadFile(ticket)}, {old, "old"}, {trace, "trace"}};
    const std::string output = folder.File("out.xps");
    const struct {
        std::string standardOutput;  // appended to, as ">>" does
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {input, {input, "-"}, "-: standard output is the input " + input},
        {ticket, {"--ticket", ticket, input, "-"}, "-: standard output is the ticket file " + ticket},
        {input, {"--trace", "-", input, output}, "--trace -: standard output is the input " + input},
        {ticket, {"--trace", "-", "--user-ticket", ticket, input, output}, "--trace -: standard output is the ticket file " + ticket},
        {old, {"--trace", "-", input, old}, "--trace -: standard output is the output " + old},
        {trace, {"--trace", trace, input, "-"}, "--trace " + trace + ": the package goes to standard output"},
        {trace, {"--trace", "/dev/stdout", input, "-"}, "--trace /dev/stdout: the package goes to standard output"},
        {input, {"--verbose", input, output}, "--verbose: standard output is the input " + input},
        {ticket, {"-v", "--ticket", ticket, input, output}, "--verbose: standard output is the ticket file " + ticket},
        {trace, {"-v", "--trace", trace, input, output}, "--verbose: standard output is the trace " + trace},
        {old, {"-v", input, old}, "--verbose: standard output is the output " + old},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.message);
        const std::string appended = test.standardOutput;
        ProgramRun run = RunXpsPipe(test.arguments, 60, "", [appended] {
            const int file = open(appended.c_str(), O_WRONLY | O_APPEND);
            if (file < 0 || dup2(file, STDOUT_FILENO) != STDOUT_FILENO) _exit(126);
        });
        EXPECT_EQ(run.exitCode, 2);
        ExpectOneLine(run);
        EXPECT_NE(run.err.find(test.message), std::string::npos) << run.err;
        for (const auto& [path, bytes] : before) EXPECT_EQ(ReadFile(path), bytes) << path;
        EXPECT_FALSE(fs::exists(output));
    }
}

// Where the package goes to standard output, what --verbose tells goes to standard error, which then
// must not be standard output too ("2>&1"): the lines would come before the package's bytes, and
// the job end with success all the same.
TEST(XpsPipeOutputTest, WhatVerboseTellsNeverGoesIntoThePackage)
{
    ScratchFolder folder;
    const std::string input = folder.File("in.xps");
    WritePackage(input, test::MinimalPackage());
    const std::string both = folder.File("both");
    ProgramRun run = RunXpsPipe({"--verbose", input, "-"}, 60, both, [] {
        if (dup2(STDOUT_FILENO, STDERR_FILENO) != STDERR_FILENO) _exit(126);
    });
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(ReadFile(both), "xpspipe: --verbose: standard error is standard output, where the package goes\n");
}

// Every name that the file system takes is written, up to its longest, in any characters; a longer
// one is refused before the job runs, with the system's error in words.
TEST(XpsPipeOutputTest, WritesEveryNameTheFileSystemTakes)
{
    ScratchFolder folder;
    const std::string input = folder.File("in.xps");
    WritePackage(input, test::MinimalPackage());
    std::string japanese;
    for (int i = 0; i < 85; ++i) japanese += "\xE6\x97\xA5";
    for (const std::string& name : {std::string(249, 'a'), std::string(251, 'b') + ".xps", japanese}) {
        SCOPED_TRACE(name.size());
        ProgramRun run = RunXpsPipe({input, folder.File(name)});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(AssembledParts(folder.File(name), true).count("/Documents/1/Pages/2.fpage"), 1u);
        std::vector<std::string> expected = {"in.xps", name};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folder.Files(), expected);
        fs::remove(folder.File(name));
    }
    const std::string tooLong = folder.File(std::string(256, 'c'));
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } refused[] = {
        {{input, tooLong}, "xpspipe: " + tooLong + ": the name is too long\n"},
        {{"--trace", tooLong, input, folder.File("out.xps")}, "xpspipe: " + tooLong + ": the name is too long\n"},
    };
    for (const auto& test : refused) {
        ProgramRun run = RunXpsPipe(test.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, test.message);
        EXPECT_EQ(folder.Files(), std::vector<std::string>{"in.xps"});
    }
}

TEST(XpsPipeOutputTest, WritesThePackageToStandardOutputForDash)
{
    ScratchFolder folder;
    const std::string input = folder.File("in.xps");
    WritePackage(input, test::MinimalPackage());
    ASSERT_EQ(RunXpsPipe({input, folder.File("file.xps")}).exitCode, 0);

    ProgramRun run = RunXpsPipe({"--verbose", input, "-"}, 60, folder.File("streamed.xps"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // What the job did goes to standard error, beside the package.
    EXPECT_NE(run.err.find("writing standard output: 1 document, 2 pages"), std::string::npos) << run.err;
    EXPECT_TRUE(AssembledParts(folder.File("streamed.xps"), true) == AssembledParts(folder.File("file.xps"), true));

    // A failed job writes nothing there.
    test::Entries broken = test::MinimalPackage();
    test::Remove(broken, "Documents/1/Pages/2.fpage");
    WritePackage(folder.File("broken.xps"), broken);
    run = RunXpsPipe({folder.File("broken.xps"), "-"}, 60, folder.File("nothing.xps"));
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(ReadFile(folder.File("nothing.xps")), "");
}

TEST(XpsPipeOutputTest, WritesThroughASymbolicLinkAndKeepsIt)
{
    ScratchFolder folder;
    const std::string input = folder.File("in.xps");
    WritePackage(input, test::MinimalPackage());
    fs::create_directory(folder.File("real"));
    WriteFile(folder.File("real/old.xps"), "old bytes");
    fs::create_symlink("real/old.xps", folder.File("relative-link.xps"));
    fs::create_symlink(folder.File("real/new.xps"), folder.File("dangling-link.xps"));
    fs::create_symlink("relative-link.xps", folder.File("link-to-link.xps"));

    const struct {
        const char* link;
        const char* target;
    } cases[] = {
        {"relative-link.xps", "real/old.xps"},
        {"dangling-link.xps", "real/new.xps"},
        {"link-to-link.xps", "real/old.xps"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.link);
        ProgramRun run = RunXpsPipe({input, folder.File(test.link)});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(fs::is_symlink(folder.File(test.link)));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder.File(test.target))));
        EXPECT_EQ(AssembledParts(folder.File(test.target), true).count("/Documents/1/Pages/2.fpage"), 1u);
    }
    EXPECT_EQ(folder.Files(), (std::vector<std::string>{"dangling-link.xps", "in.xps", "link-to-link.xps", "real", "relative-link.xps"}));
}

TEST(XpsPipeOutputTest, RefusesATraceThatWouldReplaceWhatTheJobUses)
{
    ScratchFolder folder;
    const std::string input = folder.File("in.xps");
    WritePackage(input, test::MinimalPackage());
    const std::string original = ReadFile(input);
    const std::string ticket = folder.File("ticket.xml");
    const std::string ticketText =
        "<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" version=\"1\"/>";
    WriteFile(ticket, ticketText);
    WriteFile(folder.File("old.xps"), "old");
    fs::create_symlink(input, folder.File("link-to-input.xps"));
    fs::create_symlink("loop-b", folder.File("loop-a"));
    fs::create_symlink("loop-a", folder.File("loop-b"));
    const std::string output = folder.File("out.xps");

    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--trace", input, input, output}, "the trace must not be the input"},
        {{"--trace", folder.File("link-to-input.xps"), input, output}, "the trace must not be the input"},
        {{"--trace", folder.File("./in.xps"), input, output}, "the trace must not be the input"},
        {{"--trace", output, input, output}, "the trace must not be the output"},
        {{"--trace", folder.File("old.xps"), input, folder.File("old.xps")}, "the trace must not be the output"},
        {{"--trace", ticket, "--ticket", ticket, input, output}, "the trace must not be the ticket file"},
        {{"--trace", folder.File("missing/trace.txt"), input, output}, "there is no folder " + folder.File("missing")},
        {{"--trace", folder.Path().string(), input, output}, "is a folder"},
        {{"--trace", "-", input, "-"}, "the package goes to standard output"},
        {{"--ticket", ticket, input, ticket}, "the output must not be the ticket file"},
        {{"-", output}, "the input cannot be standard input"},
        {{input, folder.File("loop-a")}, folder.File("loop-a") + ": is a loop of symbolic links"},
        {{"--trace", folder.File("loop-b"), input, output}, folder.File("loop-b") + ": is a loop of symbolic links"},
    };
    for (const auto& test : cases) {
        std::string line;
        for (const std::string& argument : test.arguments) line += argument + " ";
        SCOPED_TRACE(line);
        ProgramRun run = RunXpsPipe(test.arguments, 60, folder.File("stdout"));
        EXPECT_EQ(run.exitCode, 2);
        ExpectOneLine(run);
        EXPECT_NE(run.err.find(test.message), std::string::npos) << run.err;
        EXPECT_EQ(ReadFile(input), original);
        EXPECT_EQ(ReadFile(ticket), ticketText);
        EXPECT_EQ(ReadFile(folder.File("old.xps")), "old");
        EXPECT_FALSE(fs::exists(output));
        EXPECT_TRUE(fs::is_symlink(folder.File("loop-a")) && fs::is_symlink(folder.File("loop-b")));
    }
}

// A trace and an output that name one new file, however differently (relative and absolute, "..",
// a link to the name yet to be made), are refused: the package would replace the trace, and the job
// would end with success without it.
TEST(XpsPipeOutputTest, RefusesATraceAndAnOutputOfOneNewFileHoweverNamed)
{
    ScratchFolder folder;
    const std::string input = folder.File("in.xps");
    WritePackage(input, test::MinimalPackage());
    fs::create_directory(folder.File("sub"));
    fs::create_symlink("new.xps", folder.File("link-to-new.xps"));
    fs::create_symlink("../new.xps", folder.File("sub/link-up-to-new.xps"));
    fs::create_symlink("sub", folder.File("link-to-sub"));
    const struct {
        std::string trace;
        std::string output;
    } cases[] = {
        {"new.xps", folder.File("new.xps")},
        {folder.File("new.xps"), "new.xps"},
        {"sub/../new.xps", "new.xps"},
        {"new.xps", "./sub/../new.xps"},
        {"link-to-new.xps", "new.xps"},
        {"new.xps", "link-to-new.xps"},
        {"sub/link-up-to-new.xps", "new.xps"},
        {"link-to-sub/../new.xps", "new.xps"},
        {"link-to-sub/new.xps", "sub/new.xps"},
    };
    const std::string place = folder.Path().string();
    for (const auto& test : cases) {
        SCOPED_TRACE("--trace " + test.trace + " " + test.output);
        ProgramRun run = RunXpsPipe({"--trace", test.trace, input, test.output}, 60, "", [&] {
            if (chdir(place.c_str()) != 0) _exit(126);
        });
        EXPECT_EQ(run.exitCode, 2);
        ExpectOneLine(run);
        EXPECT_NE(run.err.find("the trace must not be the output"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(folder.File("new.xps")));
        EXPECT_FALSE(fs::exists(folder.File("sub/new.xps")));
    }
    // Names alike that are two files stay apart.
    ProgramRun apart = RunXpsPipe({"--trace", "sub/new.xps", input, "new.xps"}, 60, "", [&] {
        if (chdir(place.c_str()) != 0) _exit(126);
    });
    EXPECT_EQ(apart.exitCode, 0) << apart.err;
    EXPECT_EQ(AssembledParts(folder.File("new.xps"), true).count("/Documents/1/Pages/2.fpage"), 1u);
    EXPECT_FALSE(LinesOfStage(Lines(ReadFile(folder.File("sub/new.xps"))), 0).empty());
}

// A filter's plug-in is a file the job reads too: a trace there would empty it under the running
// code (which ends with SIGBUS at its next page read in), an output would replace it. Both are
// refused, by whichever name, and the plug-in stays whole.
TEST(XpsPipeOutputTest, RefusesToWriteOverAPlugInTheJobHasLoaded)
{
    ScratchFolder folder;
    const std::string input = folder.File("in.xps");
    test::Entries entries = test::MinimalPackage();
    test::Replace(entries, "Metadata/Job_PT.xml",
                  "<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" version=\"1\"/>");
    WritePackage(input, entries);
    fs::create_directory(folder.File("plug"));
    const std::string plugIn = folder.File("plug/PassFilter.so");
    fs::copy_file(PASSFILTER_PATH, plugIn);
    const std::string original = ReadFile(plugIn);
    fs::create_symlink("plug/PassFilter.so", folder.File("link.so"));
    fs::create_hard_link(plugIn, folder.File("hard.so"));
    const std::string filter = plugIn + ":7E1A5C3B-9D24-4F8E-A6B1-3C5D7E9F0A21";
    const std::string output = folder.File("out.xps");
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--filter", filter, "--trace", plugIn, input, output}, "--trace " + plugIn + ": the trace must not be a program or library"},
        {{"--filter", filter, "--trace", folder.File("link.so"), input, output}, "the trace must not be a program or library"},
        {{"--filter", filter, "--trace", folder.File("hard.so"), input, output}, "the trace must not be a program or library"},
        {{"--filter", filter, input, plugIn}, plugIn + ": the output must not be a program or library"},
        {{"--filter", filter, input, folder.File("link.so")}, "the output must not be a program or library"},
        {{"--filter", filter, input, folder.File("hard.so")}, "the output must not be a program or library"},
    };
    for (const auto& test : cases) {
        std::string line;
        for (const std::string& argument : test.arguments) line += argument + " ";
        SCOPED_TRACE(line);
        ProgramRun run = RunXpsPipe(test.arguments);
        EXPECT_EQ(run.signal, 0) << strsignal(run.signal);
        EXPECT_EQ(run.exitCode, 2);
        ExpectOneLine(run);
        EXPECT_NE(run.err.find(test.message), std::string::npos) << run.err;
        EXPECT_TRUE(ReadFile(plugIn) == original) << "the plug-in was changed";
        EXPECT_TRUE(fs::is_symlink(folder.File("link.so")));
        EXPECT_FALSE(fs::exists(output));
    }
    // A copy that the job has not loaded is a file like any other.
    fs::remove(folder.File("hard.so"));
    fs::copy_file(PASSFILTER_PATH, folder.File("hard.so"));
    ProgramRun run = RunXpsPipe({"--filter", filter, input, folder.File("hard.so")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(ReadFile(plugIn) == original) << "the plug-in was changed";
}

TEST(XpsPipeOutputTest, ReportsWhatItCouldNotWriteToStandardOutput)
{
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ScratchFolder folder;
    const std::string input = folder.File("in.xps");
    WritePackage(input, test::MinimalPackage());
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"--verbose", input, folder.File("out.xps")}, "cannot write to standard output: no space left on the device"},
        {{"--help"}, "cannot write to standard output: no space left on the device"},
        {{input, "-"}, "standard output: cannot write the package: no space left on the device"},
        {{"--trace", "-", input, folder.File("traced.xps")}, "--trace -: cannot be written: no space left on the device"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.arguments.front());
        ProgramRun run = RunXpsPipe(test.arguments, 60, "/dev/full");
        EXPECT_EQ(run.exitCode, 4);
        ExpectOneLine(run);
        EXPECT_NE(run.err.find(test.message), std::string::npos) << run.err;
    }
}

// One rule for every write that fails: exit code 4, one line that says why in plain words, and the
// output not put in place (the file that was there stays as it was), whether the package, the trace
// or what --verbose tells could not be written.
TEST(XpsPipeWriteFailureTest, ANonZeroExitLeavesThePreviousOutputInPlace)
{
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ScratchFolder folder;
    const std::string input = folder.File("in.xps");
    const std::string output = folder.File("out.xps");
    WritePackage(input, test::MinimalPackage());
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::string standardOutput;
        bool closedPipe;
        std::string message;
    } cases[] = {
        {"--verbose into a full disk", {"--verbose", input, output}, "/dev/full", false,
         "xpspipe: cannot write to standard output: no space left on the device\n"},
        {"--verbose into a closed pipe", {"--verbose", input, output}, "", true,
         "xpspipe: cannot write to standard output: the reading end of the pipe is closed\n"},
        {"the trace into a full disk", {"--trace", "/dev/full", input, output}, "", false,
         "xpspipe: --trace /dev/full: cannot be written: no space left on the device\n"},
        {"the trace into a closed pipe", {"--trace", "-", input, output}, "", true,
         "xpspipe: --trace -: cannot be written: the reading end of the pipe is closed\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        WriteFile(output, "old");
        ProgramRun run = RunXpsPipe(test.arguments, 60, test.standardOutput, test.closedPipe ? WriteIntoAClosedPipe : nullptr);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.exitCode, 4);
        EXPECT_EQ(run.err, test.message);
        EXPECT_EQ(ReadFile(output), "old");
        EXPECT_EQ(folder.Files(), (std::vector<std::string>{"in.xps", "out.xps"}));
    }
}

// What --verbose tells goes out before the package is put in place, which can still fail: it says
// what is being written, never that it was.
TEST(XpsPipeWriteFailureTest, VerboseSaysWhatIsBeingWrittenBeforeItIsInPlace)
{
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ScratchFolder folder;
    const std::string input = folder.File("in.xps");
    WritePackage(input, test::MinimalPackage());
    ProgramRun run = RunXpsPipe({"--verbose", input, "-"}, 60, "/dev/full");
    EXPECT_EQ(run.exitCode, 4);
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 3u) << run.err;
    EXPECT_EQ(lines[1].rfind("writing standard output: 1 document, 2 pages, ", 0), 0u) << run.err;
    EXPECT_EQ(lines[2], "xpspipe: standard output: cannot write the package: no space left on the device");
}

// Where the system would end the program by a signal (SIGPIPE, SIGXFSZ) without a word, the job
// ends as for a full disk: exit code 4 and one line, nothing put in place.
TEST(XpsPipeWriteFailureTest, AClosedPipeOrTheFileSizeLimitEndsWithExitCodeFour)
{
    ScratchFolder folder;
    const std::string input = folder.File("in.xps");
    const std::string output = folder.File("out.xps");
    WritePackage(input, LongJob(300));
    ProgramRun whole = RunXpsPipe({input, folder.File("whole.xps")});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    constexpr rlim_t kLimit = 4096;
    ASSERT_GT(fs::file_size(folder.File("whole.xps")), kLimit);
    fs::remove(folder.File("whole.xps"));

    ProgramRun piped = RunXpsPipe({input, "-"}, 60, "", WriteIntoAClosedPipe);
    EXPECT_EQ(piped.signal, 0) << strsignal(piped.signal);
    EXPECT_EQ(piped.exitCode, 4);
    EXPECT_EQ(piped.err, "xpspipe: standard output: cannot write the package: the reading end of the pipe is closed\n");

    WriteFile(output, "old");
    ProgramRun limited = RunXpsPipe({input, output}, 60, "", [] {
        struct rlimit limit {kLimit, kLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(limited.signal, 0) << strsignal(limited.signal);
    EXPECT_EQ(limited.exitCode, 4);
    EXPECT_EQ(limited.err, "xpspipe: " + output + ": cannot write the package: the file would pass the file size limit\n");
    EXPECT_EQ(ReadFile(output), "old");
    EXPECT_EQ(folder.Files(), (std::vector<std::string>{"in.xps", "out.xps"}));
}

// A trace that could not be written whole is removed, as the unfinished package is: what is left of
// it would pass for the record of the whole job. Here the file size limit lets the package be
// written but not the trace, which five stages make longer than the package.
TEST(XpsPipeWriteFailureTest, ATraceThatCouldNotBeWrittenIsRemoved)
{
    ScratchFolder folder;
    const std::string input = folder.File("in.xps");
    const std::string output = folder.File("out.xps");
    const std::string trace = folder.File("trace.txt");
    test::Entries entries = LongJob(300);
    test::Replace(entries, "Metadata/Job_PT.xml",
                  "<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" version=\"1\"/>");
    WritePackage(input, entries);
    std::vector<std::string> arguments = {"--trace", trace};
    for (int stage = 0; stage < 5; ++stage) arguments.insert(arguments.end(), {"--filter", "pass"});
    arguments.insert(arguments.end(), {input, output});
    ProgramRun whole = RunXpsPipe(arguments);
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    const auto package = static_cast<rlim_t>(fs::file_size(output));
    const auto traced = static_cast<rlim_t>(fs::file_size(trace));
    ASSERT_GT(traced, package + 16384);
    fs::remove(output);

    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "over an earlier trace" : "a new trace");
        if (existed) WriteFile(trace, "earlier trace");
        ProgramRun run = RunXpsPipe(arguments, 60, "", [package] {
            struct rlimit limit {package + 8192, package + 8192};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        EXPECT_EQ(run.exitCode, 4);
        EXPECT_EQ(run.err, "xpspipe: --trace " + trace + ": cannot be written: the file would pass the file size limit\n");
        EXPECT_EQ(folder.Files(), std::vector<std::string>{"in.xps"});
    }
}

// An output file that may not be written is kept, as cp keeps it, though its folder would let it be
// replaced: exit code 4 and one line before the job runs, the file as it was. A file with no write
// permission at all is kept from root too, who may write any file. Alike for the package (also
// through a link) and the trace.
TEST(XpsPipeWriteFailureTest, KeepsAnOutputFileThatMayNotBeWritten)
{
    ScratchFolder folder;
    const std::string input = folder.File("in.xps");
    const std::string output = folder.File("out.xps");
    const std::string trace = folder.File("trace.txt");
    WritePackage(input, test::MinimalPackage());
    fs::create_symlink("out.xps", folder.File("link.xps"));
    const struct {
        std::vector<std::string> arguments;
        std::string protectedFile;
        std::string message;
    } cases[] = {
        {{input, output}, output, "xpspipe: " + output + ": cannot be written: permission denied\n"},
        {{input, folder.File("link.xps")}, output, "xpspipe: " + folder.File("link.xps") + ": cannot be written: permission denied\n"},
        {{"--trace", trace, input, folder.File("new.xps")}, trace, "xpspipe: --trace " + trace + ": cannot be written: permission denied\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.arguments[test.arguments.size() - 1]);
        WriteFile(test.protectedFile, "old");
        ASSERT_EQ(chmod(test.protectedFile.c_str(), 0444), 0);
        const std::vector<std::string> before = folder.Files();
        ProgramRun run = RunXpsPipe(test.arguments);
        EXPECT_EQ(run.exitCode, 4);
        EXPECT_EQ(run.err, test.message);
        EXPECT_EQ(ReadFile(test.protectedFile), "old");
        struct stat status {};
        ASSERT_EQ(stat(test.protectedFile.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0444u);
        EXPECT_EQ(folder.Files(), before);
        fs::remove(test.protectedFile);
    }
}

// The output and the trace go into folders that exist: the same check, exit code and words for
// both, before the job runs.
TEST(XpsPipeWriteFailureTest, AFileInAMissingFolderIsRefusedAlikeForOutputAndTrace)
{
    ScratchFolder folder;
    const std::string input = folder.File("in.xps");
    WritePackage(input, test::MinimalPackage());
    const std::string missing = folder.File("missing");
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{input, missing + "/out.xps"}, "xpspipe: " + missing + "/out.xps: there is no folder " + missing + "\n"},
        {{"--trace", missing + "/trace.txt", input, folder.File("out.xps")},
         "xpspipe: --trace " + missing + "/trace.txt: there is no folder " + missing + "\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.arguments.front());
        ProgramRun run = RunXpsPipe(test.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, test.message);
        EXPECT_EQ(folder.Files(), std::vector<std::string>{"in.xps"});
    }
}

// A message names each path once and says a system error in words, not as a code.
TEST(XpsPipeMessageTest, NamesAPathOnceAndSaysTheSystemErrorInWords)
{
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ScratchFolder folder;
    const std::string input = folder.File("in.xps");
    WritePackage(input, test::MinimalPackage());
    const struct {
        std::vector<std::string> arguments;
        std::string standardOutput;
        std::string message;
    } cases[] = {
        {{folder.File("nope.xps"), folder.File("out.xps")}, "", "xpspipe: " + folder.File("nope.xps") + ": cannot be opened: no such file or folder\n"},
        {{"--ticket", folder.File("nope.xml"), input, folder.File("out.xps")}, "", "xpspipe: " + folder.File("nope.xml") + ": no such file or folder\n"},
        {{input, "-"}, "/dev/full", "xpspipe: standard output: cannot write the package: no space left on the device\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.message);
        ProgramRun run = RunXpsPipe(test.arguments, 60, test.standardOutput);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_EQ(run.err, test.message);
    }
}

// The job is held mid-way by a trace that nobody reads (a FIFO whose buffer is full), then
// signalled: it ends by the signal and leaves nothing but what was there.
TEST(XpsPipeSignalTest, ASignalDuringALongJobLeavesNoFile)
{
    ScratchFolder folder;
    const std::string input = folder.File("in.xps");
    WritePackage(input, LongJob(4000));
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        const std::string trace = folder.File("trace");
        ASSERT_EQ(mkfifo(trace.c_str(), 0600), 0);
        pid_t job = StartXpsPipe({"--trace", trace, input, folder.File("out.xps")});
        ASSERT_GT(job, 0);
        std::FILE* reading = std::fopen(trace.c_str(), "r");  // once the job has opened its trace
        ASSERT_NE(reading, nullptr);
        char first[64];
        ASSERT_GT(std::fread(first, 1, sizeof first, reading), 0u);
        // Nothing more is read: the job stops when the FIFO's buffer is full.
        usleep(300 * 1000);
        ASSERT_EQ(kill(job, signalNumber), 0);
        int status = 0;
        ASSERT_EQ(waitpid(job, &status, 0), job);
        std::fclose(reading);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
        EXPECT_EQ(folder.Files(), (std::vector<std::string>{"in.xps", "trace"}));
        fs::remove(trace);
    }
}

TEST(XpsPipeMessageTest, QuotesNamesFromThePackageInOnePrintableLine)
{
    ScratchFolder folder;
    std::vector<test::RawEntry> escape = test::RawEntries(test::MinimalPackage());
    escape.push_back({"Resources/\x1b[31mred.png", "x"});
    WriteFile(folder.File("escape.xps"), test::RawZip(escape));
    test::Entries newline = test::MinimalPackage();
    test::Replace(newline, "Documents/1/FixedDocument.fdoc", test::FixedDocument({"Pages/1.fpage", "Pages/two&#10;lines.fpage"}));
    WritePackage(folder.File("newline.xps"), newline);
    std::vector<test::RawEntry> nul = test::RawEntries(test::MinimalPackage());
    nul.push_back({std::string("Resources/a") + '\0' + "b.png", "x"});
    WriteFile(folder.File("nul.xps"), test::RawZip(nul));

    const struct {
        const char* package;
        const char* message;
    } cases[] = {
        {"escape.xps", "ZIP entry name Resources/\\x1B[31mred.png holds a control character"},
        {"newline.xps", "page /Documents/1/Pages/two\\x0Alines.fpage is missing"},
        {"nul.xps", "ZIP entry name Resources/a\\x00b.png holds a NUL byte"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.package);
        ProgramRun run = RunXpsPipe({folder.File(test.package), folder.File("out.xps")});
        EXPECT_EQ(run.exitCode, 3);
        ExpectOneLine(run);
        EXPECT_NE(run.err.find(test.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
    }
}

TEST(XpsPipeInputTest, RefusesPackagesThatBreakTheFormat)
{
    ScratchFolder folder;
    test::Entries image = test::MinimalPackage();
    image.emplace_back("Documents/1/Pages/3.png", "\x89PNG");
    test::Replace(image, "Documents/1/FixedDocument.fdoc", test::FixedDocument({"Pages/1.fpage", "Pages/3.png"}));
    test::Entries inside = test::MinimalPackage();
    inside.emplace_back("Documents/1/Pages/1.fpage/extra.png", "x");
    test::Entries piece = test::MinimalPackage();
    test::Split(piece, "Documents/1/FixedDocument.fdoc", {5});
    test::Rename(piece, "Documents/1/FixedDocument.fdoc/[1].last.piece", "Documents/1/FixedDocument.fdoc/[-1].last.piece");
    fs::create_directory(folder.File("folder.xps"));

    const struct {
        std::string input;
        const test::Entries* entries;
        const char* message;
    } cases[] = {
        {folder.File("image.xps"), &image, "/Documents/1/Pages/3.png is not a fixed page"},
        {folder.File("inside.xps"), &inside, "a part inside it, /Documents/1/Pages/1.fpage/extra.png"},
        {folder.File("piece.xps"), &piece, "is a piece whose index is not a number"},
        {folder.File("folder.xps"), nullptr, ": is a folder, not an XPS package file"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.input);
        if (test.entries) WritePackage(test.input, *test.entries);
        ProgramRun run = RunXpsPipe({test.input, folder.File("out.xps")});
        EXPECT_EQ(run.exitCode, 3);
        ExpectOneLine(run);
        EXPECT_NE(run.err.find("xpspipe: " + test.input + ": "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(test.message), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(folder.File("out.xps")));
    }
}

// The print tickets given on the command line are the print schema framework's PrintTicket, of
// version 1, with filters or without.
TEST(XpsPipeUsageTest, RefusesTicketsThatAreNoPrintTicket)
{
    ScratchFolder folder;
    const std::string input = folder.File("in.xps");
    const std::string framework = "http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework";
    test::Entries entries = test::MinimalPackage();
    test::Replace(entries, "Metadata/Job_PT.xml", "<psf:PrintTicket xmlns:psf=\"" + framework + "\" version=\"1\"/>");
    WritePackage(input, entries);
    const struct {
        const char* what;
        std::string ticket;
        const char* message;  // empty: taken
    } cases[] = {
        {"sound", "<psf:PrintTicket xmlns:psf=\"" + framework + "\" version=\"1\"/>", ""},
        {"version 1.0, as real documents write it", "<psf:PrintTicket xmlns:psf=\"" + framework + "\" version=\"1.0\"/>", ""},
        {"default namespace", "<PrintTicket xmlns=\"" + framework + "\" version=\"1\"/>", ""},
        {"another namespace", "<psf:PrintTicket xmlns:psf=\"urn:other\" version=\"1\"/>", "not the print schema framework's PrintTicket"},
        {"no namespace", "<PrintTicket version=\"1\"/>", "not the print schema framework's PrintTicket"},
        {"version 2", "<psf:PrintTicket xmlns:psf=\"" + framework + "\" version=\"2\"/>", "not a print ticket of version 1"},
        {"no version", "<psf:PrintTicket xmlns:psf=\"" + framework + "\"/>", "(it gives no version)"},
        {"another root", "<psf:PrintCapabilities xmlns:psf=\"" + framework + "\" version=\"1\"/>", "PrintTicket"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        WriteFile(folder.File("ticket.xml"), test.ticket);
        for (const char* option : {"--ticket", "--user-ticket"}) {
            for (bool withFilter : {false, true}) {
                std::vector<std::string> arguments = {option, folder.File("ticket.xml"), input, folder.File("out.xps")};
                if (withFilter) arguments.insert(arguments.begin(), {"--filter", "pass"});
                ProgramRun run = RunXpsPipe(arguments);
                if (std::string(test.message).empty()) {
                    EXPECT_EQ(run.exitCode, 0) << run.err;
                    continue;
                }
                EXPECT_EQ(run.exitCode, 2) << option;
                ExpectOneLine(run);
                EXPECT_NE(run.err.find(test.message), std::string::npos) << run.err;
            }
        }
        fs::remove(folder.File("out.xps"));
    }
    ProgramRun run = RunXpsPipe({"--ticket", folder.Path().string(), input, folder.File("out.xps")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(": is a folder, not a print ticket"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace host::pipetest
