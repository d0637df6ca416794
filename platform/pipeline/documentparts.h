// The document structure of a job: the XPS document (the package root, with its thumbnail), the
// fixed document sequence and the fixed documents. Each answers IUnknown and its own interface
// only (they are not IPartBase); their markup, when the package has any, is their content for the
// host.
#pragma once

#include "platform/pipeline/partobject.h"
#include "platform/pipeline/ticketslot.h"

namespace platform::pipeline {

class XpsDocumentPart final : public PartObject<IXpsDocument> {
public:
    XpsDocumentPart(std::u16string name, ContentOptionsPtr options)
        : PartObject(PartKind::XpsDocument, std::move(name), std::move(options))
    {
    }

    // E_ELEMENT_NOT_FOUND with null when there is none.
    HRESULT GetThumbnail(IPartThumbnail** thumbnail) override;
    // Null is E_POINTER; anything but a thumbnail part of this pipeline is E_INVALIDARG.
    HRESULT SetThumbnail(IPartThumbnail* thumbnail) override;

    CComPtr<Part> Thumbnail() const;

private:
    mutable std::mutex _thumbnailLock;
    CComPtr<Part> _thumbnail;
};

class FixedDocumentSequencePart final : public PartObject<IFixedDocumentSequence> {
public:
    FixedDocumentSequencePart(std::u16string name, ContentOptionsPtr options)
        : PartObject(PartKind::FixedDocumentSequence, std::move(name), std::move(options))
    {
    }

    HRESULT GetUri(BSTR* uri) override { return CopyToBstr(Name(), uri); }
    HRESULT GetPrintTicket(IPartPrintTicket** ticket) override { return _ticket.Get(ticket); }
    HRESULT SetPrintTicket(IPartPrintTicket* ticket) override { return _ticket.Set(ticket); }

    CComPtr<Part> Ticket() const { return _ticket.Ticket(); }
    // E_INVALIDARG for anything but a print-ticket part; null removes the ticket.
    HRESULT SetTicket(Part* ticket) { return _ticket.SetPart(ticket); }

private:
    TicketSlot _ticket;
};

class FixedDocumentPart final : public PartObject<IFixedDocument> {
public:
    FixedDocumentPart(std::u16string name, ContentOptionsPtr options)
        : PartObject(PartKind::FixedDocument, std::move(name), std::move(options))
    {
    }

    HRESULT GetUri(BSTR* uri) override { return CopyToBstr(Name(), uri); }
    HRESULT GetPrintTicket(IPartPrintTicket** ticket) override { return _ticket.Get(ticket); }
    HRESULT SetPrintTicket(IPartPrintTicket* ticket) override { return _ticket.Set(ticket); }

    CComPtr<Part> Ticket() const { return _ticket.Ticket(); }
    // E_INVALIDARG for anything but a print-ticket part; null removes the ticket.
    HRESULT SetTicket(Part* ticket) { return _ticket.SetPart(ticket); }

private:
    TicketSlot _ticket;
};

}  // namespace platform::pipeline
