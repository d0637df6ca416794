/*
 * Runs a print-pipeline filter that reads XPS parts one at a time and passes sequences, documents
 * and unknown parts straight on. Fixed pages are held in a FIFO queue of up to kLookAheadCount
 * pages, so the discard manager has already scanned the later pages when an earlier page is sent.
 * StartOperation drives the loop. BufferFixedPage queues each page and sends the oldest once the
 * queue overflows, and DrainQueue empties the queue when a new fixed document arrives and at the
 * end of the stream. Sending a page follows a fixed order: set its ticket, send its discard
 * controls, rewrite its markup through the shared page writer, mark its images uncompressed,
 * ensure its ticket relationship, then send it.
 */
#include "streamoptimizingfilter.h"

#include <atlbase.h>

#include <new>
#include <vector>

#include "checkhresult.h"
#include "comfields.h"
#include "discardcontrol.h"
#include "filterinterface.h"
#include "methodlog.h"
#include "streamadapters.h"
#include "streamoptimizingsaxhandler.h"

namespace {

constexpr const WCHAR* kCaughtXdFormat = u" EXCEPTION [CXDException] HRESULT = 0x%08X caught at %d of %s";
constexpr const WCHAR* kCaughtHResultSpaced = u" EXCEPTION HRESULT = 0x%08X caught at %d of %s";
constexpr const WCHAR* kCaughtUnexpectedSpaced = u" EXCEPTION <***UNEXPECTED***> caught at %d of %s";
constexpr const WCHAR* kCaughtUnexpectedBracketed = u" EXCEPTION [UNEXPECTED] caught at %d of %s";
constexpr const WCHAR* kExitFormat = u"return code 0x%08X";

// The boundary of the filter's own operations: what was thrown, logged at the exception level
// with the wording of the operation, as an HRESULT.
constexpr CaughtExceptionTexts kFilterCaught{kCaughtHResultSpaced, kCaughtXdFormat, kCaughtUnexpectedSpaced, false};
// Same texts as kFilterCaught, except that an unexpected exception is logged with the bracketed
// wording; the per-page helpers below use this variant.
constexpr CaughtExceptionTexts kFilterCaughtBracketed{kCaughtHResultSpaced, kCaughtXdFormat, kCaughtUnexpectedBracketed, false};

// Logs the exit with hr as a hex return code and hands hr back unchanged, so every method can end
// on a single return that both logs and answers.
HRESULT ExitWith(const WCHAR* name, HRESULT hr)
{
    ModuleLogger->LogExit(name, kExitFormat, hr);
    return hr;
}

}  // namespace

// The page writer is made once here and reused for every page; ParseFixedPageWithSAXHandler points
// it at each page's write stream in turn. A constructor cannot return an HRESULT, so a failed
// allocation is thrown.
StreamOptimizingFilter::StreamOptimizingFilter()
{
    _pageWriter = new (std::nothrow) BufferedPrintWriteStream();
    if (_pageWriter == nullptr) throw HRESULT(E_OUTOFMEMORY);
}

// Pages still queued, for example when StartOperation stopped early, each carry the reference the
// queue took in BufferFixedPage, and it is released here. Pages already sent were popped together
// with their reference.
StreamOptimizingFilter::~StreamOptimizingFilter()
{
    if (_discardManager != nullptr) {
        _discardManager->Release();
        _discardManager = nullptr;
    }
    DropInterface(_pageWriter);
    for (IFixedPage* page : _pages) page->Release();
    _pages.clear();
}

// The cast hands the shared helper the IPrintPipelineFilter view of this object; the helper's
// result is logged and returned as is.
HRESULT StreamOptimizingFilter::QueryInterface(REFIID riid, void** ppv)
{
    constexpr const WCHAR* kName = u"StreamOptimizingFilter::QueryInterface";
    LogMethodEntry(kName);
    return ExitWith(kName, QueryFilterInterface(static_cast<IPrintPipelineFilter*>(this), riid, ppv, kName));
}

HRESULT StreamOptimizingFilter::InitializeFilter(IInterFilterCommunicator* communicator, IPrintPipelinePropertyBag* propertyBag,
                                                 IPrintPipelineManagerControl* managerControl)
{
    constexpr const WCHAR* kName = u"StreamOptimizingFilter::InitializeFilter";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        CheckHRESULT check;
        // Base initialization runs first. StartOperation later refuses to run with E_PENDING
        // unless a property bag is set and this method has left a discard manager.
        check = FilterBase::InitializeFilter(communicator, propertyBag, managerControl);
        ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]   Allocating discard manager");
        // The manager is created only once; a repeated call keeps the existing manager and only
        // sets its default count again.
        if (_discardManager == nullptr) {
            if (FAILED(DiscardManager::Create(&_discardManager))) {
                ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]   Unable to allocate discard manager");
                throw HRESULT(E_OUTOFMEMORY);
            }
        }
        ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]   Discard manager was allocated successfully");
        ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]   Setting discard manager look ahead count");
        // Gives the manager the same look-ahead depth (kLookAheadCount, 5) that bounds the page
        // queue in BufferFixedPage.
        _discardManager->SetDiscardCountDefault(kLookAheadCount);
    } catch (HRESULT caught) {
        // A thrown HRESULT is logged, becomes the return value and also requests a pipeline
        // shutdown, so the filter does not go on to StartOperation without a manager.
        hr = LogCaughtHResult(kName, caught, __LINE__, WIDE_FILE);
        RequestShutdown(hr);
    }
    return ExitWith(kName, hr);
}

HRESULT StreamOptimizingFilter::StartOperation()
{
    constexpr const WCHAR* kName = u"StreamOptimizingFilter::StartOperation";
    LogMethodEntry(kName);
    ModuleLogger->LogNotify(kName, u"StreamOptimizing filter starting operation");
    HRESULT hr = S_OK;
    // apartment starts as a failure code, so the cleanup below calls CoUninitialize only when
    // CoInitializeEx succeeded here. That includes S_FALSE, which also needs a matching
    // CoUninitialize.
    HRESULT apartment = E_FAIL;
    try {
        // E_PENDING marks a call made before InitializeFilter completed; the catch below turns it
        // into a shutdown request.
        if (_propertyBag == nullptr || _discardManager == nullptr) throw HRESULT(E_PENDING);
        CheckHRESULT check;
        apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        check = apartment;
        check = InitialiseXPSIO();
        check = InitializePrintTicketManager();

        ModuleLogger->LogTrace(kName, u"Entering main processing loop. Waiting for next XPS part");
        CComPtr<IUnknown> part;
        check = _reader->GetXpsPart(&part);
        // A null part means the reader has no more parts. The filter finishing also ends the loop,
        // leaving any unread parts unread.
        while (part != nullptr && !HasFinished()) {
            CComPtr<IXpsDocument> xpsDocument;
            CComPtr<IFixedDocumentSequence> sequence;
            CComPtr<IFixedDocument> document;
            CComPtr<IFixedPage> page;
            // Interfaces are tried from the outermost container inward. An IXpsDocument goes to
            // the base class overload, which this class brings in with using and does not
            // override.
            if (SUCCEEDED(part->QueryInterface(IID_IXpsDocument, reinterpret_cast<void**>(&xpsDocument)))) {
                ModuleLogger->LogTrace(kName, u"Received IXpsDocument");
                check = XPSFilterBase::ProcessDocumentPart(xpsDocument.p);
                ModuleLogger->LogTrace(kName, u"Finished IXpsDocument");
            } else if (SUCCEEDED(part->QueryInterface(IID_IFixedDocumentSequence, reinterpret_cast<void**>(&sequence)))) {
                ModuleLogger->LogTrace(kName, u"Received IFixedDocumentSequence");
                check = ProcessDocumentPart(sequence.p);
                ModuleLogger->LogTrace(kName, u"Finished IFixedDocumentSequence");
            } else if (SUCCEEDED(part->QueryInterface(IID_IFixedDocument, reinterpret_cast<void**>(&document)))) {
                ModuleLogger->LogTrace(kName, u"Received IFixedDocument");
                // Pages still queued belong to the previous document, so they are sent before the
                // new document part. This keeps every page behind its own document in the output.
                if (!_pages.empty()) {
                    ModuleLogger->LogTrace(kName, u"Flushing page look ahead buffer of pages needing to be sent for previous fixed document");
                    DrainQueue();
                    ModuleLogger->LogTrace(kName, u"Completed flushing of page look ahead buffer");
                }
                check = ProcessDocumentPart(document.p);
                ModuleLogger->LogTrace(kName, u"Finished IFixedDocument");
            } else if (SUCCEEDED(part->QueryInterface(IID_IFixedPage, reinterpret_cast<void**>(&page)))) {
                ModuleLogger->LogTrace(kName, u"Received IFixedPage");
                // The page is not sent here. It is queued, and the call may instead send the page
                // that arrived kLookAheadCount pages earlier.
                check = BufferFixedPage(page.p);
                ModuleLogger->LogTrace(kName, u"Finished IFixedPage");
            } else {
                ModuleLogger->LogTrace(kName, u"Received Xps Unknown");
                // Unknown parts are forwarded at once, so they can overtake pages that are still
                // queued.
                check = _writer->SendXpsUnknown(part);
                ModuleLogger->LogTrace(kName, u"Finished Xps Unknown");
            }
            ModuleLogger->LogTrace(kName, u"Waiting for next XPS part");
            // The CComPtr must be empty before its address is passed out again, since ATL's
            // operator& expects a null pointer.
            part.Release();
            check = _reader->GetXpsPart(&part);
        }
        ModuleLogger->LogTrace(kName, u"No more page parts available in main processing loop");
        ModuleLogger->LogTrace(kName, u"Flushing page look ahead buffer of pages needing to be sent");
        // At the end of the stream up to five pages are still queued; they must go out before
        // Finalize.
        DrainQueue();
        ModuleLogger->LogTrace(kName, u"Completed main processing loop");
        check = Finalize();
    } catch (...) {
        // Catches the HRESULTs thrown through check as well as any other exception, and turns the
        // failure into the method's result plus a shutdown request.
        hr = LogCaughtException(kFilterCaught, kName, __LINE__, WIDE_FILE);
        RequestShutdown(hr);
    }

    // Cleanup runs whether or not the loop failed. The field is cleared before Release so that the
    // destructor's own release of _discardManager finds nothing to release.
    try {
        if (_discardManager != nullptr) {
            DiscardManager* manager = _discardManager;
            _discardManager = nullptr;
            manager->Release();
        }
    } catch (...) {
        ModuleLogger->LogException(kName, kCaughtUnexpectedSpaced, __LINE__, WIDE_FILE);
    }
    // The ticket DOM and the SAX reader are COM objects made on this thread, so they are dropped
    // before CoUninitialize below.
    _emptyTicket.Release();
    _pageReader.Release();
    // The sender is closed even after a failure, as long as a writer exists.
    if (_writer != nullptr) _writer->CloseSender();
    if (SUCCEEDED(apartment)) CoUninitialize();
    // FilterFinished is called only when the loop did not already see the filter finish.
    if (!HasFinished()) FilterFinished();
    ModuleLogger->LogNotify(kName, u"StreamOptimizing filter finished");
    return ExitWith(kName, hr);
}

// Each page is popped before it is processed, and Attach moves the queue's reference into page. A
// failed send then leaves no stale entry, and the reference is released at the end of the
// iteration. When the filter finishes mid-drain, the remaining pages stay queued and are released
// by the destructor.
void StreamOptimizingFilter::DrainQueue()
{
    constexpr const WCHAR* kName = u"StreamOptimizingFilter::StartOperation";
    while (!_pages.empty() && !HasFinished()) {
        ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]      Getting next buffered fixed page");
        CComPtr<IFixedPage> page;
        page.Attach(_pages.front());
        ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]      Popping fixed page from queue");
        _pages.pop_front();
        ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]      Sending buffered fixed page");
        CheckHRESULT check;
        check = ProcessDocumentPart(page.p);
        ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]      Returned from sending fixed page");
    }
}

// With kLookAheadCount 5, pages 1 to 5 are only queued. Page 6 raises the size to 6, so page 1 is
// sent; page 7 then sends page 2, and so on, so five pages stay held after each call. A null page
// is answered with E_POINTER.
HRESULT StreamOptimizingFilter::BufferFixedPage(IFixedPage* page)
{
    constexpr const WCHAR* kName = u"StreamOptimizingFilter::BufferFixedPage";
    LogMethodEntry(kName);
    ModuleLogger->LogNotify(kName, u"StreamOptimizing Filter buffering fixed page");
    HRESULT hr = S_OK;
    try {
        if (page == nullptr) throw HRESULT(E_POINTER);
        CheckHRESULT check;
        ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]      Adding fixed page to queue");
        // The queue stores raw pointers and owns one reference to each. That reference is handed
        // over by Attach when the page is popped, or released in the destructor.
        page->AddRef();
        _pages.push_back(page);
        if (_pages.size() > kLookAheadCount) {
            ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]      Fixed page queue has exceeded look ahead count");
            ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]      Getting first buffered fixed page");
            CComPtr<IFixedPage> oldest;
            oldest.Attach(_pages.front());
            ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]      Popping fixed page from queue");
            _pages.pop_front();
            ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]      Processing buffered fixed page");
            check = ProcessDocumentPart(oldest.p);
            ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]      Returned from processing fixed page");
        }
        // The oldest page went out before anything is learnt about the new one.
        check = _discardManager->FindFixedPageDiscardableResources(page, _writer);
    }
    CATCH_CLASSIFIED(kFilterCaught, kName, hr)
    return ExitWith(kName, hr);
}

// The steps run in order. Discard controls go out before the page, and the rewritten markup and
// image settings must be in place before SendFixedPage hands the page on. _pageCount counts pages
// that reach this point, so the first page logs 1.
HRESULT StreamOptimizingFilter::ProcessDocumentPart(IFixedPage* page)
{
    constexpr const WCHAR* kName = u"StreamOptimizingFilter::ProcessDocumentPart(IFixedPage *)";
    LogMethodEntry(kName);
    ModuleLogger->LogNotify(kName, u"StreamOptimizing Filter processing fixed page");
    HRESULT hr = S_OK;
    try {
        if (page == nullptr) throw HRESULT(E_POINTER);
        CheckHRESULT check;
        check = _printTicketManager.SetTicket(page);
        ++_pageCount;
        ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]   Processing fixed page %lu", _pageCount);
        // Discard controls recorded for this page are sent right before the page itself.
        check = SendPendingDiscards(page);
        // The rewriting writes into the page's own write stream, so it has to finish before the
        // page is sent.
        check = ParseFixedPageWithSAXHandler(page);
        check = SetFixedPageImagePartCompression(page);
        check = EnsureDocumentPartHasPrintTicketRelationship(page);
        ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]   Sending fixed page to consumer");
        check = _writer->SendFixedPage(page);
        ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]   Finished sending fixed page");
    }
    CATCH_CLASSIFIED(kFilterCaught, kName, hr)
    return ExitWith(kName, hr);
}

// Documents are sent immediately rather than queued. StartOperation drains the pages of the
// previous document before calling this.
HRESULT StreamOptimizingFilter::ProcessDocumentPart(IFixedDocument* document)
{
    constexpr const WCHAR* kName = u"StreamOptimizingFilter::ProcessDocumentPart(IFixedDocument *)";
    LogMethodEntry(kName);
    ModuleLogger->LogNotify(kName, u"StreamOptimizing Filter processing fixed document");
    HRESULT hr = S_OK;
    try {
        if (document == nullptr) throw HRESULT(E_POINTER);
        CheckHRESULT check;
        check = _printTicketManager.SetTicket(document);
        ++_documentCount;
        check = EnsureDocumentPartHasPrintTicketRelationship(document);
        check = _writer->SendFixedDocument(document);
    }
    CATCH_CLASSIFIED(kFilterCaught, kName, hr)
    return ExitWith(kName, hr);
}

// Sequences are not counted; the ticket is set and its relationship ensured before the sequence is
// sent.
HRESULT StreamOptimizingFilter::ProcessDocumentPart(IFixedDocumentSequence* sequence)
{
    constexpr const WCHAR* kName = u"StreamOptimizingFilter::ProcessDocumentPart(IFixedDocumentSequence *)";
    LogMethodEntry(kName);
    ModuleLogger->LogNotify(kName, u"StreamOptimizing Filter processing fixed document sequence");
    HRESULT hr = S_OK;
    try {
        if (sequence == nullptr) throw HRESULT(E_POINTER);
        CheckHRESULT check;
        check = _printTicketManager.SetTicket(sequence);
        check = EnsureDocumentPartHasPrintTicketRelationship(sequence);
        check = _writer->SendFixedDocumentSequence(sequence);
    }
    CATCH_CLASSIFIED(kFilterCaught, kName, hr)
    return ExitWith(kName, hr);
}

// Asks the manager for the discards recorded against this page's URI and sends each one as its own
// DiscardControl part through the writer. An empty discard name aborts with E_INVALIDARG, and any
// controls sent before it stay sent.
HRESULT StreamOptimizingFilter::SendPendingDiscards(IFixedPage* page)
{
    constexpr const WCHAR* kName = u"StreamOptimizingFilter::SendPendingDiscards";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        if (page == nullptr) throw HRESULT(E_POINTER);
        CheckHRESULT check;
        CComBSTR uri;
        check = page->GetUri(&uri);
        const CHeapWString pageUri(uri.m_str);
        ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]      Retrieving prior page discards");
        std::vector<CHeapWString> discards;
        check = _discardManager->GetPriorPageDiscards(pageUri, discards);
        ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]      There were (%d) prior page discards retrieved: ",
                               static_cast<int>(discards.size()));
        for (const CHeapWString& discard : discards) {
            if (discard.GetLength() == 0) throw HRESULT(E_INVALIDARG);
            DiscardControl* control = new (std::nothrow) DiscardControl();
            if (control == nullptr) throw HRESULT(E_OUTOFMEMORY);
            CComPtr<IPartDiscardControl> held;
            // From here held owns the control, so the control is released when the iteration ends,
            // whether the send succeeds or throws.
            held.Attach(control);
            control->SetDiscardProperties(pageUri, discard);
            ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]   Sending discard control");
            check = _writer->SendXpsUnknown(held);
            ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]   Returned from sending discard control");
        }
    }
    CATCH_CLASSIFIED(kFilterCaughtBracketed, kName, hr)
    return ExitWith(kName, hr);
}

// The shared _pageWriter is pointed at the page's write stream, and the SAX reader parses the
// page's read stream into the handler, which writes the rewritten markup through that writer. The
// writer is then closed and detached. The handler and the reader's link to it live only for this
// one page.
HRESULT StreamOptimizingFilter::ParseFixedPageWithSAXHandler(IFixedPage* page)
{
    constexpr const WCHAR* kName = u"StreamOptimizingFilter::ParseFixedPageWithSAXHandler";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    StreamOptimizingSaxHandler* handler = nullptr;
    try {
        if (page == nullptr) throw HRESULT(E_POINTER);
        CheckHRESULT check;
        CComPtr<IPrintWriteStream> output;
        check = page->GetWriteStream(&output);
        check = _pageWriter->SetTarget(output);
        ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]   Creating StreamOptimizingSAXHandler");
        // The handler gets the page, the shared writer and the discard manager; the manager
        // answers its alias questions.
        handler = new (std::nothrow) StreamOptimizingSaxHandler(page, _pageWriter, _discardManager);
        if (handler == nullptr) throw HRESULT(E_OUTOFMEMORY);
        // The MSXML 6 SAX reader is created on the first page and reused for every later page.
        if (!_pageReader) check = _pageReader.CoCreateInstance(CLSID_SAXXMLReader60, nullptr, CLSCTX_ALL);
        check = _pageReader->putContentHandler(handler);
        CComPtr<IPrintReadStream> markup;
        check = page->GetStream(&markup);
        ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]   SAX reader is beginning parse");
        check = streamutils::ParsePrintReadStream(_pageReader, markup);
        ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]   SAX reader has completed parse");
        ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]   Closing write stream for fixed page");
        // A page whose markup did not reach its stream whole must not be sent.
        check = _pageWriter->Close();
        check = _pageWriter->DropTarget();
    }
    CATCH_CLASSIFIED(kFilterCaughtBracketed, kName, hr)
    if (FAILED(hr)) _pageWriter->DropTarget();
    // The handler is unhooked from the shared reader before it is released, so the reader holds no
    // handler between pages.
    if (_pageReader) _pageReader->putContentHandler(nullptr);
    // Runs on success and failure alike; a handler that was never created is skipped.
    if (handler != nullptr) {
        ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]   Releasing StreamOptimizingSAXHandler");
        handler->Release();
    }
    return ExitWith(kName, hr);
}

// Walks every part the page's iterator yields and marks each image part Compression_NotCompressed;
// parts that are not images are skipped.
HRESULT StreamOptimizingFilter::SetFixedPageImagePartCompression(IFixedPage* page)
{
    constexpr const WCHAR* kName = u"StreamOptimizingFilter::SetFixedPageImagePartCompression";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        if (page == nullptr) throw HRESULT(E_POINTER);
        CheckHRESULT check;
        CComPtr<IXpsPartIterator> iterator;
        check = page->GetXpsPartIterator(&iterator);
        for (; !iterator->IsDone(); iterator->Next()) {
            CComBSTR uri;
            CComPtr<IUnknown> part;
            check = iterator->Current(&uri, &part);
            CComQIPtr<IPartImage> image(part.p);
            if (!image) continue;
            ModuleLogger->LogTrace(kName, u"  [DEVMSG -- REMOVE]      Detected an ImagePart - setting compression to Compression_NotCompressed");
            check = image->SetPartCompression(Compression_NotCompressed);
        }
    }
    CATCH_CLASSIFIED(kFilterCaughtBracketed, kName, hr)
    return ExitWith(kName, hr);
}
