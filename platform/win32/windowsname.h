// The names that files of this system show under in the launcher's Windows-form (ANSI) paths.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

// The ANSI form of a file name of this system (UTF-8), never standing for another file: each
// character without a form in the ANSI code page that reads back as itself, and each "\" (which a
// Windows path reads as a separator), becomes "?", a character that Windows names cannot hold and
// that the drive table refuses, so that a name without an exact Windows form opens nothing.
std::string WindowsFormOfName(std::string_view nativeName);

// Whether a Windows-form path holds a character that Windows names cannot hold and that the drive
// table refuses: the wildcards "?" and "*".
bool HoldsWildcard(std::string_view windowsPath);

}  // namespace platform::win32
