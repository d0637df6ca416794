// For tests only: how a file copy reads its source, replaced so that a test can make it fail (a
// damaged disc answers EIO, a source that would wait EAGAIN) or change the source while it is
// read. While a read is set, every copy reads and writes the bytes itself, the way taken where the
// kernel cannot copy between the two files, so that the replacement sees each read; unless the
// kernel's copy is replaced as well, which then comes first, as the system's does.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace platform::win32 {

using CopyReadCall = ssize_t (*)(int fd, void* buffer, std::size_t size);
// Null brings the system's read back.
void ReplaceCopyReadForTests(CopyReadCall read);

// The kernel's copy of up to `size` bytes from the source's offset to the target's (as
// copy_file_range with no offsets of its own): the count, or -1 with errno.
using KernelCopyCall = ssize_t (*)(int from, int to, std::size_t size);
// Null brings the system's copy back.
void ReplaceKernelCopyForTests(KernelCopyCall copy);

}  // namespace platform::win32
