#include "platform/pipeline/fixedpagepart.h"

#include <algorithm>
#include <new>

#include "platform/pipeline/partname.h"
#include "platform/pipeline/ticketslot.h"

namespace platform::pipeline {

HRESULT FixedPagePart::GetPrintTicket(IPartPrintTicket** ticket)
{
    if (ticket == nullptr) return E_POINTER;
    *ticket = nullptr;
    CComPtr<Part> current = Ticket();
    if (!current) return E_ELEMENT_NOT_FOUND;
    return current->QueryInterface(IID_IPartPrintTicket, reinterpret_cast<void**>(ticket));
}

HRESULT FixedPagePart::SetPrintTicket(IPartPrintTicket* ticket)
{
    if (ticket == nullptr) return E_POINTER;
    Part* part = TicketPartOf(ticket);
    if (part == nullptr) return E_INVALIDARG;
    return Relate(part);
}

HRESULT FixedPagePart::GetPagePart(const OLECHAR* uri, IUnknown** part)
{
    if (part) *part = nullptr;
    if (part == nullptr) return E_POINTER;
    std::u16string name;
    HRESULT hr = AbsolutePartName(uri, name);
    if (FAILED(hr)) return hr;
    CComPtr<Part> found;
    {
        std::lock_guard guard(_relationsLock);
        if (_ticket && PartNamesEqual(_ticket->Name(), name)) {
            found = _ticket;
        } else {
            for (const RelatedPart& related : _resources) {
                if (PartNamesEqual(related.name, name)) {
                    found = related.part;
                    break;
                }
            }
        }
    }
    if (!found) return E_ELEMENT_NOT_FOUND;
    *part = found->Unknown();
    (*part)->AddRef();
    return S_OK;
}

HRESULT FixedPagePart::SetPagePart(IUnknown* part)
{
    if (part == nullptr) return E_POINTER;
    Part* found = Part::FromUnknown(part);
    if (found == nullptr) return E_INVALIDARG;
    return Relate(found);
}

HRESULT FixedPagePart::Relate(Part* part)
{
    if (part == nullptr) return E_POINTER;
    if (!IsContentPartKind(part->Kind()) || part->Kind() == PartKind::FixedPage) return E_INVALIDARG;
    CComPtr<Part> keep(part);
    CComPtr<Part> dropped;  // released after the lock
    std::lock_guard guard(_relationsLock);
    const std::u16string& name = part->Name();
    auto sameName = [&](const RelatedPart& related) { return PartNamesEqual(related.name, name); };
    if (part->Kind() == PartKind::PrintTicket) {
        std::erase_if(_resources, sameName);
        dropped = std::move(_ticket);
        _ticket = std::move(keep);
        return S_OK;
    }
    if (_ticket && PartNamesEqual(_ticket->Name(), name)) dropped = std::move(_ticket);
    auto existing = std::find_if(_resources.begin(), _resources.end(), sameName);
    if (existing != _resources.end()) {
        dropped = std::move(existing->part);
        *existing = RelatedPart{name, std::move(keep)};
    } else {
        _resources.push_back(RelatedPart{name, std::move(keep)});
    }
    return S_OK;
}

HRESULT FixedPagePart::DeleteResource(const OLECHAR* uri)
{
    std::u16string name;
    HRESULT hr = AbsolutePartName(uri, name);
    if (FAILED(hr)) return hr;
    CComPtr<Part> dropped;
    std::lock_guard guard(_relationsLock);
    if (_ticket && PartNamesEqual(_ticket->Name(), name)) {
        dropped = std::move(_ticket);
        return S_OK;
    }
    auto existing = std::find_if(_resources.begin(), _resources.end(),
                                 [&](const RelatedPart& related) { return PartNamesEqual(related.name, name); });
    if (existing == _resources.end()) return S_FALSE;
    dropped = std::move(existing->part);
    _resources.erase(existing);
    return S_OK;
}

HRESULT FixedPagePart::GetXpsPartIterator(IXpsPartIterator** iterator)
{
    if (iterator == nullptr) return E_POINTER;
    *iterator = nullptr;
    try {
        *iterator = new PartIterator(Resources());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT FixedPagePart::SetTicket(Part* ticket)
{
    if (ticket != nullptr) return ticket->Kind() == PartKind::PrintTicket ? Relate(ticket) : E_INVALIDARG;
    CComPtr<Part> dropped;
    std::lock_guard guard(_relationsLock);
    dropped = std::move(_ticket);
    return S_OK;
}

CComPtr<Part> FixedPagePart::Ticket() const
{
    std::lock_guard guard(_relationsLock);
    return _ticket;
}

std::vector<RelatedPart> FixedPagePart::Resources() const
{
    std::lock_guard guard(_relationsLock);
    return _resources;
}

}  // namespace platform::pipeline
