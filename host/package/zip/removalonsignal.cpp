#include "host/package/zip/removalonsignal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

namespace host::package {

namespace {

// Every signal that someone, or a limit, sends to end the process (not a fault of its own, such as
// SIGSEGV): Ctrl-C and Ctrl-\, kill's, a timer's, the CPU time limit's. SIGPIPE and SIGXFSZ are
// the program's to ignore, so that a failed write is told.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};
constexpr int kSlots = 16;

enum SlotState : int { kFree = 0, kFilling = 1, kEntered = 2 };

// Read by the handler, which may only call async-signal-safe functions: fixed storage, atomics.
// A name is taken from its folder's descriptor (AT_FDCWD for an absolute path).
std::atomic<int> gState[kSlots];
int gFolders[kSlots];
char gPaths[kSlots][PATH_MAX];

// What a signal that would end the process does now, in one word, so that a handler's decision and
// the start of a hold or a placement cannot pass each other: the phase in the low two bits, the
// number of holds (SignalsHeld, on any thread) above them.
enum Phase : unsigned {
    kWorking = 0,  // the signal takes its usual course
    kPlacing = 1,  // the signal waits for the outcome (OutputPlacement)
    kPlaced = 2,   // an output is in place
    kEnding = 3,   // a signal is ending the process
};
constexpr unsigned kPhaseBits = 3;
constexpr unsigned kHold = 4;
std::atomic<unsigned> gProcess{kWorking};
std::atomic<int> gWaiting{0};  // the signal that came while it had to wait
std::atomic<bool> gSuccessOncePlaced{false};

unsigned PhaseOf(unsigned state) { return state & kPhaseBits; }
bool MustWait(unsigned state) { return state >= kHold || PhaseOf(state) == kPlacing; }

void RemoveEnteredFiles()
{
    for (int slot = 0; slot < kSlots; ++slot) {
        if (gState[slot].load(std::memory_order_acquire) == kEntered) unlinkat(gFolders[slot], gPaths[slot], 0);
    }
    // Folders once the files in them are gone.
    for (int slot = 0; slot < kSlots; ++slot) {
        if (gState[slot].load(std::memory_order_acquire) == kEntered) unlinkat(gFolders[slot], gPaths[slot], AT_REMOVEDIR);
    }
}

// What `signalNumber` does now that nothing holds it: it ends the process with success where an
// output is in place and the program chose so; else the entered files are removed and it takes its
// usual course, delivered again with its default action (to this thread once a handler returns,
// else to the process). Left waiting where a hold or a placement began meanwhile.
void Act(int signalNumber, bool inHandler)
{
    unsigned state = gProcess.load();
    for (;;) {
        if (MustWait(state)) {
            int none = 0;
            gWaiting.compare_exchange_strong(none, signalNumber);
            return;
        }
        if (PhaseOf(state) == kPlaced) {
            if (gSuccessOncePlaced.load()) {
                RemoveEnteredFiles();
                _exit(0);
            }
            break;
        }
        // Claimed before anything is removed, so that no hold or placement begins meanwhile.
        if (PhaseOf(state) == kEnding || gProcess.compare_exchange_weak(state, kEnding)) break;
    }
    RemoveEnteredFiles();
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    sigemptyset(&usual.sa_mask);
    sigaction(signalNumber, &usual, nullptr);
    if (inHandler) {
        raise(signalNumber);
        return;
    }
    kill(getpid(), signalNumber);
    // Delivered here too, should this thread hold it back.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// A signal that waited acts once nothing holds it any more: whoever takes it from the waiting place
// (the hold or placement that ends, or a handler that saw it end) acts on it, exactly one of them.
void ActOnWaiting(bool inHandler)
{
    if (MustWait(gProcess.load())) return;
    if (const int signalNumber = gWaiting.exchange(0); signalNumber != 0) Act(signalNumber, inHandler);
}

void OnSignal(int signalNumber)
{
    const int savedErrno = errno;
    if (MustWait(gProcess.load())) {
        int none = 0;
        gWaiting.compare_exchange_strong(none, signalNumber);
        // The hold or the placement may have ended before the signal was put to wait.
        ActOnWaiting(true);
    } else {
        Act(signalNumber, true);
    }
    errno = savedErrno;
}

// Waits for the end of the process where a signal is ending it on another thread: what the caller
// was to begin must not happen.
void BeginUnlessEnding(unsigned add, unsigned phase, bool setPhase)
{
    unsigned state = gProcess.load();
    for (;;) {
        if (PhaseOf(state) == kEnding) {
            for (;;) pause();
        }
        const unsigned next = (setPhase ? (state & ~kPhaseBits) | phase : state) + add;
        if (gProcess.compare_exchange_weak(state, next)) return;
    }
}

// Sets the phase, keeping the holds.
void SetPhase(unsigned phase)
{
    unsigned state = gProcess.load();
    while (!gProcess.compare_exchange_weak(state, (state & ~kPhaseBits) | phase)) {
    }
}

void InstallHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int signalNumber : kSignals) {
            struct sigaction current {};
            if (sigaction(signalNumber, nullptr, &current) != 0) continue;
            if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) continue;
            struct sigaction handler {};
            handler.sa_handler = OnSignal;
            sigemptyset(&handler.sa_mask);
            for (int other : kSignals) sigaddset(&handler.sa_mask, other);
            sigaction(signalNumber, &handler, nullptr);
        }
    });
}

sigset_t HeldSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : kSignals) sigaddset(&set, signalNumber);
    return set;
}

}  // namespace

bool RemovalOnSignal::Enter(const std::string& path)
{
    Cancel();
    std::string absolute = path;
    if (!absolute.empty() && absolute.front() != '/') {
        char folder[PATH_MAX];
        if (getcwd(folder, sizeof folder) == nullptr) return false;
        absolute = std::string(folder) + "/" + absolute;
    }
    return Enter(AT_FDCWD, absolute);
}

bool RemovalOnSignal::Enter(int folder, const std::string& name)
{
    Cancel();
    if (name.empty() || name.size() >= PATH_MAX) return false;
    InstallHandlers();
    for (int slot = 0; slot < kSlots; ++slot) {
        int expected = kFree;
        if (!gState[slot].compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel)) continue;
        gFolders[slot] = folder;
        std::memcpy(gPaths[slot], name.c_str(), name.size() + 1);
        gState[slot].store(kEntered, std::memory_order_release);
        _slot = slot;
        return true;
    }
    return false;
}

void RemovalOnSignal::Cancel()
{
    if (_slot < 0) return;
    gState[_slot].store(kFree, std::memory_order_release);
    _slot = -1;
}

SignalsHeld::SignalsHeld()
{
    // Held for the process, and on this thread: its own calls meanwhile are not interrupted.
    InstallHandlers();
    const sigset_t held = HeldSignals();
    pthread_sigmask(SIG_BLOCK, &held, &_previous);
    BeginUnlessEnding(kHold, 0, false);
}

SignalsHeld::~SignalsHeld()
{
    gProcess.fetch_sub(kHold);
    ActOnWaiting(false);
    pthread_sigmask(SIG_SETMASK, &_previous, nullptr);
}

OutputPlacement::OutputPlacement()
{
    InstallHandlers();
    BeginUnlessEnding(0, kPlacing, true);
}

OutputPlacement::~OutputPlacement()
{
    if (_placed) return;
    SetPhase(kWorking);
    ActOnWaiting(false);
}

void OutputPlacement::Placed()
{
    _placed = true;
    SetPhase(kPlaced);
    // Where the program chose success, it goes on to its end with it, which the signal asked for
    // sooner.
    if (gSuccessOncePlaced.load()) {
        gWaiting.store(0);
        return;
    }
    ActOnWaiting(false);
}

bool OutputPlacement::Interrupted() const { return gWaiting.load() != 0; }

void EndWithSuccessOnceOutputPlaced() { gSuccessOncePlaced.store(true, std::memory_order_release); }

}  // namespace host::package
