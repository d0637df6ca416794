/*
 * Turns error numbers and HRESULTs from file calls into short lower-case phrases that can follow a
 * colon in a message. FileErrorWords sends codes that carry an error number, and the storage and
 * Win32 codes listed, to SystemErrorWords. Any other code goes to DescribeHresult.
 */
#include "host/package/systemerrortext.h"

#include <cerrno>
#include <cstring>

#include "host/package/hresulttext.h"

namespace host {

std::string SystemErrorWords(int error)
{
    // Common errors get fixed wording that reads the same on every platform; any other number
    // falls through to the C library's text below.
    switch (error) {
    case ENOENT: return "no such file or folder";
    case ENOTDIR: return "a part of the path is no folder";
    case EISDIR: return "it is a folder";
    case EACCES:
    case EPERM: return "permission denied";
    case ENOSPC: return "no space left on the device";
    case EDQUOT: return "the disk quota is used up";
    case EROFS: return "the file system is read-only";
    case EFBIG: return "the file would pass the file size limit";
    case EPIPE: return "the reading end of the pipe is closed";
    case EIO: return "input/output error";
    case ELOOP: return "too many symbolic links";
    case ENAMETOOLONG: return "the name is too long";
    case ENOMEM: return "out of memory";
    case EMFILE:
    case ENFILE: return "too many open files";
    default: break;
    }
    // The system's own words, as they run on after a colon.
    std::string words = std::strerror(error);
    // The first letter is lowered only when the second is not upper case as well: "Bad address"
    // becomes "bad address", while a text that starts "ABC" keeps its capitals.
    if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z' && !(words.size() > 1 && words[1] >= 'A' && words[1] <= 'Z')) {
        words[0] = static_cast<char>(words[0] - 'A' + 'a');
    }
    return words;
}

std::string FileErrorWords(HRESULT hr)
{
    // SystemErrorCode stores the error number as an offset from the base, so subtracting the base
    // gives it back: base + ENOSPC yields the words for ENOSPC. Codes at or past base +
    // kSystemErrorLimit fall through to the switch.
    if (hr >= package::kSystemErrorBase && hr < package::kSystemErrorBase + package::kSystemErrorLimit) {
        return SystemErrorWords(hr - package::kSystemErrorBase);
    }
    // Storage and Win32 codes map to the errno with the same meaning, so one cause gets one
    // wording whichever layer reported it. Read and write faults get words of their own.
    switch (hr) {
    case STG_E_MEDIUMFULL: return SystemErrorWords(ENOSPC);
    case STG_E_ACCESSDENIED:
    case E_ACCESSDENIED: return SystemErrorWords(EACCES);
    case STG_E_FILENOTFOUND:
    case HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND):
    case HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND): return SystemErrorWords(ENOENT);
    case package::kReadOnlyFileSystem: return SystemErrorWords(EROFS);
    case package::kFileTooLarge: return SystemErrorWords(EFBIG);
    case package::kPipeClosed: return SystemErrorWords(EPIPE);
    case package::kNameTooLong: return SystemErrorWords(ENAMETOOLONG);
    case E_OUTOFMEMORY: return SystemErrorWords(ENOMEM);
    case STG_E_WRITEFAULT: return "write error";
    case STG_E_READFAULT: return "read error";
    default: return DescribeHresult(hr);
    }
}

}  // namespace host
