// Files that must not outlive the process: a named temporary file (made where the file system has
// no unnamed ones) is removed when a signal that ends the process arrives (SIGINT, SIGTERM,
// SIGHUP), before the signal takes its usual course; an entered folder is removed once the files
// entered are, when nothing else is left in it. A signal that the process ignores stays
// ignored, and one that already has a handler keeps it.
#pragma once

#include <signal.h>

#include <string>

namespace host::package {

class RemovalOnSignal {
public:
    // Enters `path` (a relative one is taken from the current folder now) for removal; false when
    // it cannot be (too long a name, too many at once).
    bool Enter(const std::string& path);
    // Enters the file `name` in the open folder `folder`, which stays open while it is entered: the
    // name is removed from that folder, however long the folder's own path.
    bool Enter(int folder, const std::string& name);
    // Takes it out again: the file is committed, or removed by its owner.
    void Cancel();
    ~RemovalOnSignal() { Cancel(); }

private:
    int _slot = -1;
};

// Holds back SIGINT, SIGTERM and SIGHUP on the calling thread while it lives, so that a file's
// creation or renaming and its entry for removal happen as one step.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t _previous;  // the thread's signal mask before
};

}  // namespace host::package
