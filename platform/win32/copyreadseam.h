// For tests only: the read a file copy makes of its source, replaced so that a test can make it
// fail (a damaged disc answers EIO, a source that would wait EAGAIN). While a replacement is set,
// every copy reads and writes the bytes itself, the way taken where the kernel cannot copy between
// the two files, so that the replacement sees each read.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace platform::win32 {

using CopyReadCall = ssize_t (*)(int fd, void* buffer, std::size_t size);

// Null brings the system's read back.
void ReplaceCopyReadForTests(CopyReadCall read);

}  // namespace platform::win32
