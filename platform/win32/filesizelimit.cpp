#include "platform/win32/filesizelimit.h"

#include <pthread.h>

#include <atomic>
#include <csignal>

namespace {

std::atomic<bool> gSignalLooked{false};

void LookAtTheSignal()
{
    struct sigaction current {};
    if (sigaction(SIGXFSZ, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace

void platform::win32::IgnoreFileSizeSignal()
{
    if (gSignalLooked.load(std::memory_order_acquire)) return;
    // A child may set the signal's action anew: it looks again at its first copy.
    static const bool forksLookAgain = pthread_atfork(nullptr, nullptr, [] { gSignalLooked.store(false, std::memory_order_relaxed); }) == 0;
    (void)forksLookAgain;
    // Two threads looking at once both find the same action and set the same one.
    LookAtTheSignal();
    gSignalLooked.store(true, std::memory_order_release);
}
