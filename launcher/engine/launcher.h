// Starting one program from a command line: batch files and shell scripts through the script
// interpreter (waited for), anything else as a new process, optionally from the program's own
// folder and optionally waited for while the application keeps its windows painted.
#pragma once

#include "platform/com/hresult.h"
#include "stdstr.h"

class Launcher {
public:
    virtual ~Launcher() = default;

    // errorCode: 0, 87 for a null or empty command line, else the failure of process creation.
    // exitCode: the program's exit code when waited for (batch files are always waited for).
    // showState 0 means 8 (show without activating). The launcher's own current folder is never
    // changed: with changeFolder the program starts in its own folder instead.
    virtual void DoLaunch(const char* commandLine, bool wait, bool pump, bool changeFolder, HANDLE userToken,
                          WORD showState, DWORD creationFlags, DWORD& errorCode, DWORD& exitCode, bool paintOnly);
    // Called once per wait round while pumping.
    virtual void OnWaitIdle() {}
};

// Starts the program without waiting; answers the error code.
DWORD LaunchProgram(const char* commandLine, bool changeFolder = false, HANDLE userToken = nullptr,
                    WORD showState = 0, DWORD creationFlags = 0);
// Starts the program and waits for its end; answers the error code.
DWORD LaunchProgramAndWait(const char* commandLine, bool pump, DWORD& exitCode, bool changeFolder = false,
                           HANDLE userToken = nullptr, WORD showState = 0, DWORD creationFlags = 0,
                           bool paintOnly = false);
