// Writing past the process's file size limit (RLIMIT_FSIZE, `ulimit -f`) ends the process with
// SIGXFSZ while that signal has its default action. Ignored, the write fails with EFBIG instead,
// which the file services report as a full disk: a copy that does not fit fails, as on Windows,
// and the program goes on.
#pragma once

namespace platform::win32 {

// Ignores SIGXFSZ when it has its default action; a handler of the program's own stays. The look
// is made once per process (a forked child looks again).
void IgnoreFileSizeSignal();

}  // namespace platform::win32
