// What the package's layers share (the ZIP archive in zip/, the package's parts, names and
// relationships in opc/, the XPS document in xps/, each using only those before it): a problem
// with a package, reported in one line. Reading and writing steps report a problem in one line and
// answer its code.
#pragma once

#include <string>

#include "platform/com/hresult.h"

namespace host {

// A problem with the input or output package, in plain words for the user.
struct PackageError {
    HRESULT code = S_OK;
    std::string message;  // one line, no trailing newline; empty on success
};

}  // namespace host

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
