// A fixed page: its markup is its content; its print ticket and its resources are the parts it
// relates to, in relationship order.
#pragma once

#include <mutex>
#include <vector>

#include "platform/pipeline/partiterator.h"
#include "platform/pipeline/partobject.h"

namespace platform::pipeline {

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
    // order.
    CComPtr<Part> Ticket() const;
    std::vector<RelatedPart> Resources() const;
    // Relates the page to `part` as SetPagePart does: any page resource kind, or a print ticket,
    // which becomes the page's ticket. E_INVALIDARG for a document part or a page.
    HRESULT Relate(Part* part);
    // E_INVALIDARG for a part that is not a print ticket; null removes the ticket.
    HRESULT SetTicket(Part* ticket);

private:
    mutable std::mutex _relationsLock;
    CComPtr<Part> _ticket;
    std::vector<RelatedPart> _resources;
};

}  // namespace platform::pipeline
