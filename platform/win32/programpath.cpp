/*
 * Gives the running program's Windows-form path: the variable's value when set, else the
 * executable's own path mapped through the drive table.
 */
#include "platform/win32/programpath.h"

#include <cstdlib>

#include "platform/win32/drivetable.h"
#include "platform/win32/kernel.h"

std::string platform::win32::ProgramPath()
{
    if (const char* program = std::getenv(kProgramVariable); program != nullptr && *program != 0) return program;
    char native[4096];
    DWORD length = GetModuleFileNameA(nullptr, native, sizeof native);
    // A length of zero, or one reaching the buffer's size (possibly cut short), gives an empty
    // path.
    if (length == 0 || length >= sizeof native) return std::string();
    std::string windows;
    return MapToWindows(std::string(native, length), windows) ? windows : std::string();
}
