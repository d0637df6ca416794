// Files that must not outlive the process: a named temporary file (made where the file system has
// no unnamed ones) is removed when a signal that ends the process arrives (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, and those of timers, of the CPU time limit and SIGUSR1/SIGUSR2: the "ending
// signals"), before the signal takes its usual course; an entered folder is removed once the files
// entered are, when nothing else is left in it. While the output is being put in place, such a
// signal waits for the outcome (OutputPlacement). A signal that the process ignores stays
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

// While one lives, an ending signal waits, whichever thread it reaches: the output is being put in
// place, and whether the signal may still end the job with its usual exit depends on whether that
// succeeds. Without Placed(), a signal that came
// meanwhile takes its usual course when this ends (entered files removed, the process ended by
// it). After Placed(), the output is in place: a signal then, or later, takes its usual course,
// unless the program has chosen EndWithSuccessOnceOutputPlaced().
class OutputPlacement {
public:
    OutputPlacement();
    ~OutputPlacement();
    OutputPlacement(const OutputPlacement&) = delete;
    OutputPlacement& operator=(const OutputPlacement&) = delete;

    void Placed();
    // Whether a signal came meanwhile: a placement that can still stop short (a copy to a stream
    // with bytes left to write) stops, and the signal then takes its course.
    bool Interrupted() const;

private:
    bool _placed = false;
};

// For a program whose exit code says whether its output was put in place: from now on, a signal
// that would end the process once an output is in place ends it with exit code 0 (entered files
// removed), and one that came while the output was being placed is dropped, so that the program
// ends with success.
void EndWithSuccessOnceOutputPlaced();

// Holds back the ending signals while it lives, so that a file's creation or renaming and its
// entry for removal happen as one step: on the calling thread (threads it starts meanwhile keep
// them held), and for the process, whichever thread such a signal reaches; the signal then takes
// its course once nothing holds it.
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
