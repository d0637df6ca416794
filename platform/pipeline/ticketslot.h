// The print ticket of a sequence, document or page: one of this pipeline's print-ticket parts,
// possibly shared by several parts.
#pragma once

#include <mutex>

#include "platform/com/comptr.h"
#include "platform/pipeline/part.h"

namespace platform::pipeline {

// The pipeline's print-ticket part behind `ticket`, or null (E_INVALIDARG for the caller) when it
// is none.
Part* TicketPartOf(IUnknown* ticket);

class TicketSlot {
public:
    // E_ELEMENT_NOT_FOUND with a null ticket when there is none.
    HRESULT Get(IPartPrintTicket** ticket) const;
    // Null is E_POINTER; an object that is not a print-ticket part of this pipeline E_INVALIDARG.
    HRESULT Set(IPartPrintTicket* ticket);

    CComPtr<Part> Ticket() const;
    // E_INVALIDARG for a part that is not a print ticket; null removes the ticket.
    HRESULT SetPart(Part* ticket);

private:
    mutable std::mutex _lock;
    CComPtr<Part> _ticket;
};

}  // namespace platform::pipeline
