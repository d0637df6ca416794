// The launcher's exit code once a screen was shown: 0 however the screens ended and whatever the
// installer did, unless the installer could not be started.
#pragma once

constexpr int kExitInstallerNotStarted = 1;

// GUI thread only.
void SetProgramExitCode(int code);
int ProgramExitCode();
