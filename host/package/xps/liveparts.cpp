/*
 * Keeps a lock-guarded table from stored index to the part alive for it, handing out new
 * references. A part registers for its release when it is made. Its release erases the entry only
 * while that entry still points to it.
 */
#include "host/package/xps/liveparts.h"

namespace host::package::reading {

using platform::pipeline::Part;

HRESULT LiveParts::FindOrMake(std::uint32_t index, const std::function<HRESULT(CComPtr<Part>&)>& make, CComPtr<Part>& part)
{
    part.Release();
    std::lock_guard guard(_lock);
    auto found = _parts.find(index);
    // A part whose last reference went already is on its way out: it is replaced.
    if (found != _parts.end() && found->second->TryAddRef()) {
        part.Attach(found->second);
        return S_OK;
    }
    HRESULT hr = make(part);
    if (FAILED(hr)) return hr;
    // The part calls PartReleased with this index when its last reference goes; shared_from_this
    // needs the table to be owned by a shared_ptr.
    part->WatchRelease(shared_from_this(), index);
    _parts[index] = part.p;
    return S_OK;
}

void LiveParts::Find(std::uint32_t index, CComPtr<Part>& part)
{
    part.Release();
    std::lock_guard guard(_lock);
    auto found = _parts.find(index);
    if (found != _parts.end() && found->second->TryAddRef()) part.Attach(found->second);
}

void LiveParts::PartReleased(Part& part, std::size_t index)
{
    std::lock_guard guard(_lock);
    auto found = _parts.find(static_cast<std::uint32_t>(index));
    // The pointer check stops an old part's late release from erasing a newer part made for the
    // same index.
    if (found != _parts.end() && found->second == &part) _parts.erase(found);
}

}  // namespace host::package::reading
