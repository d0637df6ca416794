// Starting the installer named in "Setup.ini" from the media or from a copy, and telling why it
// did not start.
#pragma once

#include "platform/com/hresult.h"
#include "stdstr.h"

// The command line with every "%DestPath%\" replaced by `folder` (which ends with a backslash).
// The line is split into its arguments first and each replaced argument that then holds a blank
// is quoted again, so a folder with blanks stays one argument. A line without "%DestPath%\" is
// answered unchanged. The settings record is never changed.
CStdStr CommandLineWithFolder(const CStdStr& commandLine, const CStdStr& folder);

// Whether the command line names the installation folder ("%DestPath%").
bool NamesDestination(const CStdStr& commandLine);

// Where the installer is started from. A program of the copy that the launcher just made may run
// as it would on Windows, which needs no execute permission: a disc without Unix permissions
// (Joliet, ISO level 1) gives its files none.
enum class InstallerSource { kMedia, kCopy };

// What became of a start: the Win32 error that kept the program from starting (0 when it started,
// or when the command line names no program, which start-up has logged already), and the program.
struct InstallerStart {
  DWORD error = 0;
  CStdStr program;
  bool Failed() const { return error != 0; }
};

// The command line, with "%DestPath%\" replaced by `folder`, started from the program's own
// folder: detached, without waiting, or waited for (its exit code is not used). A start that
// fails is logged with its reason.
InstallerStart StartInstaller(const CStdStr& commandLine, const CStdStr& folder, InstallerSource source);
InstallerStart RunInstallerAndWait(const CStdStr& commandLine, const CStdStr& folder, InstallerSource source);

// What the user is told of a failed start: the program and the reason, in plain words.
CStdStr InstallerNotStartedText(const InstallerStart& start);
