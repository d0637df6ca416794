// Creating the module logger: reading the configuration file, loading the logger library it names
// and creating the logger through the library's class-object export, or the silent logger.
#pragma once

#include <string>

#include "filterlogger.h"
#include "loggerconfig.h"

// A configuration names a library, two ids and a few settings: a few kilobytes. Anything much
// larger is no configuration, and reading it would cost every filter time and memory at start-up.
inline constexpr size_t kLoggerConfigurationLimit = 1 << 20;

namespace ScribixFactory {
// Reads the configuration file at the (expanded) path into the record. 0x80070002 when the file
// does not exist; E_FAIL when its logger_id lacks the class id or the interface id; E_ACCESSDENIED
// when the file is refused (not a regular file, not trusted, too large), and then `refusal`, when
// given, says why.
HRESULT ParseConfigString(LoggerConfig& config, const WCHAR* path, const WCHAR* componentName, std::string* refusal = nullptr);

// ParseConfigString in its two steps, for a reader that wants the records of several components
// from one reading of the file: the file's content, with the results above for a missing or
// refused file; then the record of one component from that content. Each step tells the debugger
// output of its failures as ParseConfigString does.
HRESULT ReadConfigFile(const WCHAR* path, std::string& content, std::string* refusal = nullptr);
HRESULT ParseConfigContent(LoggerConfig& config, const std::string& content, const WCHAR* componentName);
}  // namespace ScribixFactory

// The logger library that a filter loads for a configuration record: the configuration's dllpath,
// else the default beside the plug-in; environment names expanded, a relative path taken from the
// plug-in's folder.
struct LoggerLibrary {
    std::u16string path;  // as the library loader takes it
    std::string file;     // the file it loads, which must be trusted (trustedfile.h)
};
// False when the path does not expand into the room a filter gives it.
bool FindLoggerLibrary(const LoggerConfig& config, LoggerLibrary& library);

// Answers S_OK with a configured logger (real or silent) holding one reference, or a failure.
HRESULT CreateScribixger(LoggerConfig& config, const WCHAR* componentName, IFilterLogger** out);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" to a GUID. E_INVALIDARG unless the text starts with "{"
// and is exactly 38 characters long; E_FAIL without the closing "}". Digits that are not
// hexadecimal read as 0.
HRESULT StringToGuid(const WCHAR* text, GUID* out);
int HexDigitValue(WCHAR c);
