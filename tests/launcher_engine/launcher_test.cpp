/*
 * Tests the Launcher and the Win32-style process layer on a POSIX host, with drive letters mapped
 * to ScopedDrives folders. It covers command-line splitting, running a program in its own folder
 * and restoring the caller's folder afterwards, running batch and script files through an
 * interpreter, and waits that pump messages and call OnWaitIdle. It also checks that unwaited
 * children run in their own session and are reaped. Child output is captured by scripts that write
 * to the file named in LAUNCH_OUT, which SetUp exports so every child inherits it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "debuglog.h"
#include "launcher.h"
#include "platform/win32/kernel.h"
#include "platform/win32/messagepump.h"
#include "platform/win32/process.h"
#include "scopeddrives.h"

namespace {

namespace fs = std::filesystem;

// A script that writes its arguments, one a line, and then its working folder into the file that
// LAUNCH_OUT names.
constexpr const char* kShowArgs = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$LAUNCH_OUT\"\npwd -P >> \"$LAUNCH_OUT\"\n";

// Gives the owner read, write and execute rights, since these scripts are started directly rather
// than through an interpreter.
void WriteExecutable(const fs::path& path, const std::string& content)
{
    ScopedDrives::WriteFile(path, content);
    fs::permissions(path, fs::perms::owner_all);
}

// Polls every 20 ms until the file exists and is non-empty, or until the limit passes. Checking
// the size guards against reading a file the shell has created but not yet written.
bool WaitForFile(const fs::path& path, std::chrono::milliseconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (fs::exists(path) && fs::file_size(path) > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        out_ = drives_.C() / "out.txt";
        setenv("LAUNCH_OUT", out_.c_str(), 1);
    }
    // Clears the pump so that a lambda capturing a finished test's locals by reference is never
    // called afterwards.
    void TearDown() override
    {
        unsetenv("LAUNCH_OUT");
        platform::win32::SetMessagePump(nullptr);
    }
    std::string Output() const { return ScopedDrives::ReadFile(out_); }

    ScopedDrives drives_;
    fs::path out_;
};

TEST_F(LaunchTest, EmptyOrBlankCommandLinesStartNothing)
{
    Launcher launcher;
    DWORD error = 1, exitCode = 1;
    // A null command line yields error 87 with exit code 0, and an empty string passed to
    // LaunchProgram gives the same 87.
    launcher.DoLaunch(nullptr, true, false, false, nullptr, 0, 0, error, exitCode, false);
    EXPECT_EQ(error, 87u);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(LaunchProgram(""), 87u);
    // Blanks go to process creation, which finds no program.
    EXPECT_EQ(LaunchProgram("   "), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(LaunchProgram("C:\\missing\\setup.exe /s"), ERROR_FILE_NOT_FOUND);
}

TEST_F(LaunchTest, QuotedProgramWithBlanksGetsExactArgumentsInItsOwnFolder)
{
    WriteExecutable(drives_.C() / "My Prog" / "show args", kShowArgs);
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    std::string currentBefore = platform::win32::CurrentFolder();

    DWORD exitCode = 99;
    // Quotes, ";" and "&" inside an argument are text, never shell syntax.
    const char* line = "\"C:\\My Prog\\show args\" one \"two words\" a\\\"b \"C:\\x \"\"q\"\";y&z\" C:\\dir\\ ;&";
    EXPECT_EQ(LaunchProgramAndWait(line, false, exitCode, true), 0u);
    EXPECT_EQ(exitCode, 0u);
    std::string expected = "one\ntwo words\na\"b\nC:\\x \"q\";y&z\nC:\\dir\\\n;&\n" +
                           fs::canonical(drives_.C() / "My Prog").string() + "\n";
    EXPECT_EQ(Output(), expected);

    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    // After the launch, both the real working folder and the emulated current folder are back to
    // their earlier values.
    EXPECT_STREQ(after, before);
    EXPECT_EQ(platform::win32::CurrentFolder(), currentBefore);

    // Without the folder change the program runs in the caller's current folder.
    fs::remove(out_);
    ASSERT_TRUE(SetCurrentDirectoryA("D:\\"));
    EXPECT_EQ(LaunchProgramAndWait("\"C:\\My Prog\\show args\"", false, exitCode, false), 0u);
    // Here the child's working folder is D:\, the folder set just before.
    EXPECT_EQ(Output(), fs::canonical(drives_.D()).string() + "\n");
}

TEST_F(LaunchTest, TheProgramStartedIsTheOneWhoseFolderIsUsed)
{
    WriteExecutable(drives_.C() / "My Prog" / "show args", kShowArgs);
    WriteExecutable(drives_.C() / "My Prog" / "show.bat", kShowArgs);
    WriteExecutable(drives_.C() / "Plain" / "show", kShowArgs);
    const std::string myProg = fs::canonical(drives_.C() / "My Prog").string() + "\n";
    const std::string plain = fs::canonical(drives_.C() / "Plain").string() + "\n";
    struct Case {
        const char* line;
        std::string output;  // the arguments, one a line, then the working folder
    };
    // Single quotes group only the program path. Single-quoted arguments are still split on
    // blanks, while double-quoted ones stay whole. show.bat carries the execute bit and reports
    // its own folder just as "show args" does.
    const Case cases[] = {
        {"'C:\\My Prog\\show args' one 'two words' \"three four\"", "one\n'two\nwords'\nthree four\n" + myProg},
        {"'C:\\My Prog\\show args'", myProg},
        {"'C:\\My Prog\\show.bat' x", "x\n" + myProg},
        {"\"C:\\My Prog\\show args\" one", "one\n" + myProg},
        {"'C:\\Plain\\show' a", "a\n" + plain},
        {"C:\\Plain\\show a", "a\n" + plain},
    };
    for (const Case& c : cases) {
        fs::remove(out_);
        DWORD exitCode = 99;
        EXPECT_EQ(LaunchProgramAndWait(c.line, false, exitCode, true), 0u) << c.line;
        EXPECT_EQ(exitCode, 0u) << c.line;
        EXPECT_EQ(Output(), c.output) << c.line;
    }
    // A first word that no process can be started under is refused, not replaced by another.
    EXPECT_EQ(LaunchProgram("'C:\\My \"Prog\\show args' one", true), ERROR_BAD_PATHNAME);
}

TEST_F(LaunchTest, FailedFolderChangeIsLoggedAndTheLaunchGoesOn)
{
    GetDebugLog().SetLogFile("C:\\BxProxy.log");
    ScopedDrives::WriteFile(drives_.C() / "plain");
    DWORD exitCode = 0;
    // The program's folder is a file: the change fails, and so does the start.
    EXPECT_EQ(LaunchProgramAndWait("C:\\plain\\prog.exe", false, exitCode, true), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(LaunchProgram("C:\\missing\\setup.exe", true), ERROR_FILE_NOT_FOUND);
    GetDebugLog().SetLogFile("");
    std::string log = ScopedDrives::ReadFile(drives_.C() / "BxProxy.log");
    EXPECT_NE(log.find("LaunchPad:Launcher::DoLaunch(101): Could not set current directory to C:\\plain due to error code 267\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Could not set current directory to C:\\missing due to error code "), std::string::npos) << log;
}

TEST_F(LaunchTest, BatchFilesRunThroughTheInterpreterWithTheirExitCode)
{
    // The script has no execute bit and no interpreter line, yet it runs through the interpreter.
    // Its exit status of 3 becomes the launch's exit code.
    ScopedDrives::WriteFile(drives_.C() / "Media" / "INSTALL.BAT", "printf '%s\\n' \"$1\" \"$(pwd -P)\" > \"$LAUNCH_OUT\"\nexit 3\n");
    // Both spellings must run, so the file is found regardless of letter case.
    for (const char* line : {"C:\\Media\\INSTALL.BAT \"first arg\"", "C:\\media\\install.bat \"first arg\""}) {
        fs::remove(out_);
        Launcher launcher;
        DWORD error = 1, exitCode = 0;
        // Batch files are always waited for.
        launcher.DoLaunch(line, false, false, true, nullptr, 0, 0, error, exitCode, false);
        EXPECT_EQ(error, 0u) << line;
        EXPECT_EQ(exitCode, 3u) << line;
        EXPECT_EQ(Output(), "first arg\n" + fs::canonical(drives_.C() / "Media").string() + "\n") << line;
    }
    DWORD exitCode = 0;
    ScopedDrives::WriteFile(drives_.C() / "Media" / "run.sh", "exit $1\n");
    EXPECT_EQ(LaunchProgramAndWait("C:\\Media\\run.sh 5", false, exitCode), 0u);
    EXPECT_EQ(exitCode, 5u);
    // The launch itself succeeds; the missing script shows only in the interpreter's exit code.
    EXPECT_EQ(LaunchProgramAndWait("C:\\Media\\absent.cmd", false, exitCode), 0u);
    EXPECT_EQ(exitCode, 127u);
}

// Counts how many times OnWaitIdle is called during a pumping wait.
class CountingLauncher : public Launcher {
public:
    void OnWaitIdle() override { ++idleRounds; }
    int idleRounds = 0;
};

TEST_F(LaunchTest, WaitsAnswerTheExitCodeAndPumpBetweenSlices)
{
    int pumped = 0;
    bool paintOnlySeen = false;
    platform::win32::SetMessagePump([&](bool paintOnly) {
        ++pumped;
        paintOnlySeen = paintOnly;
    });
    CountingLauncher launcher;
    DWORD error = 1, exitCode = 0;
    // The child runs for about 1.2 s, so at least one wait slice ends before it exits. The pump
    // must run once per idle round, and the last call must ask for paint messages only.
    launcher.DoLaunch("sh -c \"sleep 1.2; exit 7\"", true, true, false, nullptr, 0, 0, error, exitCode, true);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(exitCode, 7u);
    EXPECT_GE(launcher.idleRounds, 1);
    EXPECT_EQ(pumped, launcher.idleRounds);
    EXPECT_TRUE(paintOnlySeen);

    // Without pumping the wait is a plain one.
    pumped = 0;
    DWORD code = 0;
    // Without the pumping option, the pump is never called.
    EXPECT_EQ(LaunchProgramAndWait("sh -c \"exit 42\"", false, code), 0u);
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(pumped, 0);
}

TEST_F(LaunchTest, UnwaitedChildIsReapedAndLivesInItsOwnSession)
{
    char line[] = "sh -c \"sleep 0.3\"";
    STARTUPINFOA startup{};
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    pid_t pid = static_cast<pid_t>(process.dwProcessId);
    // The child leads a session of its own, separate from the test's session.
    EXPECT_EQ(getsid(pid), pid);
    EXPECT_NE(getsid(pid), getsid(0));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process.hProcess, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_TRUE(CloseHandle(process.hProcess));
    EXPECT_TRUE(CloseHandle(process.hThread));
    // Once the handle is closed, waiting on it fails instead of blocking.
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 0), WAIT_FAILED);

    // Once it ends nothing of it stays behind, not even a zombie.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls /proc for up to 10 s until the closed, unwaited child has been reaped.
    while (fs::exists("/proc/" + std::to_string(pid)) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));
}

TEST_F(LaunchTest, UnwaitedChildOutlivesTheLauncher)
{
    fs::path marker = drives_.C() / "outlived.txt";
    std::string line = "sh -c \"sleep 0.3; echo done > '" + marker.string() + "'\"";
    pid_t launcher = fork();
    ASSERT_GE(launcher, 0);
    // The forked child plays the launcher and exits with LaunchProgram's result. _exit skips the
    // test framework's exit handlers in that copy of the process.
    if (launcher == 0) _exit(static_cast<int>(LaunchProgram(line.c_str())));
    int status = 0;
    ASSERT_EQ(waitpid(launcher, &status, 0), launcher);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The launcher has already exited while its child is still sleeping, so the marker can only
    // appear later if the child outlived it.
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(WaitForFile(marker, std::chrono::seconds(10)));
}

TEST(CommandLineSplit, FollowsTheRuntimeRules)
{
    struct Case {
        const char* line;
        std::vector<std::string> args;
    };
    // Traced rules: 2n backslashes before a quote give n backslashes and the quote toggles
    // quoting. 2n+1 backslashes give n backslashes and a literal quote. Backslashes not before a
    // quote are literal. "" inside quotes is a literal quote. An empty "" is an empty argument,
    // and an unclosed quote runs to the end of the line. Shell symbols and single quotes have no
    // special meaning.
    const Case cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"prog", {"prog"}},
        {"\"C:\\Program Files\\x.exe\" /s", {"C:\\Program Files\\x.exe", "/s"}},
        {"C:\\a\\ b", {"C:\\a\\", "b"}},
        {"p \"a b\" c", {"p", "a b", "c"}},
        {"p a\\\\\"b c\" d", {"p", "a\\b c", "d"}},
        {"p a\\\"b", {"p", "a\"b"}},
        {"p a\\\\\\\"b", {"p", "a\\\"b"}},
        {"p a\\\\b", {"p", "a\\\\b"}},
        {"p \"\" x", {"p", "", "x"}},
        {"p \"a\"\"b\"", {"p", "a\"b"}},
        {"p \"unclosed arg", {"p", "unclosed arg"}},
        {"p ;&|$(x) `y`", {"p", ";&|$(x)", "`y`"}},
        {"\"unclosed prog", {"unclosed prog"}},
        {"'single quoted' x", {"'single", "quoted'", "x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::win32::SplitCommandLine(c.line), c.args) << c.line;
}

}  // namespace
