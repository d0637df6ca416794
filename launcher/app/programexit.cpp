/*
 * Keeps the code set last in one file-scope value, 0 until set.
 */
#include "programexit.h"

namespace {
int gExitCode = 0;
}  // namespace

void SetProgramExitCode(int code) { gExitCode = code; }

int ProgramExitCode() { return gExitCode; }
