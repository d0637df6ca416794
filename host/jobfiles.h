// The files that a job names, checked before any work is done, so that nothing the job reads is
// replaced and nothing is written where a package cannot go: the output is a regular file, a new
// name in a folder that exists, or "-" (standard output, when that is no terminal); the trace is no
// file the job reads or writes, in a folder that exists; the output is not the input nor a ticket
// file; neither is a log file of the filters' loggers, nor the program or a library that the job has loaded (a filter's plug-in, the
// logger's); what --verbose tells goes into none of the job's files, nor into the package. A file the
// job would write into a folder that does not exist is a usage error, whichever file it is.
#pragma once

#include <sys/types.h>

#include <string>

#include "host/printjob.h"

namespace host {

// "-" as an output: the package goes to standard output.
inline constexpr const char* kStandardStream = "-";

// What a file that is not a regular one is, for a message: "a folder", "a FIFO", "a device"...
const char* KindOfFile(mode_t mode);

// False with the exit code and a message in one line when the job cannot go ahead.
bool CheckJobFiles(const JobSettings& settings, int& exitCode, std::string& message);

}  // namespace host
