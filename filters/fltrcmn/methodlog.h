// The lines that every method of the filters writes at its boundary: entry, exit, and the two
// kinds of caught failure.
#pragma once

#include "modulelogger.h"
#include "widefile.h"
#include "xdexception.h"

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

// The wording with which one boundary logs the three kinds of exception it catches: a thrown
// HRESULT, a CXDException (both formats take the HRESULT, the line and the file) and anything
// else (the line and the file, with E_UNEXPECTED first when unexpectedCarriesHResult).
struct CaughtExceptionTexts {
    const WCHAR* hresult;
    const WCHAR* xdException;
    const WCHAR* unexpected;
    bool unexpectedCarriesHResult;
};

// Called inside a catch (...) clause: classifies the exception in flight, logs it at the exception
// level in the boundary's wording and answers its HRESULT (E_UNEXPECTED for one that carries none).
inline HRESULT LogCaughtException(const CaughtExceptionTexts& texts, const WCHAR* name, int line, const WCHAR* file)
{
    try {
        throw;
    } catch (HRESULT hr) {
        ModuleLogger->LogException(name, texts.hresult, hr, line, file);
        return hr;
    } catch (const CXDException& e) {
        ModuleLogger->LogException(name, texts.xdException, e.GetHResult(), line, file);
        return e.GetHResult();
    } catch (...) {
        if (texts.unexpectedCarriesHResult) {
            ModuleLogger->LogException(name, texts.unexpected, E_UNEXPECTED, line, file);
        } else {
            ModuleLogger->LogException(name, texts.unexpected, line, file);
        }
        return E_UNEXPECTED;
    }
}

// A catch clause that ends a boundary with LogCaughtException.
#define CATCH_CLASSIFIED(texts, name, hr) \
    catch (...) { hr = LogCaughtException(texts, name, __LINE__, WIDE_FILE); }
