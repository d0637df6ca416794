// The logger interface through which all filter code logs.
#pragma once

#include <objbase.h>

DECLARE_INTERFACE_IID(IFilterLogger, "CCEB3BF5-2AD9-4EEF-8556-374337DE3190");

struct IFilterLogger : IUnknown {
    // Applies a configuration string; answers a number no caller uses.
    virtual int Configure(const WCHAR* configuration) = 0;
    virtual void IncreaseIndent() = 0;
    virtual void DecreaseIndent() = 0;
    virtual bool IsActive() = 0;
    // Each takes the calling function's name (or null), a printf-style wide format and its
    // arguments. Callers ignore the result.
    virtual HRESULT LogException(const WCHAR* function, const WCHAR* format, ...) = 0;
    virtual HRESULT LogCritical(const WCHAR* function, const WCHAR* format, ...) = 0;
    virtual HRESULT LogError(const WCHAR* function, const WCHAR* format, ...) = 0;
    virtual HRESULT LogWarning(const WCHAR* function, const WCHAR* format, ...) = 0;
    virtual HRESULT LogNotify(const WCHAR* function, const WCHAR* format, ...) = 0;
    virtual HRESULT LogTrace(const WCHAR* function, const WCHAR* format, ...) = 0;
    virtual HRESULT LogEntry(const WCHAR* function, const WCHAR* format, ...) = 0;
    virtual HRESULT LogExit(const WCHAR* function, const WCHAR* format, ...) = 0;

protected:
    ~IFilterLogger() = default;
};

// The longest log file path, in UTF-16 units, that the file logger writes to. It takes no longer
// one, which cut to fit would name another file: its lines then go to the debugger output only.
inline constexpr size_t kLogFilePathLimit = 254;

// The built-in logger class id, asked of a logger library when the configuration names none that
// parses.
DEFINE_CLSID(ScribixFile, "88DBE143-67E5-4973-8A42-E32DC70B7371");
