// The stream-optimizing filter: holds every fixed page back in a look-ahead of five pages, so that
// when a page leaves the filter the discard manager knows which resources no page of the
// look-ahead uses and announces them (discard-control parts right before the page). A page that
// leaves has its markup rewritten to the current resource names, its images stored uncompressed
// and a print ticket of its own; documents and the sequence get tickets of their own too.
#pragma once

#include <atlbase.h>

#include <deque>

#include <filterpipeline.h>
#include <msxml6.h>

#include "bufferedprintwritestream.h"
#include "discardmanager.h"
#include "xpsfilterbase.h"

struct OwnTicketTexts;

inline constexpr CLSID kStreamOptimizingFilterClassId = platform::com::MakeGuid("58826078-C9BB-4CD6-8D1C-1534D6F6754F");

class StreamOptimizingFilter : public XPSFilterBase {
public:
    static constexpr ULONG kLookAheadCount = 5;

    // A page writer that cannot be made is thrown as E_OUTOFMEMORY.
    StreamOptimizingFilter();
    ~StreamOptimizingFilter() override;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    HRESULT InitializeFilter(IInterFilterCommunicator* communicator, IPrintPipelinePropertyBag* propertyBag,
                             IPrintPipelineManagerControl* managerControl) override;
    HRESULT StartOperation() override;

    using XPSFilterBase::ProcessDocumentPart;
    // One page leaving the filter: its discards, its rewritten markup, its images, its ticket,
    // then the page itself.
    HRESULT ProcessDocumentPart(IFixedPage* page) override;
    HRESULT ProcessDocumentPart(IFixedDocument* document) override;
    HRESULT ProcessDocumentPart(IFixedDocumentSequence* sequence) override;

    virtual HRESULT BufferFixedPage(IFixedPage* page);
    virtual HRESULT SendPendingDiscards(IFixedPage* page);
    virtual HRESULT ParseFixedPageWithSAXHandler(IFixedPage* page);
    virtual HRESULT SetFixedPageImagePartCompression(IFixedPage* page);
    // The sequence gets the job's ticket when it has none; documents and pages without a ticket of
    // their own (none, or the one of the level above) get a new empty one.
    virtual HRESULT EnsureDocumentPartHasPrintTicketRelationship(IFixedDocumentSequence* sequence);
    virtual HRESULT EnsureDocumentPartHasPrintTicketRelationship(IFixedDocument* document);
    virtual HRESULT EnsureDocumentPartHasPrintTicketRelationship(IFixedPage* page);

private:
    // Sends every queued page in arrival order, until the queue is empty or the filter finished.
    void DrainQueue();
    // Saves ticket into a new print-ticket part named with word and number; answers the part and
    // its name. texts: the trace texts of a document or page (null for the sequence's). Failures
    // are thrown.
    CComPtr<IPartPrintTicket> SaveTicketPart(IXMLDOMDocument2* ticket, const WCHAR* word, ULONG number, CHeapWString& name,
                                             const WCHAR* traceName, const OwnTicketTexts* texts);
    // A document or page without a ticket of its own (none, or the job's, or for a page its
    // document's) gets a new empty one named with word and number.
    template <typename Part>
    HRESULT EnsureOwnTicket(Part* part, const OwnTicketTexts& texts, const WCHAR* word, ULONG number, bool isPage);
    // The DOM holding the empty print ticket, loaded on first use (E_FAIL when it does not load)
    // and saved anew into every part that needs one.
    CComPtr<IXMLDOMDocument2> LoadEmptyTicket();

    DiscardManager* _discardManager = nullptr;
    std::deque<IFixedPage*> _pages;
    ULONG _pageCount = 0;
    ULONG _documentCount = 0;
    BufferedPrintWriteStream* _pageWriter = nullptr;
    CHeapWString _jobTicketUri;
    CHeapWString _documentTicketUri;
    CComPtr<IXMLDOMDocument2> _emptyTicket;
    // The reader that parses every page, made on first use; it holds a page's handler only while
    // that page is parsed.
    CComPtr<ISAXXMLReader> _pageReader;
};
