// libzip sets up a fresh compressor (a few hundred KiB) for every entry it deflates and frees it
// afterwards. With glibc's default thresholds that memory goes back to the system each time and
// comes back as fresh zeroed pages, which makes writing a package of many small parts several
// times slower than the compression itself. Keeping freed memory in the process avoids that.
#pragma once

namespace bench {

// Raises the allocator's mmap and trim thresholds for the rest of the process.
void KeepFreedMemoryInProcess();

}  // namespace bench
