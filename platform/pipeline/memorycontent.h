// Content held in memory: an immutable snapshot of bytes, shared by every stream over it.
#pragma once

#include <string>
#include <string_view>

#include "platform/pipeline/partcontent.h"

namespace platform::pipeline {

class MemoryContent final : public RandomAccessContent {
public:
    explicit MemoryContent(std::string bytes) : _bytes(std::move(bytes)) {}

    ULONGLONG Size() const override { return _bytes.size(); }
    HRESULT ReadAt(ULONGLONG offset, void* buffer, ULONG size, ULONG* bytesRead) const override;

    const std::string& Bytes() const { return _bytes; }

private:
    const std::string _bytes;
};

ContentPtr MakeMemoryContent(std::string bytes);
// Content with no bytes: what a new part has until something is written to it.
ContentPtr EmptyContent();

}  // namespace platform::pipeline
