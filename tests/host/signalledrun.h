// Running xpspipe under the system's process tracing, to send it a signal at an exact moment of
// its work: when its main thread stops at the entry or the return of a chosen system call. The
// signal is sent while the program is held there, so it arrives at that moment on every machine,
// however fast. Or to make the call returning at that moment fail, as a failing disk would.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "xpspipe_support.h"

namespace host::pipetest {

// A stop of the traced program's main thread at a system call.
struct SystemCall {
    pid_t process = 0;
    bool entry = true;        // else its return
    std::uint64_t number = 0;  // the call's number, also at its return
    std::uint64_t arguments[6] = {};  // at its entry (and kept for its return)
    std::int64_t result = 0;          // at its return
};

// A text in the traced program's memory (a name that a system call is given).
std::string ReadText(pid_t process, std::uint64_t address);

struct SignalledRun {
    bool traced = false;     // false where the system lets no process be traced; nothing ran then
    bool signalled = false;  // the moment came, and the signal was sent (or the call made to fail) at it
    ProgramRun run;
};

// Runs xpspipe with `arguments` (standard output to `standardOutput` when one is named, else
// kept in `run.out`) and sends `signalNumber` at the first stop at which `moment` answers true;
// the program then goes on untraced.
SignalledRun RunXpsPipeSignalledAt(const std::vector<std::string>& arguments, int signalNumber,
                                   const std::function<bool(const SystemCall&)>& moment, const std::string& standardOutput = "");

// Runs xpspipe with `arguments` and makes the system call at whose return `moment` first answers
// true fail with the error number `error`; the program then goes on untraced. Where this machine's
// registers are not known here, nothing runs (`traced` false).
SignalledRun RunXpsPipeFailingAt(const std::vector<std::string>& arguments, int error,
                                 const std::function<bool(const SystemCall&)>& moment, const std::string& standardOutput = "");

}  // namespace host::pipetest
