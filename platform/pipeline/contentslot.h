// The current content of one part. Readers take the content as it is at that moment; a write
// stream's Close swaps in new content at once, so a reader sees either all old or all new bytes.
#pragma once

#include <memory>
#include <mutex>

#include "platform/pipeline/memorycontent.h"

namespace platform::pipeline {

class ContentSlot {
public:
    explicit ContentSlot(ContentPtr content = EmptyContent()) : _content(content ? std::move(content) : EmptyContent()) {}

    ContentPtr Get() const
    {
        std::lock_guard guard(_lock);
        return _content;
    }
    void Replace(ContentPtr content)
    {
        if (!content) content = EmptyContent();
        std::lock_guard guard(_lock);
        _content.swap(content);
        // The old content is released outside the lock, with `content`.
    }

private:
    mutable std::mutex _lock;
    ContentPtr _content;
};

}  // namespace platform::pipeline
