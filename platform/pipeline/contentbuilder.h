// Collects the bytes written for a part's new content: in memory first, in a temporary file once
// they pass the spill threshold. A failure (a full disk) sticks: every later call answers it, so
// it cannot go unnoticed between writes.
#pragma once

#include <memory>
#include <string>

#include "platform/pipeline/contentoptions.h"
#include "platform/pipeline/partcontent.h"

namespace platform::pipeline {

class ContentBuilder {
public:
    explicit ContentBuilder(ContentOptionsPtr options);

    HRESULT Append(const void* data, std::size_t size);
    // The collected bytes as content; the builder is empty afterwards.
    HRESULT Finish(ContentPtr& content);

    bool Spilled() const { return _file != nullptr; }
    HRESULT Failure() const { return _failure; }

private:
    HRESULT Spill();
    HRESULT Flush();

    ContentOptionsPtr _options;
    std::string _memory;                  // all bytes before spilling, pending ones after it
    std::unique_ptr<TemporaryFile> _file;
    HRESULT _failure = S_OK;
};

}  // namespace platform::pipeline
