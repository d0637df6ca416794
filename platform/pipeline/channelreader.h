// The reading end of a channel, as a stage sees its input: IXpsDocumentProvider.
#pragma once

#include "platform/pipeline/comobject.h"
#include "platform/pipeline/partchannel.h"

namespace platform::pipeline {

class ChannelReader final : public ComObject<IXpsDocumentProvider> {
public:
    explicit ChannelReader(PartChannelPtr channel) : _channel(std::move(channel)) {}

    // The next part as it was sent; S_FALSE with null at the end; E_ABORT (or the abort reason)
    // with null once the job is being stopped.
    HRESULT GetXpsPart(IUnknown** part) override;
    // The same, with the Send call the part came through (for the package writer and tests).
    HRESULT Take(SentPart& part) { return _channel->Take(part); }

    const PartChannelPtr& Channel() const { return _channel; }

private:
    const PartChannelPtr _channel;
};

}  // namespace platform::pipeline
