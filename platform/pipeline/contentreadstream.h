// A read stream over random-access content: its own position, the content shared.
#pragma once

#include <memory>
#include <mutex>

#include "platform/pipeline/comobject.h"
#include "platform/pipeline/partcontent.h"

namespace platform::pipeline {

class ContentReadStream final : public ComObject<IPrintReadStream> {
public:
    explicit ContentReadStream(std::shared_ptr<const RandomAccessContent> content);

    HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* newPosition) override;
    HRESULT ReadBytes(void* buffer, ULONG size, ULONG* bytesRead, BOOL* endOfFile) override;

private:
    std::shared_ptr<const RandomAccessContent> _content;
    std::mutex _lock;
    ULONGLONG _position = 0;
};

// The position that a seek gives, or false when it would fall before the start (or beyond what a
// position can hold) or the origin is unknown. Shared by every read stream of the pipeline.
bool ComputeSeekPosition(ULONGLONG current, ULONGLONG size, LONGLONG move, DWORD origin, ULONGLONG& result);

}  // namespace platform::pipeline
