// Whether a folder may take a copy of the source tree. The copy lands in the destination under the
// source folder's own name, so that folder must not be the source, lie inside it (the copy would
// copy itself without end) or hold it (the copy would write over the files it reads).
#pragma once

#include "stdstr.h"

enum class DestinationProblem {
  kNone,
  kEmpty,         // no folder given
  kNoDrive,       // on no drive of this computer
  kOverlapsSource,
  // A name that Windows folders cannot have: a wildcard, which names no file (a folder chosen in
  // the chooser shows "?" for each character that the code page lacks), or a double quote, which
  // no command line that starts the installer from the copy can hold.
  kInvalidName,
};

// Both folders in Windows form; the destination may end with a backslash.
DestinationProblem CheckDestination(const CStdStr& sourceFolder, const CStdStr& destinationFolder);

// The message shown for a refused destination.
const char* DestinationProblemText(DestinationProblem problem);
