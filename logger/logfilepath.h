// Where the logger writes its lines, for its "OutputLocation" setting: the setting with its
// environment names expanded, taken from the base folder unless it names its own place (a drive,
// a UNC path, an absolute path of this system); without the setting, the default file in the base
// folder. The pipeline host resolves it here too, to find the log that a filter's logger writes.
#pragma once

#include <optional>
#include <string>

#include <windows.h>

// The folder that a relative location is taken from, and the file written without a location.
inline constexpr const WCHAR* kLogBaseFolder = u"%ALLUSERSPROFILE%\\";
inline constexpr const WCHAR* kDefaultLogFileName = u"XPS.log";

// The log file's path for `outputLocation` (null: the setting is not given). Nothing when an
// expansion fails or the path is longer than kLogFilePathLimit characters: a path cut to fit would
// name another file, so the logger then writes to no file. Throws std::bad_alloc when memory runs
// out.
std::optional<std::u16string> LogFilePathFor(const std::u16string* outputLocation);
