// The catch clauses of the validation filter's operations, in its own wording: a thrown HRESULT
// is logged and becomes the result, anything else is logged and becomes E_UNEXPECTED.
#pragma once

#include "xfmethodlog.h"

inline constexpr const WCHAR* kValidationCaughtHResultFormat = u"Caught HRESULT 0x%08X as an exception at line %d of %s.";
inline constexpr const WCHAR* kValidationCaughtUnexpectedFormat = u"Caught an unexpected exception at line %d of %s.";

#define VALIDATION_CATCH_AND_LOG(logger, name, hr) \
    XF_CATCH_AND_LOG_WORDED(logger, name, hr, kValidationCaughtHResultFormat, kValidationCaughtUnexpectedFormat)
