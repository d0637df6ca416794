// The running program's full path in Windows form: XPSDRV_PROGRAM when set (a Windows-form path;
// tests and runs that stand for a program on other media), else the executable's own path through
// the drive table's reverse mapping. Empty (ERROR_PATH_NOT_FOUND) when no drive holds it.
#pragma once

#include <string>

namespace platform::win32 {

inline constexpr const char* kProgramVariable = "XPSDRV_PROGRAM";

std::string ProgramPath();

}  // namespace platform::win32
