/*
 * Holds one print-ticket part behind a mutex. Get and Set work through the part interfaces and
 * check that the object is a pipeline ticket part, while Ticket and SetPart deal with the Part
 * directly.
 */
#include "platform/pipeline/ticketslot.h"

namespace platform::pipeline {

Part* TicketPartOf(IUnknown* ticket)
{
    Part* part = Part::FromUnknown(ticket);
    // Both an object that is no pipeline part and a part of another kind give null.
    return part && part->Kind() == PartKind::PrintTicket ? part : nullptr;
}

HRESULT TicketSlot::Get(IPartPrintTicket** ticket) const
{
    if (ticket == nullptr) return E_POINTER;
    *ticket = nullptr;
    // Ticket takes a reference under the lock, so QueryInterface runs unlocked on a part that
    // cannot be released meanwhile.
    CComPtr<Part> current = Ticket();
    if (!current) return E_ELEMENT_NOT_FOUND;
    return current->QueryInterface(IID_IPartPrintTicket, reinterpret_cast<void**>(ticket));
}

HRESULT TicketSlot::Set(IPartPrintTicket* ticket)
{
    if (ticket == nullptr) return E_POINTER;
    Part* part = TicketPartOf(ticket);
    if (part == nullptr) return E_INVALIDARG;
    return SetPart(part);
}

CComPtr<Part> TicketSlot::Ticket() const
{
    std::lock_guard guard(_lock);
    return _ticket;
}

HRESULT TicketSlot::SetPart(Part* ticket)
{
    if (ticket != nullptr && ticket->Kind() != PartKind::PrintTicket) return E_INVALIDARG;
    CComPtr<Part> replacement(ticket);
    {
        std::lock_guard guard(_lock);
        // The swap moves the old pointer into `replacement` without touching reference counts, so
        // its release happens when `replacement` goes out of scope.
        _ticket.p = std::exchange(replacement.p, _ticket.p);
    }
    // The old ticket is released outside the lock, with `replacement`.
    return S_OK;
}

}  // namespace platform::pipeline
