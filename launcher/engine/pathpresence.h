// Whether a file or folder exists at a Windows-form path (through the drive table).
#pragma once

#include "pathobject.h"

bool PathPresent(const PathObject& path);
