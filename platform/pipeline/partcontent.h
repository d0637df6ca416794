// The bytes of a part, as something that can be read any number of times, from any thread, each
// reader with a stream of its own. Content never changes once made: a part that gets new content
// swaps in another PartContent, so streams opened before keep reading the old bytes.
#pragma once

#include <memory>
#include <string>

#include "platform/pipeline/filterpipeline.h"

namespace platform::pipeline {

class PartContent {
public:
    virtual ~PartContent() = default;

    // The number of bytes.
    virtual HRESULT GetSize(ULONGLONG* size) const = 0;
    // A new, independent read stream positioned at 0.
    virtual HRESULT OpenReadStream(IPrintReadStream** stream) const = 0;
};

using ContentPtr = std::shared_ptr<const PartContent>;

// Content whose bytes can be read at any offset directly (memory, a file), so that every read
// stream over it is just a position.
class RandomAccessContent : public PartContent, public std::enable_shared_from_this<RandomAccessContent> {
public:
    virtual ULONGLONG Size() const = 0;
    // Reads up to `size` bytes at `offset`; fewer only at the end.
    virtual HRESULT ReadAt(ULONGLONG offset, void* buffer, ULONG size, ULONG* bytesRead) const = 0;

    HRESULT GetSize(ULONGLONG* size) const override;
    HRESULT OpenReadStream(IPrintReadStream** stream) const override;
};

// Content that could not be produced (a write stream whose writes failed): every read answers the
// failure, so that nobody takes half-written bytes for the part's content.
ContentPtr MakeFailedContent(HRESULT failure);

// Reads a whole content into `bytes` (for tests, small parts and the package writer's checks).
HRESULT ReadAllContent(const PartContent& content, std::string& bytes);
// Reads a stream from its current position to its end.
HRESULT ReadAllStream(IPrintReadStream* stream, std::string& bytes);

}  // namespace platform::pipeline
