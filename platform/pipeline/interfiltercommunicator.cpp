/*
 * Hands each requesting filter the provider or consumer given at construction, adding one
 * reference per call; the out pointer is cleared first, so a failure leaves it null.
 */
#include "platform/pipeline/interfiltercommunicator.h"

namespace platform::pipeline {

HRESULT InterFilterCommunicator::RequestReader(void** reader)
{
    if (reader == nullptr) return E_POINTER;
    *reader = nullptr;
    if (!_reader) return E_UNEXPECTED;
    _reader->AddRef();
    *reader = _reader.p;
    return S_OK;
}

HRESULT InterFilterCommunicator::RequestWriter(void** writer)
{
    if (writer == nullptr) return E_POINTER;
    *writer = nullptr;
    if (!_writer) return E_UNEXPECTED;
    _writer->AddRef();
    *writer = _writer.p;
    return S_OK;
}

}  // namespace platform::pipeline
