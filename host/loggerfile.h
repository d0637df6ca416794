// The file that the logger plug-in writes its lines to, for the configuration string it is
// configured with, resolved by the logger's own rule (logger/logfilepath.h): the "OutputLocation"
// setting, its environment names expanded, taken from the all-users folder unless it names its
// own place; the all-users folder's XPS.log without one. A path longer than the logger takes
// names no file: the logger then writes to the debugger output only.
#pragma once

#include <optional>
#include <string>

namespace host {

// The file's path on this system; nothing when the logger writes to no file.
std::optional<std::string> LoggerFileFor(const std::u16string& configurationString);

}  // namespace host
