// Replacement of every occurrence of a text in a heap string, as the XML escaping needs it.
#pragma once

#include "heapwstring.h"

// Replaces every occurrence of find in string by replace and answers how many were replaced.
// Occurrences are counted left to right without overlapping, and replacement text is never
// searched again. A null or empty find replaces nothing (0); a null replace counts as empty.
// Throws CXDException E_OUTOFMEMORY when the result cannot be held; the string is then unchanged.
int ReplaceAll(CHeapWString& string, const WCHAR* find, const WCHAR* replace);
