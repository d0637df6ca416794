// The write stream of a part's new content. Writes collect in a ContentBuilder (spilling to a
// temporary file when large); Close makes them the part's content in one step. A stream released
// without Close leaves the part as it was.
#pragma once

#include <memory>
#include <mutex>

#include "platform/pipeline/comobject.h"
#include "platform/pipeline/contentbuilder.h"
#include "platform/pipeline/contentslot.h"

namespace platform::pipeline {

class ContentWriteStream final : public ComObject<IPrintWriteStream> {
public:
    ContentWriteStream(std::shared_ptr<ContentSlot> target, ContentOptionsPtr options);

    // A failure to store the bytes (a full disk) is answered here and by every later write.
    HRESULT WriteBytes(const void* buffer, ULONG size, ULONG* bytesWritten) override;
    // After a failed write the part's content becomes that failure (reads of it answer it) and
    // Close answers it too: the part never passes for complete with bytes missing.
    HRESULT Close() override;

private:
    std::mutex _lock;
    std::shared_ptr<ContentSlot> _target;
    ContentBuilder _builder;
    bool _closed = false;
};

}  // namespace platform::pipeline
