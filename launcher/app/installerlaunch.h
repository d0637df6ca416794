// Starting the installer named in "Setup.ini" from the media or from a copy.
#pragma once

#include "stdstr.h"

// The command line with every "%DestPath%\" replaced by `folder` (which ends with a backslash).
// The line is split into its arguments first and each replaced argument that then holds a blank
// is quoted again, so a folder with blanks stays one argument. A line without "%DestPath%\" is
// answered unchanged. The settings record is never changed.
CStdStr CommandLineWithFolder(const CStdStr& commandLine, const CStdStr& folder);

// Whether the command line names the installation folder ("%DestPath%").
bool NamesDestination(const CStdStr& commandLine);

// Starts the program detached from the launcher, from its own folder, without waiting.
void StartInstaller(const CStdStr& commandLine);
// Starts the program from its own folder and waits for its end (its exit code is not used).
void RunInstallerAndWait(const CStdStr& commandLine);
