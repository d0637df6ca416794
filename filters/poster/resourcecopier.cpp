/*
 * Hands every part from the source page's part iterator to the tile page. A failing Current or
 * SetPagePart ends the loop, and its result is returned.
 */
#include "resourcecopier.h"

#include <atlbase.h>

HRESULT CResourceCopier::CopyResources(IFixedPage* source, IFixedPage* tile)
{
    if (source == nullptr || tile == nullptr) return E_POINTER;
    CComPtr<IXpsPartIterator> parts;
    HRESULT hr = source->GetXpsPartIterator(&parts);
    if (FAILED(hr)) return hr;
    if (parts == nullptr) return E_POINTER;
    parts->Reset();
    while (SUCCEEDED(hr) && !parts->IsDone()) {
        CComBSTR name;
        CComPtr<IUnknown> part;
        hr = parts->Current(&name, &part);
        if (SUCCEEDED(hr)) hr = tile->SetPagePart(part);
        parts->Next();
    }
    return hr;
}
