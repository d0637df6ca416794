// Resolving a reference found in markup (page or resource dictionary) to the absolute part name it
// means, relative to the part that holds the markup.
#pragma once

#include <windows.h>

#include "heapwstring.h"

// An absolute reference ("/...") stands as it is; any other is taken relative to the folder of
// base (an absolute part name). "." and ".." segments are resolved in both. False, with resolved
// untouched, when base has no folder or ".." would climb above the package root.
bool ResolvePartReference(const WCHAR* base, const WCHAR* reference, CHeapWString& resolved);
