// The lines that framework operations write at their boundary: the exit line with the result and
// the two kinds of caught failure, plain or with the object's class name in front.
#pragma once

#include "filterlogger.h"
#include "widefile.h"
#include "xfclassname.h"

inline constexpr const WCHAR* kXFExitFormat = u"HRESULT = 0x%08x";
inline constexpr const WCHAR* kXFNamedExitFormat = u"%s: HRESULT = 0x%08x";
inline constexpr const WCHAR* kXFCaughtHResultFormat = u"Caught HRESULT (0x%08x) exception at %d of %s";
inline constexpr const WCHAR* kXFCaughtUnexpectedFormat = u"EXCEPTION <***UNEXPECTED***> caught at %d of %s\n";
inline constexpr const WCHAR* kXFNamedCaughtHResultFormat = u"%s: Caught HRESULT (0x%08x) exception at %d of %s";
inline constexpr const WCHAR* kXFNamedCaughtUnexpectedFormat = u"%s: EXCEPTION <***UNEXPECTED***> caught at %d of %s\n";

inline HRESULT XFLogExit(IFilterLogger* logger, const WCHAR* name, HRESULT hr)
{
    logger->LogExit(name, kXFExitFormat, hr);
    return hr;
}

// The catch clauses of an operation: a thrown HRESULT is logged (with the HRESULT, the line and
// the file) and becomes the result, anything else is logged (with the line and the file) and
// becomes E_UNEXPECTED. Each class family words the two lines its own way.
#define XF_CATCH_AND_LOG_WORDED(logger, name, hr, caughtHResultFormat, caughtUnexpectedFormat) \
    catch (HRESULT caught_)                                                                  \
    {                                                                                        \
        (logger)->LogException(name, caughtHResultFormat, caught_, __LINE__, WIDE_FILE);      \
        hr = caught_;                                                                        \
    }                                                                                        \
    catch (...)                                                                              \
    {                                                                                        \
        (logger)->LogException(name, caughtUnexpectedFormat, __LINE__, WIDE_FILE);            \
        hr = E_UNEXPECTED;                                                                   \
    }

#define XF_CATCH_AND_LOG(logger, name, hr) \
    XF_CATCH_AND_LOG_WORDED(logger, name, hr, kXFCaughtHResultFormat, kXFCaughtUnexpectedFormat)

// The same with the object's run-time class name in front of each line.
#define XF_CATCH_AND_LOG_NAMED(logger, name, hr)                                                                         \
    catch (HRESULT caught_)                                                                                              \
    {                                                                                                                    \
        (logger)->LogException(name, kXFNamedCaughtHResultFormat, XFWideClassName(typeid(*this)).c_str(), caught_,      \
                               __LINE__, WIDE_FILE);                                                                     \
        hr = caught_;                                                                                                    \
    }                                                                                                                    \
    catch (...)                                                                                                          \
    {                                                                                                                    \
        (logger)->LogException(name, kXFNamedCaughtUnexpectedFormat, XFWideClassName(typeid(*this)).c_str(), __LINE__,  \
                               WIDE_FILE);                                                                               \
        hr = E_UNEXPECTED;                                                                                               \
    }
