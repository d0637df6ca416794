// For tests that act in the middle of a file copy.
#pragma once

namespace platform::win32 {

// Called on the copying thread after each chunk of the bytes was written, while the copy has no
// name yet; none (the default) when null.
using CopyChunkWrittenHook = void (*)();
void SetCopyChunkWrittenHook(CopyChunkWrittenHook hook);

}  // namespace platform::win32
