// The HRESULT of a failed file call, as the output's messages need it: a read-only file system is
// told apart from a refused permission.
#pragma once

#include <cerrno>

#include "platform/pipeline/temporaryfile.h"

namespace host::package {

// The file system is mounted read-only (ERROR_WRITE_PROTECT).
inline constexpr HRESULT kReadOnlyFileSystem = HRESULT_FROM_WIN32(19);

inline HRESULT HresultFromFileError(int error, HRESULT fallback)
{
    return error == EROFS ? kReadOnlyFileSystem : platform::pipeline::HresultFromErrno(error, fallback);
}

}  // namespace host::package
