/*
 * Opens a fresh read stream over the shared content per call; E_UNEXPECTED without content.
 */
#include "platform/pipeline/readstreamfactory.h"

namespace platform::pipeline {

HRESULT ReadStreamFactory::GetStream(IPrintReadStream** stream)
{
    if (stream == nullptr) return E_POINTER;
    *stream = nullptr;
    if (!_content) return E_UNEXPECTED;
    return _content->OpenReadStream(stream);
}

}  // namespace platform::pipeline
