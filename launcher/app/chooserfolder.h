// Where the folder chooser opens: the chooser shows no folder at all (only its list of recent
// files) for a folder that does not exist, and the default destination usually does not exist
// yet on a fresh system.
#pragma once

#include "stdstr.h"

#include <string>

// The folder of this system for the Windows-form folder, or for its nearest parent that exists
// (up to its drive's root); empty when it is on no drive or no level of it exists.
std::string ChooserStartFolder(const CStdStr& folder);
