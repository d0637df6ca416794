#include "bench/allocatortuning.h"

#include <malloc.h>

namespace bench {

void KeepFreedMemoryInProcess()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest value glibc accepts on 64-bit systems
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace bench
