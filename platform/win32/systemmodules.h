// System libraries that the layer itself provides: "kernel32" (IsWow64Process,
// GetNativeSystemInfo) and "setupapi" (the compression queries and expansion). Loading them by
// name (with or without ".dll") answers the layer's module, whose exports are found by name.
#pragma once

#include <string>

#include "platform/win32/kernel.h"

namespace platform::win32 {
// The layer's module of a system library name, or null.
HMODULE SystemModule(const std::string& name);
// An export of a layer module; layerModule tells whether the module is one of the layer's.
FARPROC SystemExport(HMODULE module, const char* name, bool& layerModule);
}  // namespace platform::win32
