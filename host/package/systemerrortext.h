// System errors in plain words, for the messages of the pipeline host: "no space left on the
// device", not an error number or a code.
#pragma once

#include <string>

#include "platform/com/hresult.h"

namespace host {

namespace package {

// Codes for system errors that the storage codes do not tell apart from a refused permission, a
// full disk or any other write error:
// the file system is mounted read-only (ERROR_WRITE_PROTECT),
inline constexpr HRESULT kReadOnlyFileSystem = HRESULT_FROM_WIN32(19);
// the file would grow past the process's file size limit (ERROR_FILE_TOO_LARGE, as the platform
// maps EFBIG),
inline constexpr HRESULT kFileTooLarge = HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
// the reading end of the pipe written to is closed (ERROR_BROKEN_PIPE),
inline constexpr HRESULT kPipeClosed = HRESULT_FROM_WIN32(109);
// the file to be replaced refuses writing, where its folder would allow it (ERROR_ACCESS_DENIED),
inline constexpr HRESULT kFileNotWritable = E_ACCESSDENIED;
// a name is longer than its file system takes (ERROR_FILENAME_EXCED_RANGE),
inline constexpr HRESULT kNameTooLong = HRESULT_FROM_WIN32(206);
// any other system error, its number kept in the code, so that a failing disk's "input/output
// error" is told as such rather than as a write error.
inline constexpr HRESULT kSystemErrorBase = MAKE_HRESULT(1, FACILITY_ITF, 0xE000);
inline constexpr int kSystemErrorLimit = 0x1000;  // error numbers below it are kept
inline HRESULT SystemErrorCode(int error) { return kSystemErrorBase + error; }

}  // namespace package

// What a failed system call's error number (errno) means: "no such file or folder".
std::string SystemErrorWords(int error);

// The words for what a file call answered (an HRESULT made from an error number, as the package's
// files and the spools make them): the system's error in plain words where the code stands for
// one, else the code and its description ("0x80004005 Unspecified failure").
std::string FileErrorWords(HRESULT hr);

}  // namespace host
