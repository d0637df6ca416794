/*
 * Hands the consumer the next part from the channel as a bare IUnknown, passing on the Take result
 * unchanged.
 */
#include "platform/pipeline/channelreader.h"

namespace platform::pipeline {

HRESULT ChannelReader::GetXpsPart(IUnknown** part)
{
    if (part == nullptr) return E_POINTER;
    *part = nullptr;
    SentPart next;
    HRESULT hr = _channel->Take(next);
    // Detach passes the channel's reference to the caller, so the caller must release the part.
    if (hr == S_OK) *part = next.part.Detach();
    return hr;
}

}  // namespace platform::pipeline
