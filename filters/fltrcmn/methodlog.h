// The lines that every method of the filters writes at its boundary: entry, exit, and the two
// kinds of caught failure.
#pragma once

#include "modulelogger.h"
#include "widefile.h"

inline constexpr const WCHAR* kReturnCodeFormat = u"Return code 0x%08X\n";
inline constexpr const WCHAR* kReturningVoid = u"Returning void\n";
inline constexpr const WCHAR* kCaughtHResultFormat = u"EXCEPTION HRESULT = 0x%08X caught at %d of %s\n";
inline constexpr const WCHAR* kCaughtUnexpectedFormat = u"EXCEPTION <***UNEXPECTED***> caught at %d of %s\n";

inline void LogMethodEntry(const WCHAR* name) { ModuleLogger->LogEntry(name, u""); }

inline HRESULT LogMethodExit(const WCHAR* name, HRESULT hr)
{
    ModuleLogger->LogExit(name, kReturnCodeFormat, hr);
    return hr;
}

// A caught HRESULT: logged at the exception level and answered.
inline HRESULT LogCaughtHResult(const WCHAR* name, HRESULT hr, int line, const WCHAR* file)
{
    ModuleLogger->LogException(name, kCaughtHResultFormat, hr, line, file);
    return hr;
}

// Anything else caught: logged and answered as E_UNEXPECTED.
inline HRESULT LogCaughtUnexpected(const WCHAR* name, int line, const WCHAR* file)
{
    ModuleLogger->LogException(name, kCaughtUnexpectedFormat, line, file);
    return E_UNEXPECTED;
}

// The two catch clauses of a method boundary: a thrown HRESULT is logged and becomes the result,
// anything else is logged and becomes E_UNEXPECTED.
#define CATCH_AND_LOG(name, hr)                                   \
    catch (HRESULT caught_)                                       \
    {                                                             \
        hr = LogCaughtHResult(name, caught_, __LINE__, WIDE_FILE); \
    }                                                             \
    catch (...)                                                   \
    {                                                             \
        hr = LogCaughtUnexpected(name, __LINE__, WIDE_FILE);       \
    }
