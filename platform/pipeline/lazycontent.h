// Content that is read from its source only when someone reads it: the parts of the input
// package, so that holding such a part costs no memory for its bytes. The host supplies the
// opening, in one of two forms:
// - a callback that opens a read stream over the bytes (Seek and all), or
// - a callback that opens a sequential reader (an archive entry being inflated) together with the
//   size of the bytes; the pipeline then gives each reader a full read stream on top, seeking
//   forwards by skipping and backwards by opening again.
// The callbacks are called from the threads of the stages that read, possibly at the same time.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/pipeline/partcontent.h"

namespace platform::pipeline {

// Opens a new read stream at position 0 over the content's bytes.
using StreamOpener = std::function<HRESULT(IPrintReadStream** stream)>;

// Sizes are measured by opening a stream and seeking to its end when `size` is not given.
ContentPtr MakeLazyContent(StreamOpener opener, std::optional<ULONGLONG> size = std::nullopt);

// Bytes from the start to the end, once.
class SequentialReader {
public:
    virtual ~SequentialReader() = default;
    // Reads up to `size` bytes; 0 bytes read means the end was reached.
    virtual HRESULT Read(void* buffer, ULONG size, ULONG* bytesRead) = 0;
};

using SequentialOpener = std::function<HRESULT(std::unique_ptr<SequentialReader>& reader)>;

// `size` is the number of bytes that the reader yields; a reader that ends early makes the read
// fail (STG_E_READFAULT) rather than pass the shorter bytes off as the content, and bytes past
// `size` are not read.
ContentPtr MakeLazyContent(ULONGLONG size, SequentialOpener opener);

}  // namespace platform::pipeline
