/*
 * Runs the XPS filter's part loop. StartOperation enters a single-threaded apartment, gets the
 * pipeline reader and writer through InitialiseXPSIO and prepares the ticket manager. It then
 * takes parts from the reader until none comes back, sending each on by its kind; the ticket
 * manager sees document sequences and documents first. A failure is logged and requests a
 * shutdown, and the writer is still closed and the filter reported finished. CFileResourceCache
 * owns its BSTR keys, names and resource references and releases them all when destroyed.
 */
#include "xpsfilterbase.h"

#include <atlbase.h>

#include "checkhresult.h"
#include "comfields.h"
#include "methodlog.h"

bool CFileResourceCache::BstrLess::operator()(const BSTR a, const BSTR b) const
{
    // A null BSTR compares as an empty one, so null and "" are the same key in the map.
    return wcscmp(a ? a : u"", b ? b : u"") < 0;
}

CFileResourceCache::~CFileResourceCache()
{
    // The map owns its keys, its entry names and one reference per resource.
    for (auto& [key, entry] : _entries) {
        SysFreeString(key);
        SysFreeString(entry.name);
        if (entry.resource != nullptr) entry.resource->Release();
    }
}

XPSFilterBase::~XPSFilterBase()
{
    DropInterface(_writer);
    DropInterface(_reader);
}

HRESULT XPSFilterBase::InitialiseXPSIO()
{
    constexpr const WCHAR* kName = u"XPSFilterBase::InitialiseXPSIO";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        // Any reader or writer from an earlier call is dropped first, so a repeat call starts
        // fresh.
        DropInterface(_reader);
        DropInterface(_writer);
        // Without a communicator there is nothing to ask yet, hence E_PENDING.
        if (_communicator == nullptr) throw HRESULT(E_PENDING);
        CheckHRESULT check;
        check = _communicator->RequestReader(reinterpret_cast<void**>(&_reader));
        check = _communicator->RequestWriter(reinterpret_cast<void**>(&_writer));
        // The reader and writer are used as they came; the queries only check their kinds.
        CComPtr<IXpsDocumentProvider> provider;
        check = _reader->QueryInterface(IID_IXpsDocumentProvider, reinterpret_cast<void**>(&provider));
        CComPtr<IXpsDocumentConsumer> consumer;
        check = _writer->QueryInterface(IID_IXpsDocumentConsumer, reinterpret_cast<void**>(&consumer));
    } catch (HRESULT caught) {
        hr = LogCaughtHResult(kName, caught, __LINE__, WIDE_FILE);
    } catch (...) {
        hr = LogCaughtUnexpected(kName, __LINE__, WIDE_FILE);
    }
    // On failure neither interface is kept half set up, and the filter asks to be shut down.
    if (FAILED(hr)) {
        DropInterface(_reader);
        DropInterface(_writer);
        RequestShutdown(hr);
    }
    return LogMethodExit(kName, hr);
}

HRESULT XPSFilterBase::StartOperation()
{
    constexpr const WCHAR* kName = u"XPSFilterBase::StartOperation";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    // This stays E_FAIL until CoInitializeEx answers, so CoUninitialize runs only after a
    // successful initialisation, S_FALSE included.
    HRESULT apartment = E_FAIL;
    try {
        // The property bag must have been given before the operation starts.
        if (_propertyBag == nullptr) throw HRESULT(E_PENDING);
        apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        CheckHRESULT check;
        check = apartment;
        check = InitialiseXPSIO();
        check = InitializePrintTicketManager();

        ModuleLogger->LogTrace(kName, u"About to enter main processing loop. Waiting for next XPS part\n");
        CComPtr<IUnknown> part;
        check = _reader->GetXpsPart(&part);
        while (part != nullptr) {
            CComPtr<IXpsDocument> xpsDocument;
            CComPtr<IFixedDocumentSequence> sequence;
            CComPtr<IFixedDocument> document;
            CComPtr<IFixedPage> page;
            // The first kind that the part answers decides.
            if (SUCCEEDED(part->QueryInterface(IID_IXpsDocument, reinterpret_cast<void**>(&xpsDocument)))) {
                ModuleLogger->LogTrace(kName, u"Received IXpsDocument\n");
                check = ProcessDocumentPart(xpsDocument.p);
                ModuleLogger->LogTrace(kName, u"Finished IXpsDocument\n");
            } else if (SUCCEEDED(part->QueryInterface(IID_IFixedDocumentSequence, reinterpret_cast<void**>(&sequence)))) {
                ModuleLogger->LogTrace(kName, u"Received IFixedDocumentSequence\n");
                check = ProcessDocumentPart(sequence.p);
                ModuleLogger->LogTrace(kName, u"Finished IFixedDocumentSequence\n");
            } else if (SUCCEEDED(part->QueryInterface(IID_IFixedDocument, reinterpret_cast<void**>(&document)))) {
                ModuleLogger->LogTrace(kName, u"Received IFixedDocument\n");
                check = ProcessDocumentPart(document.p);
                ModuleLogger->LogTrace(kName, u"Finished IFixedDocument\n");
            } else if (SUCCEEDED(part->QueryInterface(IID_IFixedPage, reinterpret_cast<void**>(&page)))) {
                ModuleLogger->LogTrace(kName, u"Received IFixedPage\n");
                check = ProcessDocumentPart(page.p);
                ModuleLogger->LogTrace(kName, u"Finished IFixedPage\n");
            } else {
                // Discard-control parts and anything else pass on unchanged, in their place.
                check = ProcessUnknownPart(part);
            }
            ModuleLogger->LogTrace(kName, u"Waiting for next XPS part\n");
            // The previous part is released before the next GetXpsPart because a CComPtr's
            // out-pointer must be empty; the loop ends when the reader hands back no part.
            part.Release();
            check = _reader->GetXpsPart(&part);
        }
        ModuleLogger->LogTrace(kName, u"No more page parts available in main processing loop\n");
        check = Finalize();
    } catch (HRESULT caught) {
        hr = LogCaughtHResult(kName, caught, __LINE__, WIDE_FILE);
        RequestShutdown(hr);
    } catch (...) {
        hr = LogCaughtUnexpected(kName, __LINE__, WIDE_FILE);
        RequestShutdown(hr);
    }
    // The writer is closed on success and failure alike, so the next filter sees the end of the
    // parts; FilterFinished comes last.
    if (_writer != nullptr) _writer->CloseSender();
    if (SUCCEEDED(apartment)) CoUninitialize();
    FilterFinished();
    return LogMethodExit(kName, hr);
}

HRESULT XPSFilterBase::ProcessDocumentPart(IXpsDocument* document)
{
    constexpr const WCHAR* kName = u"XPSFilterBase::ProcessDocumentPart(IXpsDocument *)";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        if (document == nullptr) throw HRESULT(E_POINTER);
        ModuleLogger->LogTrace(kName, u"Attempting to send fixed document\n");
        CheckHRESULT check;
        check = _writer->SendXpsDocument(document);
        ModuleLogger->LogTrace(kName, u"Returned from sending fixed document\n");
    }
    CATCH_AND_LOG(kName, hr)
    return LogMethodExit(kName, hr);
}

HRESULT XPSFilterBase::ProcessDocumentPart(IFixedDocumentSequence* sequence)
{
    constexpr const WCHAR* kName = u"XPSFilterBase::ProcessDocumentPart(IFixedDocumentSequence *)";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        if (sequence == nullptr) throw HRESULT(E_POINTER);
        CheckHRESULT check;
        // The ticket manager sees the sequence before it is passed on; pages and whole XPS
        // documents go on without it.
        check = _printTicketManager.SetTicket(sequence);
        check = _writer->SendFixedDocumentSequence(sequence);
    }
    CATCH_AND_LOG(kName, hr)
    return LogMethodExit(kName, hr);
}

HRESULT XPSFilterBase::ProcessDocumentPart(IFixedDocument* document)
{
    constexpr const WCHAR* kName = u"XPSFilterBase::ProcessDocumentPart(IFixedDocument *)";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        if (document == nullptr) throw HRESULT(E_POINTER);
        CheckHRESULT check;
        check = _printTicketManager.SetTicket(document);
        check = _writer->SendFixedDocument(document);
    }
    CATCH_AND_LOG(kName, hr)
    return LogMethodExit(kName, hr);
}

HRESULT XPSFilterBase::ProcessDocumentPart(IFixedPage* page)
{
    constexpr const WCHAR* kName = u"XPSFilterBase::ProcessDocumentPart(IFixedPage *)";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        if (page == nullptr) throw HRESULT(E_POINTER);
        CheckHRESULT check;
        check = _writer->SendFixedPage(page);
    }
    CATCH_AND_LOG(kName, hr)
    return LogMethodExit(kName, hr);
}

// Passes the part on unchanged and without logging.
HRESULT XPSFilterBase::ProcessUnknownPart(IUnknown* part) { return _writer->SendXpsUnknown(part); }

HRESULT XPSFilterBase::Finalize()
{
    // The base does nothing at the end of the parts and answers S_OK.
    LogMethodEntry(u"XPSFilterBase::Finalize");
    return LogMethodExit(u"XPSFilterBase::Finalize", S_OK);
}

HRESULT XPSFilterBase::CreateURI(CHeapWString& uri, CHeapWString name, ULONG number)
{
    constexpr const WCHAR* kName = u"XPSFilterBase::CreateURI";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        GUID g;
        CheckHRESULT check;
        check = CoCreateGuid(&g);
        // A fresh GUID keeps each name unique: for name "Page" and number 3 the result ends in
        // "_Page3.xml".
        uri.Format(u"MetaData/PrintTicket_%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X_%s%lu.xml", g.Data1, g.Data2, g.Data3,
                   g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7],
                   name.GetString(), number);
    }
    CATCH_AND_LOG(kName, hr)
    return LogMethodExit(kName, hr);
}
