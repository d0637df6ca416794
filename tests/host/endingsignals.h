// The signals that end xpspipe from outside (Ctrl-C and Ctrl-\, kill's, a timer's, the CPU time
// limit's), for tests that send each of them.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace host::pipetest {

inline constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

// For a child that such a signal will end: SIGQUIT and SIGXCPU would leave a core file in the
// test's folder.
inline void DumpNoCore()
{
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

}  // namespace host::pipetest
