// Creating the module logger: reading the configuration file, loading the logger library it names
// and creating the logger through the library's class-object export, or the silent logger.
#pragma once

#include "filterlogger.h"
#include "loggerconfig.h"

// A configuration names a library, two ids and a few settings: a few kilobytes. Anything much
// larger is no configuration, and reading it would cost every filter time and memory at start-up.
inline constexpr size_t kLoggerConfigurationLimit = 1 << 20;

namespace ScribixFactory {
// Reads the configuration file at the (expanded) path into the record. 0x80070002 when the file
// does not exist; E_FAIL when its logger_id lacks the class id or the interface id.
HRESULT ParseConfigString(LoggerConfig& config, const WCHAR* path, const WCHAR* componentName);
}  // namespace ScribixFactory

// Answers S_OK with a configured logger (real or silent) holding one reference, or a failure.
HRESULT CreateScribixger(LoggerConfig& config, const WCHAR* componentName, IFilterLogger** out);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" to a GUID. E_INVALIDARG unless the text starts with "{"
// and is exactly 38 characters long; E_FAIL without the closing "}". Digits that are not
// hexadecimal read as 0.
HRESULT StringToGuid(const WCHAR* text, GUID* out);
int HexDigitValue(WCHAR c);
