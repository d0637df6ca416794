/*
 * Implements the producer side of a stage: each Send call tags the part with the kind of call it
 * came through and puts it on the shared channel, and CloseSender marks the end of writing. New
 * empty parts come from the job's factory, which may be absent.
 */
#include "platform/pipeline/channelwriter.h"

namespace platform::pipeline {

ChannelWriter::ChannelWriter(PartChannelPtr channel, PartFactoryPtr factory)
    : _channel(std::move(channel)), _factory(std::move(factory))
{
}

// Each part goes on as the pointer it was sent as; the next stage asks it for what it needs.
HRESULT ChannelWriter::SendXpsUnknown(IUnknown* part) { return _channel->Put(SendKind::XpsUnknown, part); }
HRESULT ChannelWriter::SendXpsDocument(IXpsDocument* document) { return _channel->Put(SendKind::XpsDocument, document); }
HRESULT ChannelWriter::SendFixedDocumentSequence(IFixedDocumentSequence* sequence)
{
    return _channel->Put(SendKind::FixedDocumentSequence, sequence);
}
HRESULT ChannelWriter::SendFixedDocument(IFixedDocument* document) { return _channel->Put(SendKind::FixedDocument, document); }
HRESULT ChannelWriter::SendFixedPage(IFixedPage* page) { return _channel->Put(SendKind::FixedPage, page); }
HRESULT ChannelWriter::CloseSender() { return _channel->CloseWriting(); }

HRESULT ChannelWriter::GetNewEmptyPart(const OLECHAR* uri, REFIID riid, IUnknown** part, IPrintWriteStream** stream)
{
    // Without a factory both out pointers are nulled, so a caller never reads a stale value from
    // them.
    if (!_factory) {
        if (part) *part = nullptr;
        if (stream) *stream = nullptr;
        return E_UNEXPECTED;
    }
    return _factory->NewEmptyPart(uri, riid, part, stream);
}

}  // namespace platform::pipeline
