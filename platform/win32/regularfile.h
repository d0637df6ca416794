// Reading a small file that comes from outside (a print ticket, a logger configuration) so that it
// cannot hold or swamp the reader: the file is opened without waiting, judged on the open
// descriptor (what is read is what was checked), and read only up to a limit.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>

namespace platform::win32 {

struct RegularFileRead {
    enum class Problem {
        None,
        Open,        // the file could not be opened: `error`
        Status,      // its status could not be had: `error`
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
// open file's status before anything is read. On any problem `content` is left empty.
RegularFileRead ReadRegularFile(const std::string& path, std::size_t limit, std::string& content,
                                const std::function<bool(const struct stat&)>& accept = nullptr);

}  // namespace platform::win32
