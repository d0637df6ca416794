// Print tickets for every document part: the sequence gets the job's ticket when it has none, and
// every fixed document and fixed page leaves the filter with a ticket part of its own.
#include <atlbase.h>

#include "checkhresult.h"
#include "methodlog.h"
#include "printwritestreamtoseqstream.h"
#include "streamoptimizingfilter.h"

namespace {

// An empty PrintTicket document: only the root element with its namespace declarations and version
// 1, and no features. A document or page gets a part saved from it when it has no ticket of its
// own or when it shares a ticket with the job or its document.
constexpr const WCHAR* kEmptyPrintTicket =
    u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><psf:PrintTicket "
    u"xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" "
    u"xmlns:psk=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords\" "
    u"xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" version=\"1\"/>";

// Trace formats for TICKETS_CATCH, one for each kind of exception it tells apart: a thrown
// HRESULT, a CXDException and anything else. Each format also takes the line and the method name.
constexpr CaughtExceptionTexts kTicketsCaught{u" EXCEPTION HRESULT = 0x%08X caught at %d of %s",
                                              u" EXCEPTION [CXDException] HRESULT = 0x%08X caught at %d of %s",
                                              u" EXCEPTION [UNEXPECTED] caught at %d of %s", false};

// Closes each method's try block with the catch clauses of CATCH_CLASSIFIED, which trace with
// kTicketsCaught under the method's name.
#define TICKETS_CATCH(name, hr) CATCH_CLASSIFIED(kTicketsCaught, name, hr)

// Returns the URI of a ticket part. A null BSTR from GetUri becomes an empty string, and a null
// ticket throws E_POINTER.
std::u16string TicketUri(IPartPrintTicket* ticket)
{
    if (ticket == nullptr) throw HRESULT(E_POINTER);
    CComBSTR uri;
    CheckHRESULT hr;
    hr = ticket->GetUri(&uri);
    return uri.m_str != nullptr ? std::u16string(uri.m_str) : std::u16string();
}

}  // namespace

// The texts of the document and page overloads, which otherwise run the same steps.
struct OwnTicketTexts {
    // The method name under which every trace line of the overload is logged.
    const WCHAR* name;
    const WCHAR* getting;
    const WCHAR* unexpected;
    const WCHAR* missing;
    const WCHAR* loadedAfterMissing;
    const WCHAR* retrieved;
    const WCHAR* checking;
    const WCHAR* differs;
    const WCHAR* same;
    const WCHAR* loadedAfterSame;
    const WCHAR* persisting;
    const WCHAR* creating;
    const WCHAR* attaching;
    const WCHAR* saving;
    const WCHAR* setting;
    // Format for the trace of the new part's name; its %s receives the name that SaveTicketPart
    // settled on.
    const WCHAR* named;
    // Format for the exit trace; its %08X receives the HRESULT being returned.
    const WCHAR* exit;
};

// Texts for IFixedDocument. The name traced is that of the public overload, not of
// EnsureOwnTicket.
const OwnTicketTexts kDocumentTicketTexts{
    u"StreamOptimizingFilter::EnsureDocumentPartHasPrintTicketRelationship(IFixedDocument *)",
    u"Getting fixed document print ticket\n",
    u"Unexpected HRESULT encountered -- throwing\n",
    u"No exisiting document ticket was found. Creating new documnet ticket\n",
    u"New document ticket was loaded from empty ticket\n",
    u"Document print ticket was retrieved. Getting print ticket Uri\n",
    u"Checking to see if Uri matches job ticket\n",
    u"Doc ticket has different Uri than job ticket -- no more work to do\n",
    u"Doc ticket has same Uri as job ticket. Creating new empty document ticket\n",
    u"New documnet ticket was loaded from empty ticket\n",
    u"A new doc ticket was created and needs to be persisted\n",
    u"Creating new empty print ticket part\n",
    u"Attaching new empty part stream to sequential stream\n",
    u"Saving new empty print ticket\n",
    u"Setting print ticket part on document part\n",
    u"Retaining new doc level ticket Uri %s\n",
    u"Return code 0x%08X\n",
};

// Texts for IFixedPage, with the same fields in the same order as the document's.
const OwnTicketTexts kPageTicketTexts{
    u"StreamOptimizingFilter::EnsureDocumentPartHasPrintTicketRelationship(IFixedPage *)",
    u"Getting fixed page print ticket",
    u"Unexpected HRESULT encountered -- throwing",
    u"No existing page ticket was found. Creating new empty page ticket",
    u"New page ticket was loaded from empty ticket",
    u"Page print ticket was retrieved. Getting print ticket Uri",
    u"Checking to see if Uri matches job or doc ticket",
    u"Page ticket has different Uri than job or doc ticket(s) -- no more work to do",
    u"Page ticket has same Uri as job or Doc ticket. Creating empty page ticket",
    u"New page ticket was loaded from empty ticket",
    u"A new page ticket was created and needs to be persisted",
    u"Creating new empty print ticket part",
    u"Attaching new empty part stream to sequential stream",
    u"Saving new empty print ticket",
    u"Setting print ticket part on page part",
    u"New page level Uri is %s",
    u"Return code 0x%08X",
};

// One parsed empty ticket is kept in _emptyTicket and handed to every later caller, so all the
// empty ticket parts of a job are saved from the same DOM object. Nothing here changes that object
// after loading.
CComPtr<IXMLDOMDocument2> StreamOptimizingFilter::LoadEmptyTicket()
{
    if (_emptyTicket) return _emptyTicket;
    CComPtr<IXMLDOMDocument2> ticket;
    CheckHRESULT hr;
    hr = ticket.CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_ALL);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    hr = ticket->loadXML(kEmptyPrintTicket, &loaded);
    // loadXML reports a parse error as S_FALSE, which is a success code, so only the loaded flag
    // tells whether the XML was taken.
    if (loaded != VARIANT_TRUE) throw HRESULT(E_FAIL);
    // The ticket is cached only after a good load, so a failed load is tried again on the next
    // call.
    _emptyTicket = ticket;
    return ticket;
}

// Creates a new print ticket part, writes the DOM ticket into it and returns the part unattached;
// the caller links it to its own part. name is an output that holds the part name finally used.
// With texts null the sequence's fixed trace lines are written; otherwise the caller's texts are
// used.
CComPtr<IPartPrintTicket> StreamOptimizingFilter::SaveTicketPart(IXMLDOMDocument2* ticket, const WCHAR* word, ULONG number,
                                                                 CHeapWString& name, const WCHAR* traceName,
                                                                 const OwnTicketTexts* texts)
{
    const bool traceSteps = texts == nullptr;
    CheckHRESULT hr;
    hr = CreateURI(name, CHeapWString(word), number);
    // Part names are absolute in the package.
    if (name.GetLength() == 0 || name.GetAt(0) != u'/') name.Insert(0, u"/");
    if (traceSteps) {
        ModuleLogger->LogTrace(traceName, u"      [DEVMSG -- REMOVE]   Getting XPS Document Consumer");
        ModuleLogger->LogTrace(traceName, u"      [DEVMSG -- REMOVE]   Getting new empty print ticket part");
        ModuleLogger->LogTrace(traceName, u"      [DEVMSG -- REMOVE]   Empty part will have Uri - %s", name.GetString());
    } else {
        ModuleLogger->LogTrace(traceName, texts->creating);
    }
    CComPtr<IUnknown> part;
    CComPtr<IPrintWriteStream> stream;
    // GetNewEmptyPart gives both the part, as IUnknown, and the write stream that receives its
    // content. Its result is kept in made rather than checked at once, because
    // ERROR_ALREADY_EXISTS is retried below.
    HRESULT made = _writer->GetNewEmptyPart(name.GetString(), IID_IPartPrintTicket, &part, &stream);
    // A part of the job named like the folder (an input part "/Metadata") or lying inside the name
    // takes it: the ticket goes to the package's root then, under a new GUID each try, of which at
    // most as many as the job has names can be taken.
    while (made == HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)) {
        hr = CreateURI(name, CHeapWString(word), number);
        // Drops everything up to and including the first slash and puts a single slash before the
        // rest: "a/b.xml" becomes "/b.xml".
        name.Delete(0, name.Find(u"/", 0) + 1);
        name.Insert(0, u"/");
        made = _writer->GetNewEmptyPart(name.GetString(), IID_IPartPrintTicket, &part, &stream);
    }
    // Only a result other than ERROR_ALREADY_EXISTS gets here, and it goes through the same check
    // as every other call.
    hr = made;
    CComQIPtr<IPartPrintTicket> ticketPart(part.p);
    // Both outputs are needed: the part to attach and the stream to write to. A success that lacks
    // either becomes E_FAIL.
    if (!ticketPart || !stream) throw HRESULT(E_FAIL);
    ModuleLogger->LogTrace(traceName, traceSteps ? u"      [DEVMSG -- REMOVE]   Converting Write stream to sequential stream"
                                                 : texts->attaching);
    CComPtr<PrintWriteStreamToSeqStream> adapter;
    // Attach adopts the new adapter's pointer without an AddRef, so the reference the adapter
    // starts with belongs to this CComPtr.
    adapter.Attach(new PrintWriteStreamToSeqStream(stream));
    ModuleLogger->LogTrace(traceName, traceSteps ? u"      [DEVMSG -- REMOVE]   Attempting to save new print ticket part"
                                                 : texts->saving);
    VARIANT destination;
    VariantInit(&destination);
    destination.vt = VT_UNKNOWN;
    // The VARIANT borrows the adapter's pointer: it is neither AddRef'd nor cleared, so no Release
    // is owed for it.
    destination.punkVal = static_cast<ISequentialStream*>(adapter.p);
    hr = ticket->save(destination);
    // A ticket part that was not completed must not be attached.
    hr = adapter->CloseTarget();
    if (traceSteps) ModuleLogger->LogTrace(traceName, u"      [DEVMSG -- REMOVE]   Save of new print ticket part was successful");
    // Returns a new smart pointer built from ticketPart, which adds a reference that outlives the
    // local one.
    return CComPtr<IPartPrintTicket>(ticketPart.p);
}

// Makes sure the fixed document sequence has a ticket and records the job ticket's URI in
// _jobTicketUri, which the document and page overloads compare against. Their comparisons only
// mean something once this has run. An existing ticket is left in place; otherwise the print
// ticket manager's job-scope ticket is saved as a new part and attached.
HRESULT StreamOptimizingFilter::EnsureDocumentPartHasPrintTicketRelationship(IFixedDocumentSequence* sequence)
{
    constexpr const WCHAR* kName = u"StreamOptimizingFilter::EnsureDocumentPartHasPrintTicketRelationship(IFixedDocumentSequence *)";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        if (sequence == nullptr) throw HRESULT(E_POINTER);
        CheckHRESULT check;
        ModuleLogger->LogTrace(kName, u"      [DEVMSG]   Searching for existing print ticket");
        CComPtr<IPartPrintTicket> existing;
        // Any failure of GetPrintTicket, not only a missing ticket, leads to making a new ticket.
        // The document and page overloads differ here: they throw on any failure other than a
        // missing ticket.
        if (SUCCEEDED(sequence->GetPrintTicket(&existing))) {
            // Later tickets are compared with the existing part's URI; it is an empty string when
            // the part reports none.
            _jobTicketUri = TicketUri(existing).c_str();
            ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]      An existing PrintTicket was found. No additional Processing required.");
        } else {
            ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]      No existing Print Ticket part was found.");
            ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]   Getting fixed doc seq scope print ticket from PrintTicketMananger");
            IXMLDOMDocument2* jobTicket = nullptr;  // lent by the manager
            check = _printTicketManager.GetTicket(kPTJobScope, &jobTicket);
            if (jobTicket == nullptr) throw HRESULT(E_POINTER);
            CHeapWString name;
            // The sequence's part is saved with the word "FixedDocumentSequence" and number 1;
            // passing nullptr texts selects the sequence's own trace lines.
            CComPtr<IPartPrintTicket> created = SaveTicketPart(jobTicket, u"FixedDocumentSequence", 1, name, kName, nullptr);
            ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]   Attempting to set new print ticket part on fixed document");
            check = sequence->SetPrintTicket(created);
            ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]   Setting of new print ticket part was successful");
            // name now holds the name the part was saved under, after any retries in
            // SaveTicketPart.
            _jobTicketUri = name;
        }
    }
    TICKETS_CATCH(kName, hr)
    ModuleLogger->LogExit(kName, u"return code 0x%08X", hr);
    return hr;
}

// Shared by the document and page overloads; gives the part a ticket of its own. A missing ticket
// is replaced by a new part saved from the empty ticket, and so is one whose URI equals the job's
// or, for a page, also the current document's; any other ticket is kept. For example, with the job
// ticket at URI J, a document whose ticket is J gets a new part D and _documentTicketUri becomes
// D. A page whose ticket is J or D then gets its own new part, while a page with ticket P keeps P.
template <typename Part>
HRESULT StreamOptimizingFilter::EnsureOwnTicket(Part* part, const OwnTicketTexts& texts, const WCHAR* word, ULONG number,
                                                bool isPage)
{
    const WCHAR* const kName = texts.name;
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        if (part == nullptr) throw HRESULT(E_POINTER);
        CheckHRESULT check;
        ModuleLogger->LogTrace(kName, texts.getting);
        CComPtr<IPartPrintTicket> existing;
        // The result is kept so that a missing ticket can be told apart from other failures.
        const HRESULT found = part->GetPrintTicket(&existing);
        CComPtr<IXMLDOMDocument2> fresh;
        // E_ELEMENT_NOT_FOUND is itself a failure code, so it has to be tested before FAILED.
        if (found == E_ELEMENT_NOT_FOUND) {
            ModuleLogger->LogTrace(kName, texts.missing);
            fresh = LoadEmptyTicket();
            ModuleLogger->LogTrace(kName, texts.loadedAfterMissing);
        } else if (FAILED(found)) {
            ModuleLogger->LogTrace(kName, texts.unexpected);
            // Any other failure is thrown as it stands, to the catch clauses after the try.
            throw found;
        } else {
            ModuleLogger->LogTrace(kName, texts.retrieved);
            const std::u16string uri = TicketUri(existing);
            ModuleLogger->LogTrace(kName, texts.checking);
            // A document shares the ticket of the job; a page that of the job or its document.
            const bool shared = uri == _jobTicketUri.GetString() || (isPage && uri == _documentTicketUri.GetString());
            if (!shared) {
                ModuleLogger->LogTrace(kName, texts.differs);
                // A document's own differing ticket becomes the reference its pages are compared
                // with; a page's URI is recorded nowhere.
                if (!isPage) _documentTicketUri = uri.c_str();
            } else {
                ModuleLogger->LogTrace(kName, texts.same);
                fresh = LoadEmptyTicket();
                ModuleLogger->LogTrace(kName, texts.loadedAfterSame);
            }
        }
        // fresh is set both when the ticket is missing and when it is shared; a kept ticket skips
        // the save.
        if (fresh) {
            ModuleLogger->LogTrace(kName, texts.persisting);
            // The reference to the old ticket is dropped before the part gets a new one.
            existing.Release();
            CHeapWString name;
            // The counter passed in by the overload becomes the number in the new part's name.
            CComPtr<IPartPrintTicket> created = SaveTicketPart(fresh, word, number, name, kName, &texts);
            ModuleLogger->LogTrace(kName, texts.setting);
            check = part->SetPrintTicket(created);
            ModuleLogger->LogTrace(kName, texts.named, name.GetString());
            // Only documents update _documentTicketUri, so pages compare against whichever
            // document set it last.
            if (!isPage) _documentTicketUri = name;
        }
    }
    TICKETS_CATCH(kName, hr)
    ModuleLogger->LogExit(kName, texts.exit, hr);
    return hr;
}

HRESULT StreamOptimizingFilter::EnsureDocumentPartHasPrintTicketRelationship(IFixedDocument* document)
{
    // Documents use the word "Document" and the current _documentCount, and are not compared with
    // the document ticket.
    return EnsureOwnTicket(document, kDocumentTicketTexts, u"Document", _documentCount, false);
}

HRESULT StreamOptimizingFilter::EnsureDocumentPartHasPrintTicketRelationship(IFixedPage* page)
{
    // Pages use "Page" and _pageCount, and are also compared with the document's ticket URI.
    return EnsureOwnTicket(page, kPageTicketTexts, u"Page", _pageCount, true);
}
