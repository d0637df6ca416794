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

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSlots = 16;

enum SlotState : int { kFree = 0, kFilling = 1, kEntered = 2 };

// Read by the handler, which may only call async-signal-safe functions: fixed storage, atomics.
// A name is taken from its folder's descriptor (AT_FDCWD for an absolute path).
std::atomic<int> gState[kSlots];
int gFolders[kSlots];
char gPaths[kSlots][PATH_MAX];

// Where the process is with its output, for what a signal does.
enum Phase : int {
    kWorking = 0,  // the signal takes its usual course
    kPlacing = 1,  // the signal waits for the outcome (OutputPlacement)
    kPlaced = 2,   // the output is in place
    kEnding = 3,   // a signal is ending the process
};
std::atomic<int> gPhase{kWorking};
std::atomic<int> gWaiting{0};  // the signal that came while placing
std::atomic<bool> gSuccessOncePlaced{false};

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

// The signal's usual course once the entered files are gone: it is delivered again with its
// default action, once the handler returns (or at once, outside a handler).
void TakeUsualCourse(int signalNumber)
{
    RemoveEnteredFiles();
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    sigemptyset(&usual.sa_mask);
    sigaction(signalNumber, &usual, nullptr);
    raise(signalNumber);
}

void OnSignal(int signalNumber)
{
    const int savedErrno = errno;
    int phase = gPhase.load(std::memory_order_acquire);
    for (;;) {
        if (phase == kPlacing) {
            int none = 0;
            gWaiting.compare_exchange_strong(none, signalNumber, std::memory_order_acq_rel);
            errno = savedErrno;
            return;
        }
        if (phase == kPlaced && gSuccessOncePlaced.load(std::memory_order_acquire)) {
            RemoveEnteredFiles();
            _exit(0);
        }
        // Claimed before anything is removed, so that no placement begins meanwhile.
        if (phase != kWorking || gPhase.compare_exchange_weak(phase, kEnding, std::memory_order_acq_rel)) break;
    }
    TakeUsualCourse(signalNumber);
    errno = savedErrno;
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
    const sigset_t held = HeldSignals();
    pthread_sigmask(SIG_BLOCK, &held, &_previous);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &_previous, nullptr); }

OutputPlacement::OutputPlacement()
{
    InstallHandlers();
    int phase = gPhase.load(std::memory_order_acquire);
    for (;;) {
        // A signal is ending the process on another thread: the output stays as it is.
        if (phase == kEnding) {
            for (;;) pause();
        }
        if (gPhase.compare_exchange_weak(phase, kPlacing, std::memory_order_acq_rel)) break;
    }
}

OutputPlacement::~OutputPlacement()
{
    if (_placed) return;
    int placing = kPlacing;
    gPhase.compare_exchange_strong(placing, kWorking, std::memory_order_acq_rel);
    if (const int signalNumber = gWaiting.exchange(0, std::memory_order_acq_rel); signalNumber != 0) TakeCourse(signalNumber);
}

void OutputPlacement::Placed()
{
    _placed = true;
    gPhase.store(kPlaced, std::memory_order_release);
    const int signalNumber = gWaiting.exchange(0, std::memory_order_acq_rel);
    // The program goes on to its end with success, which the signal asked for sooner.
    if (signalNumber != 0 && !gSuccessOncePlaced.load(std::memory_order_acquire)) TakeCourse(signalNumber);
}

bool OutputPlacement::Interrupted() const { return gWaiting.load(std::memory_order_acquire) != 0; }

void OutputPlacement::TakeCourse(int signalNumber)
{
    int working = kWorking;
    gPhase.compare_exchange_strong(working, kEnding, std::memory_order_acq_rel);
    TakeUsualCourse(signalNumber);
    // Delivered here, should this thread hold it back.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void EndWithSuccessOnceOutputPlaced() { gSuccessOncePlaced.store(true, std::memory_order_release); }

}  // namespace host::package
