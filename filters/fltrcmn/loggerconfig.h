// The logger configuration record: what the configuration file says, and the logger library that
// the plug-in's own file name points to.
#pragma once

#include "heapwstring.h"

class LoggerConfig {
public:
    // Fills the record from the module; a null module or a failure of InitFromModule is thrown as
    // a plain HRESULT.
    explicit LoggerConfig(HMODULE module);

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
