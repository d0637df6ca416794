// The HRESULT of a failed file call, as the output's messages need it: a read-only file system, a
// pipe whose reader has gone and a name too long are told apart from a refused permission and any
// other write error
// (the platform's mapping tells a full disk and a file that would pass the file size limit).
#pragma once

#include <cerrno>

#include "host/package/systemerrortext.h"
#include "platform/pipeline/temporaryfile.h"

namespace host::package {

inline HRESULT HresultFromFileError(int error, HRESULT fallback)
{
    switch (error) {
    case EROFS: return kReadOnlyFileSystem;
    case EPIPE: return kPipeClosed;
    case ENAMETOOLONG: return kNameTooLong;
    default: return platform::pipeline::HresultFromErrno(error, fallback);
    }
}

}  // namespace host::package
