// The HRESULT of a failed file call, as the output's messages need it: a read-only file system, a
// pipe whose reader has gone and a name too long are told apart from a refused permission, and
// any other error keeps its number (the platform's mapping tells a full disk and a file that would
// pass the file size limit). `fallback` stands for a call that set no error number.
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
    default: break;
    }
    if (error <= 0 || error >= kSystemErrorLimit) return fallback;
    const HRESULT mapped = platform::pipeline::HresultFromErrno(error, S_OK);
    return mapped != S_OK ? mapped : SystemErrorCode(error);
}

}  // namespace host::package
