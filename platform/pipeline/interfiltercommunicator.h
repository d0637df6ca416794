// Gives a filter its place in the chain: the reader of its input and the writer of its output,
// the same objects on every call.
#pragma once

#include "platform/com/comptr.h"
#include "platform/pipeline/comobject.h"
#include "platform/pipeline/filterpipeline.h"

namespace platform::pipeline {

class InterFilterCommunicator final : public ComObject<IInterFilterCommunicator> {
public:
    InterFilterCommunicator(IXpsDocumentProvider* reader, IXpsDocumentConsumer* writer) : _reader(reader), _writer(writer) {}

    // The IXpsDocumentProvider pointer itself, with a reference; E_UNEXPECTED when there is none.
    HRESULT RequestReader(void** reader) override;
    // The IXpsDocumentConsumer pointer itself, with a reference; E_UNEXPECTED when there is none.
    HRESULT RequestWriter(void** writer) override;

private:
    const CComPtr<IXpsDocumentProvider> _reader;
    const CComPtr<IXpsDocumentConsumer> _writer;
};

}  // namespace platform::pipeline
