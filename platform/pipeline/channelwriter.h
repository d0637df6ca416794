// The writing end of a channel, as a stage sees its output: IXpsDocumentConsumer.
#pragma once

#include "platform/pipeline/comobject.h"
#include "platform/pipeline/partchannel.h"
#include "platform/pipeline/partfactory.h"

namespace platform::pipeline {

class ChannelWriter final : public ComObject<IXpsDocumentConsumer> {
public:
    // `factory` makes the parts of GetNewEmptyPart (the job's one factory).
    ChannelWriter(PartChannelPtr channel, PartFactoryPtr factory);

    HRESULT SendXpsUnknown(IUnknown* part) override;
    HRESULT SendXpsDocument(IXpsDocument* document) override;
    HRESULT SendFixedDocumentSequence(IFixedDocumentSequence* sequence) override;
    HRESULT SendFixedDocument(IFixedDocument* document) override;
    HRESULT SendFixedPage(IFixedPage* page) override;
    HRESULT CloseSender() override;
    using IXpsDocumentConsumer::GetNewEmptyPart;
    HRESULT GetNewEmptyPart(const OLECHAR* uri, REFIID riid, IUnknown** part, IPrintWriteStream** stream) override;

    const PartChannelPtr& Channel() const { return _channel; }

private:
    const PartChannelPtr _channel;
    const PartFactoryPtr _factory;
};

}  // namespace platform::pipeline
