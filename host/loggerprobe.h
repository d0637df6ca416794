// Whether the logger library that a filter's logger client loads gives it a logger that writes,
// asked as the client asks it: loaded by its path, its class-object export called with the class
// and interface the configuration names (the built-in ones where those do not read as ids), and
// what comes back asked for the logger interface and whether it is active. The filter has loaded
// the library already, so this adds only one more use of it, and the object asked for is released
// at once, before it logs anything.
#pragma once

#include <string>

#include "scribixfactory.h"

namespace host {

// Empty when the library gives a logger that writes; else why not, in words that follow "the
// logger plug-in X cannot be used: ".
std::string WhyNoLogger(const LoggerLibrary& library, const std::u16string& classId, const std::u16string& interfaceId);

}  // namespace host
