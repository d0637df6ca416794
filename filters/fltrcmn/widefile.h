// The current source file's path as wide text, for the "caught at %d of %s" log lines.
#pragma once

#include <windows.h>

#define WIDEN_LITERAL(s) WIDE(s)
#define WIDE_FILE WIDEN_LITERAL(__FILE__)
