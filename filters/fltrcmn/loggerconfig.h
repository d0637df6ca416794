// The logger configuration record: what the configuration file says, and the logger library that
// the plug-in's own file name points to.
#pragma once

#include "heapwstring.h"

// Where every filter looks for the logger configuration (environment names unexpanded).
inline constexpr const WCHAR* kLoggerConfigFilePath = u"%ALLUSERSPROFILE%\\loggerconfig.xml";

class LoggerConfig {
public:
    // Fills the record from the module; a null module or a failure of InitFromModule is thrown as
    // a plain HRESULT.
    explicit LoggerConfig(HMODULE module);
    // An empty record, for reading a configuration file without a module (as the pipeline host
    // does to tell whether the filters can use it).
    LoggerConfig() = default;

    HRESULT InitFromModule(HMODULE module);

    CHeapWString DllPath;         // logger library path from the file
    CHeapWString DefConfigStr;    // the file's default configuration string
    CHeapWString MyConfigStr;     // this component's configuration string
    CHeapWString ClassIDStr;      // the logger's class id as text
    CHeapWString InterfaceIDStr;  // the logger's interface id as text
    CHeapWString ConfigFilePath;  // "%ALLUSERSPROFILE%\loggerconfig.xml", unexpanded
    CHeapWString DefaultDllPath;  // the logger library beside the plug-in (full path)
    CHeapWString ModuleFolder;    // the plug-in's folder, with its trailing separator
};
