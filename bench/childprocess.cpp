/*
 * Runs a child process and reports how it ended, its wall time and its peak resident memory.
 * RunProgram execs another program with its output sent to a log file, and RunForked runs a
 * function in a forked copy of this process. Both start the clock just before fork and hand the
 * pid to Reap, which waits with wait4 so that the exit status and the resource usage arrive in one
 * call. RunProgram also opens a close-on-exec pipe, so that a failed exec can be told apart from a
 * program that ran and then exited.
 */
#include "bench/childprocess.h"

#include <filesystem>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// Reaps `pid` and fills in how it ended.
void Reap(pid_t pid, Clock::time_point start, ChildRun& run)
{
    // A successful wait4 fills both the status and the rusage; a call interrupted by a signal is
    // simply retried.
    int status = 0;
    rusage usage{};
    pid_t reaped;
    do {
        reaped = wait4(pid, &status, 0, &usage);
    } while (reaped < 0 && errno == EINTR);
    // The time is recorded even when wait4 fails, and it spans from just before fork to the
    // reaping.
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (reaped < 0) {
        run.started = false;
        run.failure = std::string("wait4 failed: ") + std::strerror(errno);
        return;
    }
    run.peakRssKiB = usage.ru_maxrss;  // kilobytes on Linux
    // When the child neither exited nor was killed by a signal, exitCode stays -1 and signal stays
    // 0, so Succeeded() is false.
    if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
}

}  // namespace

std::string ChildRun::Outcome() const
{
    if (!started) {
        return failure;
    }
    if (signal != 0) {
        return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    }
    return "exit code " + std::to_string(exitCode);
}

ChildRun RunProgram(const std::vector<std::string>& argv, const std::string& logPath)
{
    ChildRun run;
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        // execv takes non-const char pointers; the strings in `argv` stay alive until the exec
        // replaces the child's copy of them.
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    // O_CLOEXEC keeps this descriptor out of later children; the dup2 copies made in the child are
    // not close-on-exec, so the program still writes to the log.
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log < 0) {
        run.failure = "cannot create " + logPath + ": " + std::strerror(errno);
        return run;
    }
    // The child reports a failed exec through this pipe; a successful exec closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        run.failure = std::string("pipe failed: ") + std::strerror(errno);
        close(log);
        return run;
    }
    // Anything still buffered in stdio would otherwise be copied into the child and printed twice.
    std::fflush(nullptr);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
        }
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        execv(args[0], args.data());
        const int error = errno;
        ssize_t ignored = write(report[1], &error, sizeof error);
        (void)ignored;
        // _exit skips atexit handlers and stdio flushing in the failed child; 127 is the usual
        // status for a command that could not be run.
        _exit(127);
    }
    close(log);
    // The parent must drop its write end, or the read below would never see end of file.
    close(report[1]);
    if (pid < 0) {
        run.failure = std::string("fork failed: ") + std::strerror(errno);
        close(report[0]);
        return run;
    }
    int execError = 0;
    ssize_t got;
    do {
        // The read returns 0 at end of file once exec succeeds, or sizeof(int) bytes of errno when
        // it fails.
        got = read(report[0], &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    run.started = true;
    // The child is reaped even after a failed exec so that no zombie is left; the exec error then
    // overrides `started`.
    Reap(pid, start, run);
    if (got == static_cast<ssize_t>(sizeof execError)) {
        run.started = false;
        run.failure = "cannot run " + argv[0] + ": " + std::strerror(execError);
    }
    return run;
}

ChildRun RunForked(const std::function<int()>& work)
{
    ChildRun run;
    std::fflush(nullptr);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        int code = 1;
        try {
            // A std::exception thrown by `work` is printed, and the child exits with code 1.
            code = work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        std::fflush(nullptr);
        _exit(code);
    }
    if (pid < 0) {
        run.failure = std::string("fork failed: ") + std::strerror(errno);
        return run;
    }
    run.started = true;
    Reap(pid, start, run);
    return run;
}

std::string ProgramBeside(const char* argv0, const char* name)
{
    std::error_code error;
    std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", error);
    // Without /proc/self/exe, argv0 is resolved against the current directory.
    if (error) self = std::filesystem::absolute(argv0);
    return (self.parent_path() / name).string();
}

}  // namespace bench
