/*
 * Implements Current: it copies the name under which the current related part is recorded into a
 * new BSTR, and returns that part's IUnknown with a reference added.
 */
#include "platform/pipeline/partiterator.h"

#include "platform/pipeline/partobject.h"

namespace platform::pipeline {

HRESULT PartIterator::Current(BSTR* uri, IUnknown** part)
{
    if (uri) *uri = nullptr;
    if (part) *part = nullptr;
    if (uri == nullptr || part == nullptr) return E_POINTER;
    if (_position >= _parts.size()) return E_UNEXPECTED;
    const RelatedPart& current = _parts[_position];
    HRESULT hr = CopyToBstr(current.name, uri);
    if (FAILED(hr)) return hr;
    *part = current.part->Unknown();
    (*part)->AddRef();
    return S_OK;
}

}  // namespace platform::pipeline
