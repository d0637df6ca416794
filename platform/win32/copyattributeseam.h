// For tests only: how a file copy (and a file's content replaced in one step) gives the new file
// its mode and times, replaced so that a test can answer as a target file system does that has no
// Unix permissions (FAT: EPERM) or fails for real (EIO).
#pragma once

#include <sys/types.h>

#include <ctime>

namespace platform::win32 {

using CopyModeCall = int (*)(int fd, mode_t mode);
using CopyTimesCall = int (*)(int fd, const struct timespec times[2]);
// Null brings the system's fchmod or futimens back.
void ReplaceCopyAttributeCallsForTests(CopyModeCall mode, CopyTimesCall times);

}  // namespace platform::win32
