// Failing with a message: the reader's steps report a problem in one line and answer its code.
#pragma once

#include <string>

#include "host/packagereader.h"

namespace host::package::reading {

// The format that the package's structure breaks (a damaged ZIP, a missing part, an unusable
// relationship...).
inline constexpr HRESULT kBadPackage = HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);

inline HRESULT Fail(PackageError& error, HRESULT code, std::string message)
{
    error.code = code;
    error.message = std::move(message);
    return code;
}

}  // namespace host::package::reading
