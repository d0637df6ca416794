// %NAME% environment references in folder texts read from the registry or asked for by name.
#pragma once

#include "stdstr.h"

// The expansion, sized from what the system answers it needs (no fixed room, nothing cut). A
// folder of this system that the value names ("/home/u/x") comes back in its Windows form when a
// drive holds it. False, with the last error set, when the expansion fails.
bool ExpandEnvironmentText(const CStdStr& text, CStdStr& expanded);
