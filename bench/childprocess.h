// Runs work in a child process and measures it the way the benchmark compares programs: wall
// time from fork to reaping, and the child's peak resident set size from wait4.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bench {

struct ChildRun {
    bool started = false;  // false: fork or exec failed (see `failure`)
    int exitCode = -1;     // when the child exited normally
    int signal = 0;        // when a signal ended it
    double seconds = 0;
    long peakRssKiB = 0;   // includes what the child inherited from this process at fork
    std::string failure;

    bool Succeeded() const { return started && signal == 0 && exitCode == 0; }
    // "exit code 3", "killed by signal 11", or why it did not start.
    std::string Outcome() const;
};

// Runs the program `argv[0]` with `argv`; its standard output and error go to `logPath`.
ChildRun RunProgram(const std::vector<std::string>& argv, const std::string& logPath);

// Runs `work` in a forked copy of this process; its result is the child's exit code. Standard
// output is flushed first so that nothing buffered is printed twice.
ChildRun RunForked(const std::function<int()>& work);

// The program `name` in the folder of this program (argv0 when /proc/self/exe cannot be read).
std::string ProgramBeside(const char* argv0, const char* name);

}  // namespace bench
