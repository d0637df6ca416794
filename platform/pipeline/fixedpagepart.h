// A fixed page: its markup is its content; its print ticket and its resources are the parts it
// relates to, in relationship order.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/pipeline/partiterator.h"
#include "platform/pipeline/partobject.h"

namespace platform::pipeline {

// Makes the parts that pages relate to by number only: the host's reader, for the parts of the
// input, so that a page held for long (page order holds every page of the job) costs no part
// objects for what no stage asked of it. Called from any stage's thread.
class RelatedPartSource {
public:
    virtual ~RelatedPartSource() = default;
    // The part for `number`: the object alive for it, or a new one.
    virtual HRESULT MakeRelated(std::uint32_t number, CComPtr<Part>& part) = 0;
};

class FixedPagePart final : public ContentPart<IFixedPage> {
public:
    FixedPagePart(std::u16string name, ContentOptionsPtr options)
        : ContentPart(PartKind::FixedPage, std::move(name), std::move(options))
    {
    }

    HRESULT GetPrintTicket(IPartPrintTicket** ticket) override;
    HRESULT GetPagePart(const OLECHAR* uri, IUnknown** part) override;
    HRESULT GetWriteStream(IPrintWriteStream** stream) override { return OpenWriteStream(stream); }
    HRESULT SetPrintTicket(IPartPrintTicket* ticket) override;
    HRESULT SetPagePart(IUnknown* part) override;
    HRESULT DeleteResource(const OLECHAR* uri) override;
    HRESULT GetXpsPartIterator(IXpsPartIterator** iterator) override;

    // The host's view: the ticket (null when none) and the other related parts in relationship
    // order. Parts related by number are made first; a failure to make one is the answer.
    HRESULT Related(CComPtr<Part>& ticket, std::vector<RelatedPart>& resources) const;
    // The same, with what could be made.
    CComPtr<Part> Ticket() const;
    std::vector<RelatedPart> Resources() const;
    // Relates the page to `part` as SetPagePart does: any page resource kind, or a print ticket,
    // which becomes the page's ticket. E_INVALIDARG for a document part or a page.
    HRESULT Relate(Part* part);
    // Relates the page to the part that `source` makes for `number` (the page's ticket when
    // `ticket`), made only when the page's ticket or resources are first asked for. For a page
    // as it is made, before any stage has it; one source for all of a page's numbers, each
    // related once.
    void RelateByNumber(std::shared_ptr<RelatedPartSource> source, std::uint32_t number, bool ticket);
    // E_INVALIDARG for a part that is not a print ticket; null removes the ticket.
    HRESULT SetTicket(Part* ticket);

private:
    static constexpr std::uint32_t kNoNumber = UINT32_MAX;
    // A page with this many resources finds them by an index of their names: a stage that relates
    // each of a page's thousands of fonts to a tile (the poster) does no work per font that grows
    // with the fonts. Pages of fewer, nearly all, cost nothing more.
    static constexpr std::size_t kIndexedFrom = 64;
    // A related part, or the number to make it from while `part` is null; neither: none (a
    // resource removed, its place left until the places left outnumber the resources).
    struct Held {
        CComPtr<Part> part;
        std::uint32_t number = kNoNumber;
    };

    // Makes every part held by number (only the ticket when `ticketOnly`: a stage that reads a
    // page's ticket leaves its resources unmade); the lock is held.
    HRESULT MakeHeldLocked(bool ticketOnly = false) const;
    std::vector<RelatedPart> ResourcesLocked() const;
    static constexpr std::size_t kNowhere = SIZE_MAX;
    // The place in _resources of the made resource named `name` (in any case), or kNowhere. Every
    // part held by number is made; the lock is held.
    std::size_t FindResourceLocked(std::u16string_view name);
    void AddResourceLocked(CComPtr<Part> part);
    // Leaves the resource at `place` out; the part it held goes to `dropped`.
    void RemoveResourceLocked(std::size_t place, CComPtr<Part>& dropped);

    mutable std::mutex _relationsLock;
    mutable Held _ticket;
    mutable std::vector<Held> _resources;
    mutable std::shared_ptr<RelatedPartSource> _source;  // while some part is held by number
    // The places of the made resources by a hash of their names in any case, while `_indexed`:
    // a few dozen bytes a resource; a match is confirmed by the names.
    std::unordered_multimap<std::uint64_t, std::size_t> _placeByName;
    mutable bool _indexed = false;
    std::size_t _removed = 0;  // places left by removed resources
};

}  // namespace platform::pipeline
