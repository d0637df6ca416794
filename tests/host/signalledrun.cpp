/*
 * Runs xpspipe as a traced child and steps it from one system-call stop to the next, until a
 * predicate chosen by the caller picks a stop; an action runs there, and then the child is
 * detached. The child tells the parent over a close-on-exec pipe whether tracing could begin, and
 * only then stops itself and execs, so on a system that forbids tracing nothing runs. The action
 * either sends a signal or rewrites the return register so that the call fails with a chosen
 * error. Standard output and error go to files that are read into the ProgramRun once the program
 * has ended.
 */
#include "signalledrun.h"

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "endingsignals.h"

namespace host::pipetest {

// Reads 256-byte blocks at addresses that move on by the length already gathered, and stops at a
// NUL byte, at a failed or empty read, or once 8192 characters are held; in the last two cases it
// returns the text gathered so far.
std::string ReadText(pid_t process, std::uint64_t address)
{
    std::string text;
    char block[256];
    while (text.size() < 8192) {
        iovec local{block, sizeof block};
        iovec remote{reinterpret_cast<void*>(address + text.size()), sizeof block};
        const ssize_t got = process_vm_readv(process, &local, 1, &remote, 1, 0);
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i) {
            if (block[i] == '\0') return text;
            text += block[i];
        }
    }
    return text;
}

namespace {

// Makes the system call that `process` is held returning from answer -`error`; false where it
// cannot.
bool SetResult(pid_t process, int error)
{
#if defined(__x86_64__)
    user_regs_struct registers {};
    if (ptrace(PTRACE_GETREGS, process, nullptr, &registers) != 0) return false;
    // On x86-64 a system call's result is in rax, and an error comes back as its negation: error 5
    // is stored as -5 in the unsigned register.
    registers.rax = static_cast<unsigned long long>(-static_cast<long long>(error));
    return ptrace(PTRACE_SETREGS, process, nullptr, &registers) == 0;
#elif defined(__aarch64__)
    user_regs_struct registers {};
    iovec vector{&registers, sizeof registers};
    // On AArch64 the general registers are read as the NT_PRSTATUS register set, and x0 holds the
    // call's result.
    if (ptrace(PTRACE_GETREGSET, process, reinterpret_cast<void*>(NT_PRSTATUS), &vector) != 0) return false;
    registers.regs[0] = static_cast<unsigned long long>(-static_cast<long long>(error));
    return ptrace(PTRACE_SETREGSET, process, reinterpret_cast<void*>(NT_PRSTATUS), &vector) == 0;
#else
    (void)process;
    (void)error;
    return false;
#endif
}

// Lets RunXpsPipeFailingAt run nothing where SetResult has no registers to write.
constexpr bool kCanSetResults =
#if defined(__x86_64__) || defined(__aarch64__)
    true;
#else
    false;
#endif

// Runs xpspipe traced until `moment` answers true, calls `act` there (true: it acted) and lets the
// program go on untraced.
SignalledRun RunXpsPipeTracedUntil(const std::vector<std::string>& arguments, const std::function<bool(const SystemCall&)>& moment,
                                   const std::function<bool(const SystemCall&)>& act, const std::string& standardOutput)
{
    SignalledRun result;
    // mkstemp replaces the XXXXXX in these arrays in place, so the arrays later name the files
    // that are read back and unlinked.
    char outName[] = "/tmp/xpspipe-out-XXXXXX";
    char errName[] = "/tmp/xpspipe-err-XXXXXX";
    // A named standard output is created or truncated with mode 0666; with no name, a temporary
    // file catches the output for run.out.
    const int out = standardOutput.empty() ? mkstemp(outName) : open(standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = mkstemp(errName);
    int ready[2];
    if (out < 0 || err < 0 || pipe2(ready, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot make the program's streams";
        return result;
    }
    const pid_t child = fork();
    if (child == 0) {
        // In the child: no core dump, its two output streams redirected, and standard input read
        // from /dev/null.
        DumpNoCore();
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        // Whether the tracing could begin, before the program does.
        const char traced = ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0 ? 1 : 0;
        (void)!write(ready[1], &traced, 1);
        // Closes every descriptor from 3 upward, including both ends of the ready pipe, after the
        // byte has been written, so the program inherits only its three streams.
        close_range(3, ~0u, 0);
        if (!traced) _exit(127);
        // Stops itself so the parent can set the trace options before execv runs; the exec then
        // stops with SIGTRAP, which the loop does not deliver.
        raise(SIGSTOP);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(XPSPIPE_PATH));
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(XPSPIPE_PATH, argv.data());
        _exit(127);
    }
    close(out);
    close(err);
    close(ready[1]);
    char traced = 0;
    // If the child ended before it wrote, the read returns 0 and traced stays false.
    result.traced = read(ready[0], &traced, 1) == 1 && traced == 1;
    close(ready[0]);

    int status = 0;
    // This first wait catches the SIGSTOP that the child raised.
    if (result.traced && waitpid(child, &status, 0) == child && WIFSTOPPED(status)) {
        // TRACESYSGOOD marks system-call stops with SIGTRAP|0x80, so they can be told apart from
        // real SIGTRAPs; EXITKILL kills the child if the tracer ends while it is still attached.
        ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
        SystemCall call;
        call.process = child;
        int deliver = 0;
        for (;;) {
            // Resumes the child to its next system-call entry or exit, and delivers the signal
            // kept from the previous stop, if there is one.
            if (ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver))) != 0) break;
            deliver = 0;
            if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) break;
            if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
                // A signal of the program's own goes on to it; the stop after exec does not.
                if (WSTOPSIG(status) != SIGTRAP && WSTOPSIG(status) != SIGSTOP) deliver = WSTOPSIG(status);
                continue;
            }
            __ptrace_syscall_info info {};
            // A stop whose call information cannot be read is skipped, and the child is resumed.
            if (ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof info), &info) <= 0) continue;
            if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
                call.entry = true;
                call.number = info.entry.nr;
                // The arguments stay in call until the next entry, so a moment tested at the
                // return still sees them.
                for (int i = 0; i < 6; ++i) call.arguments[i] = info.entry.args[i];
                call.result = 0;
            } else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
                call.entry = false;
                call.result = info.exit.rval;
            } else {
                continue;
            }
            // After act, the child is detached at this stop and runs on untraced; a signal sent by
            // act is pending and arrives as the child resumes.
            if (moment(call)) {
                result.signalled = act(call);
                ptrace(PTRACE_DETACH, child, nullptr, nullptr);
                break;
            }
        }
    }
    // After a detach or a failed trace step the child has not been reaped, so this waits until it
    // ends.
    if (!WIFEXITED(status) && !WIFSIGNALED(status)) waitpid(child, &status, 0);
    // Where tracing never began, the exit code is -1, since the child only ran _exit(127).
    if (WIFEXITED(status)) result.run.exitCode = result.traced ? WEXITSTATUS(status) : -1;
    if (WIFSIGNALED(status)) result.run.signal = WTERMSIG(status);
    if (standardOutput.empty()) result.run.out = ReadFile(outName);
    result.run.err = ReadFile(errName);
    if (standardOutput.empty()) unlink(outName);
    unlink(errName);
    return result;
}

}  // namespace

SignalledRun RunXpsPipeSignalledAt(const std::vector<std::string>& arguments, int signalNumber,
                                   const std::function<bool(const SystemCall&)>& moment, const std::string& standardOutput)
{
    // Sent while the program is held: it is there when the program goes on.
    return RunXpsPipeTracedUntil(
        arguments, moment, [signalNumber](const SystemCall& call) { return kill(call.process, signalNumber) == 0; }, standardOutput);
}

SignalledRun RunXpsPipeFailingAt(const std::vector<std::string>& arguments, int error,
                                 const std::function<bool(const SystemCall&)>& moment, const std::string& standardOutput)
{
    // On a machine without known registers, nothing runs and traced stays false.
    if (!kCanSetResults) return SignalledRun{};
    return RunXpsPipeTracedUntil(
        arguments, moment, [error](const SystemCall& call) { return !call.entry && SetResult(call.process, error); }, standardOutput);
}

}  // namespace host::pipetest
