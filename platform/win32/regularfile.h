// Files that come from outside (a print ticket, a logger configuration, the media's files) opened
// so that they cannot hold the reader: a FIFO, a device or a socket is never opened for a waiting
// read or write, and what is read is the regular file that was checked. A small file is also read
// only up to a limit, so that it cannot swamp the reader.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

namespace platform::win32 {

// How OpenRegularFile goes about it.
enum class RegularOpen {
    // The name is looked at before the open, so that a device is not even opened, and the
    // descriptor waits in its reads and writes as usual.
    kCareful,
    // Two system calls fewer, for a copy's source, where each counts: no look before the open (a
    // device may be opened and closed again unread), and O_NONBLOCK stays on the descriptor, which
    // the reads of a regular file do not heed on this system's file systems.
    kQuick,
};

// Opens `path` with `flags` (O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC, ...; close-on-exec always)
// only when it is, or is created as, a regular file. Anything else (a folder, a FIFO, a device, a
// socket) fails with EACCES. The open does not wait (only a regular file under another's lease is
// waited for, until the lease is broken), and the open file is looked at, as the name may have
// changed since any look before. -1 with errno on failure. `status`, when given, receives the open
// file's status, also when the open file is refused for not being a regular file.
int OpenRegularFile(const std::string& path, int flags, mode_t mode = 0666, struct stat* status = nullptr,
                    RegularOpen how = RegularOpen::kCareful);
// The same as a C stream, `mode` as for fopen ("rb", "wb", "ab"; "+" too). Null with errno. Its
// reads wait as any stream's do: a file of outside is read with ReadRegularFile or
// ReadRegularFileStart, whose reads do not.
std::FILE* OpenRegularStream(const std::string& path, const char* mode);

struct RegularFileRead {
    enum class Problem {
        None,
        Open,        // the file could not be opened: `error`
        NotRegular,  // a folder, FIFO, device or socket: `mode`
        Refused,     // the caller's `accept` said no
        TooLarge,    // over the limit, also when it grew while being read
        Read,        // a read failed: `error`
        Memory,      // no memory for the content
    };
    Problem problem = Problem::None;
    int error = 0;
    mode_t mode = 0;
};

// Reads the regular file at `path` whole, at most `limit` bytes. `accept`, when given, judges the
// open file's status before anything is read. On any problem `content` is left empty. The open is
// quick unless `how` says otherwise; neither the open nor the reads wait.
RegularFileRead ReadRegularFile(const std::string& path, std::size_t limit, std::string& content,
                                const std::function<bool(const struct stat&)>& accept = nullptr,
                                RegularOpen how = RegularOpen::kQuick);
// Reads the start of the regular file at `path`: its first `limit` bytes, or the whole of a
// shorter file; `more` tells whether the file goes on past them. As ReadRegularFile otherwise: a
// file whose read would wait fails as a read (Problem::Read), and on any problem `content` is
// left empty. The open is careful unless `how` says otherwise.
RegularFileRead ReadRegularFileStart(const std::string& path, std::size_t limit, std::string& content, bool& more,
                                     RegularOpen how = RegularOpen::kCareful);

}  // namespace platform::win32
