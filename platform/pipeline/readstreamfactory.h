// Hands out read streams over one content: a new, independent stream at 0 on every call (the
// user's default print ticket, read by every filter from its own thread).
#pragma once

#include "platform/pipeline/comobject.h"
#include "platform/pipeline/partcontent.h"

namespace platform::pipeline {

class ReadStreamFactory final : public ComObject<IPrintReadStreamFactory> {
public:
    explicit ReadStreamFactory(ContentPtr content) : _content(std::move(content)) {}

    HRESULT GetStream(IPrintReadStream** stream) override;

private:
    const ContentPtr _content;
};

}  // namespace platform::pipeline
