// Keeps the print tickets that apply while a job passes one filter: the user's default ticket and
// the job, document and page tickets, each the merge of a part's ticket onto the next wider one.
#pragma once

#include <atlbase.h>
#include <filterpipeline.h>
#include <msxml6.h>
#include <prntvpt.h>

#include <string>

class PrintTicketManager {
public:
    PrintTicketManager() = default;
    PrintTicketManager(const PrintTicketManager&) = delete;
    PrintTicketManager& operator=(const PrintTicketManager&) = delete;
    virtual ~PrintTicketManager();

    // Opens the provider for the printer (as the job's user) and loads the default ticket.
    virtual HRESULT Initialise(IPrintReadStream* defaultTicket, BSTR printerName, IPrintPipelinePropertyBag* bag);
    // The scope's ticket becomes delta merged onto the scope's base; narrower tickets are dropped.
    virtual HRESULT SetTicket(EPrintTicketScope scope, IXMLDOMDocument2* delta);
    // The part's own ticket (if any) merged onto the base of the part's scope.
    virtual HRESULT SetTicket(IFixedPage* page);
    virtual HRESULT SetTicket(IFixedDocument* document);
    virtual HRESULT SetTicket(IFixedDocumentSequence* sequence);
    // Lends the scope's effective ticket: no reference is added; it stays valid until the scope's
    // ticket is next replaced or freed.
    virtual HRESULT GetTicket(EPrintTicketScope scope, IXMLDOMDocument2** ticket);
    virtual HRESULT SaveTicket(EPrintTicketScope scope, BSTR fileName);
    virtual HRESULT InitializePrintTickets(IStream* defaultTicket);
    virtual HRESULT SetPTFromDOMDoc(IXMLDOMDocument2* source, IXMLDOMDocument2** copy);
    virtual HRESULT SetPTFromStream(IStream* stream, IXMLDOMDocument2** ticket);
    virtual HRESULT MergeTicket(EPrintTicketScope scope, IXMLDOMDocument2* delta);
    virtual HRESULT MergeTicket(EPrintTicketScope scope, IPartPrintTicket* partTicket);
    virtual HRESULT GetMergedTicket(EPrintTicketScope scope, IXMLDOMDocument2* delta, IXMLDOMDocument2* base,
                                    IXMLDOMDocument2** result);
    virtual HRESULT CloseProvider();
    virtual HRESULT UpdateDefaultPrintTickets(EPrintTicketScope scope);
    virtual HRESULT FreePrintTickets(EPrintTicketScope scope);

private:
    // The last merge of a scope's delta onto its base, by their bytes: pages of a job mostly
    // carry the same ticket, and the merge is the same for the same bytes, so it is done once.
    struct MergeMemo {
        bool valid = false;
        EPrintTicketScope scope{};
        std::string base;
        std::string delta;
        std::string merged;
        // For a part's ticket: the base document itself, held so that no other takes its place.
        // While it stays the base and has never been lent out, its bytes are those above: only a
        // borrower could change it.
        CComPtr<IXMLDOMDocument2> baseTicket;

        bool Holds(EPrintTicketScope s, const std::string& b, const std::string& d) const
        {
            return valid && scope == s && base == b && delta == d;
        }
    };
    // `ticket`, with `merged` made from the bytes of a merge that `memo` holds.
    HRESULT TicketFromMemo(const MergeMemo& memo, IXMLDOMDocument2** ticket);
    // Drops what earlier merges left, when the manager starts again.
    void ForgetMerges();
    // Whether the scope's base was lent out by GetTicket: its borrower may change it at any time,
    // before a memo of a merge onto it was made or after.
    bool BaseWasLent(EPrintTicketScope scope) const;

    template <typename PartInterface>
    HRESULT SetPartTicket(EPrintTicketScope scope, PartInterface* part, const WCHAR* name);
    IXMLDOMDocument2** Slot(EPrintTicketScope scope);
    // The ticket that a scope's own ticket is merged onto; null when there is none yet.
    IXMLDOMDocument2* Base(EPrintTicketScope scope) const;

    IXMLDOMDocument2* _defaultTicket = nullptr;
    IXMLDOMDocument2* _jobTicket = nullptr;
    IXMLDOMDocument2* _documentTicket = nullptr;
    IXMLDOMDocument2* _pageTicket = nullptr;
    HPTPROVIDER _provider = nullptr;
    IPrintPipelinePropertyBag* _bag = nullptr;
    MergeMemo _lastMerge;      // by the delta as the DOM writes it
    MergeMemo _lastPartMerge;  // by a part's ticket as it is stored
    // The job and document tickets lent out last (only compared with the current ones: a lent one
    // freed and another made at its address just costs a merge its shortcut).
    const IXMLDOMDocument2* _lentJobTicket = nullptr;
    const IXMLDOMDocument2* _lentDocumentTicket = nullptr;
    // A page ticket that a memo gave is kept as its bytes, and made a document only when it is
    // asked for: pages mostly repeat their ticket, and most filters never look at the page's.
    // While _pageTicketDeferred is set, _pageTicket is null and _pageTicketBytes hold the ticket.
    bool _pageTicketDeferred = false;
    std::string _pageTicketBytes;
    // The page slot replaced (or emptied, with null), dropping a deferred ticket.
    void ReplacePageTicket(IXMLDOMDocument2* ticket);
};
