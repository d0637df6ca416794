// Content kept in a temporary file. The file goes when the content does, that is when the last
// part and stream holding it let go.
#pragma once

#include <memory>

#include "platform/pipeline/partcontent.h"
#include "platform/pipeline/temporaryfile.h"

namespace platform::pipeline {

class FileContent final : public RandomAccessContent {
public:
    // The file's bytes as they are now; nothing is appended to it afterwards.
    explicit FileContent(std::unique_ptr<TemporaryFile> file) : _file(std::move(file)), _size(_file->Size()) {}

    ULONGLONG Size() const override { return _size; }
    HRESULT ReadAt(ULONGLONG offset, void* buffer, ULONG size, ULONG* bytesRead) const override;

private:
    const std::unique_ptr<TemporaryFile> _file;
    const ULONGLONG _size;
};

}  // namespace platform::pipeline
