// Leaks the leak checker reports that are not ours: the font library keeps its caches until exit.
#pragma once

inline constexpr const char* kLeakSuppressions = "leak:libfontconfig.so\n";
