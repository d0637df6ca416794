/*
 * A fixed page holds its ticket and resources as Held slots, each either a made part or a
 * relationship number that the stored source makes on first use. Every access runs MakeHeldLocked
 * under _relationsLock first. Removals leave gaps in the resource list, so iteration order is
 * kept. A hash index over names is built once the list reaches kIndexedFrom entries, and is
 * dropped whenever places shift or new names appear.
 */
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
    CComPtr<Part> current;
    {
        std::lock_guard guard(_relationsLock);
        // Passing true makes only the ticket, so the resources stay unmade.
        HRESULT hr = MakeHeldLocked(true);
        if (FAILED(hr)) return hr;
        current = _ticket.part;
    }
    if (!current) return E_ELEMENT_NOT_FOUND;
    return current->QueryInterface(IID_IPartPrintTicket, reinterpret_cast<void**>(ticket));
}

HRESULT FixedPagePart::SetPrintTicket(IPartPrintTicket* ticket)
{
    if (ticket == nullptr) return E_POINTER;
    // Anything that gives no ticket part is E_INVALIDARG. Relate then also moves out any resource
    // of the same name.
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
        hr = MakeHeldLocked();
        if (FAILED(hr)) return hr;
        // The ticket is checked first, so a name it shares answers the ticket.
        if (_ticket.part && PartNamesEqual(_ticket.part->Name(), name)) {
            found = _ticket.part;
        } else if (const std::size_t place = FindResourceLocked(name); place != kNowhere) {
            found = _resources[place].part;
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
    // Pages and the document structure kinds cannot be related.
    if (!IsContentPartKind(part->Kind()) || part->Kind() == PartKind::FixedPage) return E_INVALIDARG;
    CComPtr<Part> keep(part);
    // Declared before the guard, so they are destroyed after it, and the old parts are released
    // with the lock already free.
    CComPtr<Part> dropped, replaced;  // released after the lock
    std::lock_guard guard(_relationsLock);
    HRESULT hr = MakeHeldLocked();
    if (FAILED(hr)) return hr;
    const std::u16string& name = part->Name();
    const std::size_t existing = FindResourceLocked(name);
    if (part->Kind() == PartKind::PrintTicket) {
        // One name is never held both as the ticket and as a resource.
        if (existing != kNowhere) RemoveResourceLocked(existing, replaced);
        dropped = std::move(_ticket.part);
        _ticket.part = std::move(keep);
        return S_OK;
    }
    if (_ticket.part && PartNamesEqual(_ticket.part->Name(), name)) dropped = std::move(_ticket.part);
    // Same-name replacement keeps its place and its index entry, since the folded hash of an equal
    // name is the same.
    if (existing != kNowhere) {
        replaced = std::move(_resources[existing].part);
        _resources[existing].part = std::move(keep);
    } else {
        AddResourceLocked(std::move(keep));
    }
    return S_OK;
}

namespace {

// FNV-1a over the name with ASCII letters folded: equal for names that PartNamesEqual matches.
std::uint64_t FoldedNameHash(std::u16string_view name)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (char16_t c : name) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        hash = (hash ^ c) * 0x100000001b3ull;
    }
    return hash;
}

}  // namespace

std::size_t FixedPagePart::FindResourceLocked(std::u16string_view name)
{
    // Built lazily; gaps (slots without a part) get no entry.
    if (!_indexed && _resources.size() >= kIndexedFrom) {
        _placeByName.clear();
        for (std::size_t place = 0; place < _resources.size(); ++place) {
            if (_resources[place].part) _placeByName.emplace(FoldedNameHash(_resources[place].part->Name()), place);
        }
        _indexed = true;
    }
    if (_indexed) {
        // The first place of the name, as a walk from the start would find it.
        std::size_t first = kNowhere;
        auto [from, to] = _placeByName.equal_range(FoldedNameHash(name));
        for (auto it = from; it != to; ++it) {
            // Hash collisions are sorted out by PartNamesEqual; if places 7 and 3 both match, 3 is
            // answered.
            if (it->second < first && PartNamesEqual(_resources[it->second].part->Name(), name)) first = it->second;
        }
        return first;
    }
    for (std::size_t place = 0; place < _resources.size(); ++place) {
        if (_resources[place].part && PartNamesEqual(_resources[place].part->Name(), name)) return place;
    }
    return kNowhere;
}

void FixedPagePart::AddResourceLocked(CComPtr<Part> part)
{
    // The new place is the size before the push.
    if (_indexed) _placeByName.emplace(FoldedNameHash(part->Name()), _resources.size());
    _resources.push_back(Held{std::move(part)});
}

void FixedPagePart::RemoveResourceLocked(std::size_t place, CComPtr<Part>& dropped)
{
    if (_indexed) {
        auto [from, to] = _placeByName.equal_range(FoldedNameHash(_resources[place].part->Name()));
        for (auto it = from; it != to; ++it) {
            // Only the entry of this place goes; other names with the same hash stay.
            if (it->second == place) {
                _placeByName.erase(it);
                break;
            }
        }
    }
    dropped = std::move(_resources[place].part);
    // A slot with neither part nor number is a gap, and erase_if removes only gaps, so unmade
    // numbered slots survive.
    _resources[place].number = kNoNumber;
    // Once the places left outnumber the resources, the rest close up (in order) and the index
    // is made again when next needed: each removal costs a constant share of that.
    if (++_removed <= _resources.size() / 2) return;
    std::erase_if(_resources, [](const Held& held) { return !held.part && held.number == kNoNumber; });
    _removed = 0;
    // Places have shifted, so the index is rebuilt on the next lookup.
    _indexed = false;
    _placeByName.clear();
}

// Records a relation to be made later: a ticket takes the single ticket slot, and resources are
// appended in call order.
void FixedPagePart::RelateByNumber(std::shared_ptr<RelatedPartSource> source, std::uint32_t number, bool ticket)
{
    std::lock_guard guard(_relationsLock);
    _source = std::move(source);
    if (ticket) {
        _ticket = Held{nullptr, number};
    } else {
        _resources.push_back(Held{nullptr, number});
    }
}

HRESULT FixedPagePart::MakeHeldLocked(bool ticketOnly) const
{
    if (!_source) return S_OK;
    auto make = [&](Held& held) -> HRESULT {
        // Already made, or a gap: nothing to do.
        if (held.part || held.number == kNoNumber) return S_OK;
        HRESULT hr = _source->MakeRelated(held.number, held.part);
        // The number is cleared only on success, so a failed slot is tried again by a later call.
        if (SUCCEEDED(hr)) held.number = kNoNumber;
        return hr;
    };
    HRESULT hr = make(_ticket);
    if (ticketOnly) return hr;
    // Parts made now have names the index has not.
    _indexed = false;
    // Stops at the first failure; slots made before it stay made.
    for (std::size_t i = 0; i < _resources.size() && SUCCEEDED(hr); ++i) hr = make(_resources[i]);
    if (FAILED(hr)) return hr;
    // Once everything is made, later calls return at once.
    _source.reset();
    return S_OK;
}

HRESULT FixedPagePart::DeleteResource(const OLECHAR* uri)
{
    std::u16string name;
    HRESULT hr = AbsolutePartName(uri, name);
    if (FAILED(hr)) return hr;
    CComPtr<Part> dropped;
    std::lock_guard guard(_relationsLock);
    hr = MakeHeldLocked();
    if (FAILED(hr)) return hr;
    // The ticket matches first. S_FALSE comes only when neither the ticket nor a resource has the
    // name.
    if (_ticket.part && PartNamesEqual(_ticket.part->Name(), name)) {
        dropped = std::move(_ticket.part);
        return S_OK;
    }
    const std::size_t existing = FindResourceLocked(name);
    if (existing == kNowhere) return S_FALSE;
    RemoveResourceLocked(existing, dropped);
    return S_OK;
}

HRESULT FixedPagePart::GetXpsPartIterator(IXpsPartIterator** iterator)
{
    if (iterator == nullptr) return E_POINTER;
    *iterator = nullptr;
    try {
        CComPtr<Part> ticket;
        std::vector<RelatedPart> resources;
        HRESULT hr = Related(ticket, resources);
        if (FAILED(hr)) return hr;
        *iterator = new PartIterator(std::move(resources));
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
    dropped = std::move(_ticket.part);
    // The number is cleared as well, so an unmade ticket is not made later.
    _ticket.number = kNoNumber;
    return S_OK;
}

std::vector<RelatedPart> FixedPagePart::ResourcesLocked() const
{
    std::vector<RelatedPart> resources;
    resources.reserve(_resources.size());
    for (const Held& related : _resources) {
        // Gaps and unmade slots are skipped.
        if (related.part) resources.push_back(RelatedPart{related.part->Name(), related.part});
    }
    return resources;
}

HRESULT FixedPagePart::Related(CComPtr<Part>& ticket, std::vector<RelatedPart>& resources) const
{
    // Cleared first, so on failure both outputs are left empty.
    ticket.Release();
    resources.clear();
    std::lock_guard guard(_relationsLock);
    HRESULT hr = MakeHeldLocked();
    if (FAILED(hr)) return hr;
    ticket = _ticket.part;
    resources = ResourcesLocked();
    return S_OK;
}

CComPtr<Part> FixedPagePart::Ticket() const
{
    std::lock_guard guard(_relationsLock);
    (void)MakeHeldLocked(true);
    return _ticket.part;
}

std::vector<RelatedPart> FixedPagePart::Resources() const
{
    std::lock_guard guard(_relationsLock);
    (void)MakeHeldLocked();
    return ResourcesLocked();
}

}  // namespace platform::pipeline
