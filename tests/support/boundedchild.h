// Running part of a test in a forked child that an alarm ends after a time bound. A test of
// something that must never wait for ever (a FIFO read, a blocking open) asserts that the child
// ended by itself; a regression then fails the test instead of holding it.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

namespace testsupport {

struct ChildEnd {
    bool exited = false;  // ended by itself, with `code`
    int code = -1;
    int signal = 0;  // the signal that ended it (SIGALRM: the time bound passed)

    std::string Describe() const
    {
        return exited ? "exit code " + std::to_string(code) : "ended by signal " + std::to_string(signal);
    }
};

// Runs `work` in a child process, whose exit code is work's answer; the child is ended by SIGALRM
// when it runs longer than `seconds`.
inline ChildEnd RunInBoundedChild(const std::function<int()>& work, unsigned seconds = 30)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(seconds);
        int code = 125;
        try {
            code = work();
        } catch (...) {
        }
        _exit(code);
    }
    ChildEnd end;
    if (pid < 0) return end;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return end;
    }
    end.exited = WIFEXITED(status);
    if (end.exited) end.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    return end;
}

}  // namespace testsupport
