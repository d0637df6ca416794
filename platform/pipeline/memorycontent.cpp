/*
 * Serves a part's bytes from one immutable string that every reader shares through ReadAt.
 */
#include "platform/pipeline/memorycontent.h"

#include <algorithm>
#include <cstring>

namespace platform::pipeline {

HRESULT MemoryContent::ReadAt(ULONGLONG offset, void* buffer, ULONG size, ULONG* bytesRead) const
{
    // Reads past the end give 0 bytes and S_OK; 10 bytes read at offset 8 for 5 copy 2.
    ULONGLONG available = offset < _bytes.size() ? _bytes.size() - offset : 0;
    ULONG count = static_cast<ULONG>(std::min<ULONGLONG>(size, available));
    if (count) std::memcpy(buffer, _bytes.data() + offset, count);
    if (bytesRead) *bytesRead = count;
    return S_OK;
}

ContentPtr MakeMemoryContent(std::string bytes) { return std::make_shared<MemoryContent>(std::move(bytes)); }

ContentPtr EmptyContent()
{
    static const ContentPtr empty = MakeMemoryContent({});
    return empty;
}

}  // namespace platform::pipeline
