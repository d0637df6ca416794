/*
 * Keeps one job's print tickets in a chain: the printer default, then job, document and page, each
 * scope's ticket being a copy of its base or a merge onto it made by the print ticket provider.
 * Initialise must come first: it stores the bag, opens the provider as the job's user and parses
 * the default. SetTicket rebuilds a scope, GetTicket lends its ticket without a reference, and two
 * memos of serialised bytes let a repeated identical merge skip the provider.
 */
#include "printticketmanager.h"

#include <atlbase.h>

#include "checkhresult.h"
#include "impersonation.h"
#include "methodlog.h"
#include "platform/com/stream.h"
#include "platform/pipeline/partcontent.h"
#include "streamadapters.h"

namespace {

// Answered when the provider, the default ticket or a scope's base or own ticket is still missing.
constexpr HRESULT kNotReady = E_PENDING;  // 0x8000000A: something needed is not there yet

// Nulls the slot after releasing so that the destructor or a later reset does not release the same
// document twice.
void ReleaseTicket(IXMLDOMDocument2*& ticket)
{
    if (ticket != nullptr) {
        ticket->Release();
        ticket = nullptr;
    }
}

// Takes over the caller's reference to ticket; the old document is released only after the slot
// already points at the new one.
void ReplaceTicket(IXMLDOMDocument2*& slot, IXMLDOMDocument2* ticket)
{
    IXMLDOMDocument2* old = slot;
    slot = ticket;
    if (old != nullptr) old->Release();
}

HRESULT CreateTicketDocument(IXMLDOMDocument2** document)
{
    return CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_ALL, IID_IXMLDOMDocument2, reinterpret_cast<void**>(document));
}

// Wraps a stream for IXMLDOMDocument::load without AddRef; callers must not VariantClear the
// result, and the stream must outlive the load call.
VARIANT UnknownVariant(IUnknown* object)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_UNKNOWN;
    value.punkVal = object;  // borrowed: the variant is not cleared
    return value;
}

HRESULT Rewind(IStream* stream)
{
    LARGE_INTEGER start{};
    return stream->Seek(start, STREAM_SEEK_SET, nullptr);
}

// Every byte of `stream` from its start.
HRESULT ReadWholeStream(IStream* stream, std::string& bytes)
{
    HRESULT hr = Rewind(stream);
    return SUCCEEDED(hr) ? platform::com::ReadWholeStream(stream, bytes) : hr;
}

}  // namespace

PrintTicketManager::~PrintTicketManager()
{
    CloseProvider();
    ReleaseTicket(_defaultTicket);
    ReleaseTicket(_jobTicket);
    ReleaseTicket(_documentTicket);
    ReleaseTicket(_pageTicket);
    if (_bag != nullptr) _bag->Release();
}

// Each scope is merged onto the ticket of the scope above it: page onto document, document onto
// job, job onto the printer default; any other value has no base.
IXMLDOMDocument2* PrintTicketManager::Base(EPrintTicketScope scope) const
{
    switch (scope) {
    case kPTPageScope: return _documentTicket;
    case kPTDocumentScope: return _jobTicket;
    case kPTJobScope: return _defaultTicket;
    default: return nullptr;
    }
}

IXMLDOMDocument2** PrintTicketManager::Slot(EPrintTicketScope scope)
{
    switch (scope) {
    case kPTPageScope: return &_pageTicket;
    case kPTDocumentScope: return &_documentTicket;
    case kPTJobScope: return &_jobTicket;
    default: return nullptr;
    }
}

HRESULT PrintTicketManager::Initialise(IPrintReadStream* defaultTicket, BSTR printerName, IPrintPipelinePropertyBag* bag)
{
    constexpr const WCHAR* kName = u"PrintTicketManager::Initialise(..)";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    ThreadImpersonation impersonation;
    try {
        // AddRef before Release so that passing the bag already held does not free it in between.
        if (bag != nullptr) bag->AddRef();
        if (_bag != nullptr) _bag->Release();
        _bag = bag;

        CheckHRESULT check;
        check = CloseProvider();
        // Nothing of an earlier job is served, also when this one fails to start.
        ForgetMerges();
        if (defaultTicket == nullptr) throw HRESULT(E_POINTER);
        if (printerName == nullptr || printerName[0] == 0) throw HRESULT(E_INVALIDARG);

        HANDLE token = nullptr;
        check = ReadUserToken(_bag, &token);
        check = impersonation.Impersonate(token);
        check = PTOpenProvider(printerName, 1, &_provider);

        // The wrapper adapts the pipeline's read stream to IStream; its result is kept in hr and
        // checked only after Release, so the wrapper is freed on failure too.
        auto* wrapper = new (std::nothrow) PrintReadStreamToIStream(defaultTicket);
        if (wrapper == nullptr) throw HRESULT(E_OUTOFMEMORY);
        hr = InitializePrintTickets(wrapper);
        wrapper->Release();
        check = hr;
    }
    CATCH_AND_LOG(kName, hr)
    HRESULT reverted = impersonation.Revert();
    if (FAILED(reverted)) hr = reverted;
    return LogMethodExit(kName, hr);
}

HRESULT PrintTicketManager::SetTicket(EPrintTicketScope scope, IXMLDOMDocument2* delta)
{
    constexpr const WCHAR* kName = u"PrintTicketManager::SetTicket(EPrintTicketScope,IXMLDOMDocument2 *)";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        if (delta == nullptr) throw HRESULT(E_POINTER);
        CheckHRESULT check;
        // Example for document scope: the page and document tickets are dropped,
        // UpdateDefaultPrintTickets copies the job ticket (making it from the default if missing)
        // into the document slot, and the merge then replaces that copy with delta merged onto the
        // job ticket.
        check = FreePrintTickets(scope);
        check = UpdateDefaultPrintTickets(scope);
        check = MergeTicket(scope, delta);
    }
    CATCH_AND_LOG(kName, hr)
    return LogMethodExit(kName, hr);
}

// The ticket of a page, document or sequence: merged onto the scope's base when the part has one,
// else the scope inherits a copy of its base.
template <typename PartInterface>
HRESULT PrintTicketManager::SetPartTicket(EPrintTicketScope scope, PartInterface* part, const WCHAR* name)
{
    LogMethodEntry(name);
    HRESULT hr = S_OK;
    IPartPrintTicket* partTicket = nullptr;
    try {
        if (part == nullptr) throw HRESULT(E_POINTER);
        HRESULT found = part->GetPrintTicket(&partTicket);
        CheckHRESULT check;
        // E_ELEMENT_NOT_FOUND means the part carries no ticket, so the scope's ticket is dropped
        // and rebuilt as a copy of its base; any other result goes to check before the part ticket
        // is merged.
        if (found == E_ELEMENT_NOT_FOUND) {
            check = FreePrintTickets(scope);
            check = UpdateDefaultPrintTickets(scope);
        } else {
            check = found;
            check = MergeTicket(scope, partTicket);
            hr = check;
        }
    }
    CATCH_AND_LOG(name, hr)
    if (partTicket != nullptr) partTicket->Release();
    return LogMethodExit(name, hr);
}

HRESULT PrintTicketManager::SetTicket(IFixedPage* page)
{
    return SetPartTicket(kPTPageScope, page, u"PrintTicketManager::SetTicket(IFixedPage *)");
}

HRESULT PrintTicketManager::SetTicket(IFixedDocument* document)
{
    return SetPartTicket(kPTDocumentScope, document, u"PrintTicketManager::SetTicket(IFixedDocument *)");
}

HRESULT PrintTicketManager::SetTicket(IFixedDocumentSequence* sequence)
{
    return SetPartTicket(kPTJobScope, sequence, u"PrintTicketManager::SetTicket(IFixedDocumentSequence *)");
}

HRESULT PrintTicketManager::GetTicket(EPrintTicketScope scope, IXMLDOMDocument2** ticket)
{
    constexpr const WCHAR* kName = u"PrintTicketManager::GetTicket";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        if (ticket == nullptr) throw HRESULT(E_POINTER);
        CheckHRESULT check;
        // Missing tickets of this scope and those above are first made as copies of their bases.
        check = UpdateDefaultPrintTickets(scope);
        IXMLDOMDocument2** slot = Slot(scope);
        if (slot == nullptr) throw HRESULT(E_INVALIDARG);
        // A page ticket that a memo supplied is kept only as bytes; it is parsed here, on first
        // request, and ReplacePageTicket clears the deferred flag.
        if (scope == kPTPageScope && _pageTicketDeferred) {
            CComPtr<IStream> bytes;
            check = platform::com::CreateStreamOnBytes(_pageTicketBytes.data(), _pageTicketBytes.size(), &bytes);
            IXMLDOMDocument2* ticket = nullptr;
            check = SetPTFromStream(bytes, &ticket);
            ReplacePageTicket(ticket);
        }
        // After this the caller borrows the slot's ticket: no reference is added, and it stays
        // valid only until this manager replaces or frees that scope.
        if (*slot == nullptr) throw HRESULT(kNotReady);
        *ticket = *slot;
        // Job and document tickets lent out may be changed by the caller, so they are recorded for
        // BaseWasLent, which then stops trusting remembered base bytes.
        if (scope == kPTJobScope) _lentJobTicket = *slot;
        if (scope == kPTDocumentScope) _lentDocumentTicket = *slot;
    }
    CATCH_AND_LOG(kName, hr)
    return LogMethodExit(kName, hr);
}

HRESULT PrintTicketManager::SaveTicket(EPrintTicketScope scope, BSTR fileName)
{
    constexpr const WCHAR* kName = u"PrintTicketManager::SaveTicket";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    VARIANT target;
    VariantInit(&target);
    try {
        CheckHRESULT check;
        IXMLDOMDocument2* ticket = nullptr;
        check = GetTicket(scope, &ticket);
        target.vt = VT_BSTR;
        target.bstrVal = SysAllocString(fileName);
        if (target.bstrVal == nullptr) throw HRESULT(E_OUTOFMEMORY);
        check = ticket->save(target);
    }
    CATCH_AND_LOG(kName, hr)
    VariantClear(&target);
    return LogMethodExit(kName, hr);
}

HRESULT PrintTicketManager::InitializePrintTickets(IStream* defaultTicket)
{
    constexpr const WCHAR* kName = u"PrintTicketManager::InitializePrintTickets";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        if (_provider == nullptr) throw HRESULT(E_UNEXPECTED);
        if (defaultTicket == nullptr) throw HRESULT(E_POINTER);
        ReleaseTicket(_defaultTicket);
        ReleaseTicket(_jobTicket);
        ReleaseTicket(_documentTicket);
        ReplacePageTicket(nullptr);
        ForgetMerges();
        CheckHRESULT check;
        check = SetPTFromStream(defaultTicket, &_defaultTicket);
    }
    CATCH_AND_LOG(kName, hr)
    return LogMethodExit(kName, hr);
}

HRESULT PrintTicketManager::SetPTFromDOMDoc(IXMLDOMDocument2* source, IXMLDOMDocument2** copy)
{
    constexpr const WCHAR* kName = u"PrintTicketManager::SetPTFromDOMDoc";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        if (source == nullptr || copy == nullptr) throw HRESULT(E_POINTER);
        *copy = nullptr;
        CComPtr<IStream> serialised;
        CheckHRESULT check;
        // The copy is made by serialising source through its IStream and parsing the bytes into a
        // new document, so copy and source are independent.
        check = source->QueryInterface(IID_IStream, reinterpret_cast<void**>(&serialised));
        check = SetPTFromStream(serialised, copy);
    }
    CATCH_AND_LOG(kName, hr)
    return LogMethodExit(kName, hr);
}

HRESULT PrintTicketManager::SetPTFromStream(IStream* stream, IXMLDOMDocument2** ticket)
{
    constexpr const WCHAR* kName = u"PrintTicketManager::SetPTFromStream";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        if (stream == nullptr || ticket == nullptr) throw HRESULT(E_POINTER);
        *ticket = nullptr;
        CComPtr<IXMLDOMDocument2> document;
        CheckHRESULT check;
        check = CreateTicketDocument(&document);
        LARGE_INTEGER start{};
        check = stream->Seek(start, STREAM_SEEK_SET, nullptr);
        VARIANT_BOOL loaded = VARIANT_FALSE;
        check = document->load(UnknownVariant(stream), &loaded);
        // load can succeed as a call yet report that the XML did not parse; that case is answered
        // with E_FAIL.
        if (loaded != VARIANT_TRUE) {
            ModuleLogger->LogError(kName, u"ERROR - Failed to load DOM document\n");
            throw HRESULT(E_FAIL);
        }
        *ticket = document.Detach();
    }
    CATCH_AND_LOG(kName, hr)
    return LogMethodExit(kName, hr);
}

HRESULT PrintTicketManager::MergeTicket(EPrintTicketScope scope, IXMLDOMDocument2* delta)
{
    constexpr const WCHAR* kName = u"PrintTicketManager::MergeTicket(EPrintTicketScope, IXMLDOMDocument2 *)";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        if (delta == nullptr) throw HRESULT(E_POINTER);
        if (scope != kPTPageScope && scope != kPTDocumentScope && scope != kPTJobScope) throw HRESULT(E_INVALIDARG);
        IXMLDOMDocument2* base = Base(scope);
        if (base == nullptr) throw HRESULT(kNotReady);
        IXMLDOMDocument2* merged = nullptr;
        CheckHRESULT check;
        check = GetMergedTicket(scope, delta, base, &merged);
        // The page slot goes through ReplacePageTicket so a deferred page ticket from a memo is
        // dropped and not later parsed over this merge.
        if (scope == kPTPageScope) {
            ReplacePageTicket(merged);
        } else {
            ReplaceTicket(*Slot(scope), merged);
        }
    }
    CATCH_AND_LOG(kName, hr)
    return LogMethodExit(kName, hr);
}

HRESULT PrintTicketManager::MergeTicket(EPrintTicketScope scope, IPartPrintTicket* partTicket)
{
    constexpr const WCHAR* kName = u"PrintTicketManager::MergeTicket(EPrintTicketScope, IPartPrintTicket *)";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    ThreadImpersonation impersonation;
    try {
        if (partTicket == nullptr) throw HRESULT(E_POINTER);
        CheckHRESULT check;
        CComPtr<IPrintReadStream> content;
        check = partTicket->GetStream(&content);
        std::string stored;
        check = platform::pipeline::ReadAllStream(content, stored);
        // The same ticket onto the same base as last time: the same merge.
        std::string baseBytes;
        IXMLDOMDocument2* base = Base(scope);
        // Serialising the base is skipped when the memo was made against this same document and
        // the document has not been lent, since a lent ticket may have been edited by its
        // borrower.
        if (base != nullptr && _lastPartMerge.valid && _lastPartMerge.baseTicket == base && !BaseWasLent(scope)) {
            baseBytes = _lastPartMerge.base;
        } else if (base != nullptr) {
            CComPtr<IStream> baseStream;
            check = base->QueryInterface(IID_IStream, reinterpret_cast<void**>(&baseStream));
            check = ReadWholeStream(baseStream, baseBytes);
        }
        // known: the bag is present, there is a base, and _lastPartMerge.Holds accepts this scope
        // with these base and part bytes, so neither parsing nor the provider is needed.
        const bool known = _bag != nullptr && base != nullptr && _lastPartMerge.Holds(scope, baseBytes, stored);
        if (known) {
            // The base as it is now has the memo's bytes.
            _lastPartMerge.baseTicket = base;
        }
        CComPtr<IXMLDOMDocument2> document;
        if (!known) {
            check = CreateTicketDocument(&document);
            CComPtr<IStream> storedStream;
            check = platform::com::CreateStreamOnBytes(stored.data(), stored.size(), &storedStream);
            VARIANT_BOOL loaded = VARIANT_FALSE;
            check = document->load(UnknownVariant(storedStream), &loaded);
            if (loaded != VARIANT_TRUE) throw HRESULT(E_FAIL);
        }

        // Without a bag there is no user token, so nothing is merged and the scope's ticket stays
        // as it was; the caller gets S_FALSE.
        if (_bag == nullptr) {
            ModuleLogger->LogError(kName, u"The pointer to the PrinterProperty Bag is NULL at %d", __LINE__);
            hr = S_FALSE;
        } else {
            HANDLE token = nullptr;
            check = ReadUserToken(_bag, &token);
            check = impersonation.Impersonate(token);
            // A remembered page merge is kept as bytes and parsed only if GetTicket asks for the
            // page ticket, so a page whose ticket is never read costs no parse.
            if (known && scope == kPTPageScope) {
                ReplacePageTicket(nullptr);
                _pageTicketBytes = _lastPartMerge.merged;
                _pageTicketDeferred = true;
            } else if (known) {
                IXMLDOMDocument2* merged = nullptr;
                check = TicketFromMemo(_lastPartMerge, &merged);
                ReplaceTicket(*Slot(scope), merged);
            } else {
                _lastPartMerge.valid = false;
                check = MergeTicket(scope, document.p);
                // The delta merge refreshes _lastMerge; when it recorded this scope against these
                // base bytes, its result is remembered again under the part's stored bytes, so the
                // next identical part ticket skips parsing too.
                if (_lastMerge.valid && _lastMerge.scope == scope && _lastMerge.base == baseBytes) {
                    _lastPartMerge = MergeMemo{true, scope, std::move(baseBytes), std::move(stored), _lastMerge.merged};
                    _lastPartMerge.baseTicket = base;
                }
            }
            hr = S_OK;
        }
    }
    CATCH_AND_LOG(kName, hr)
    HRESULT reverted = impersonation.Revert();
    if (FAILED(reverted)) hr = reverted;
    return LogMethodExit(kName, hr);
}

HRESULT PrintTicketManager::GetMergedTicket(EPrintTicketScope scope, IXMLDOMDocument2* delta, IXMLDOMDocument2* base,
                                            IXMLDOMDocument2** result)
{
    constexpr const WCHAR* kName = u"PrintTicketManager::GetMergedTicket";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    BSTR errorMessage = nullptr;
    try {
        ModuleLogger->LogTrace(kName, u"Checking parameter pDelta\n");
        if (delta == nullptr) throw HRESULT(E_POINTER);
        ModuleLogger->LogTrace(kName, u"Checking parameter pBase\n");
        if (base == nullptr) throw HRESULT(E_POINTER);
        ModuleLogger->LogTrace(kName, u"Checking parameter ppResult\n");
        if (result == nullptr) throw HRESULT(E_POINTER);
        ModuleLogger->LogTrace(kName, u"Checking parameter _hProvider\n");
        if (_provider == nullptr) throw HRESULT(kNotReady);

        *result = nullptr;
        CComPtr<IStream> merged;
        CComPtr<IStream> baseStream;
        CComPtr<IStream> deltaStream;
        CheckHRESULT check;
        check = CreateStreamOnHGlobal(nullptr, TRUE, &merged);
        check = base->QueryInterface(IID_IStream, reinterpret_cast<void**>(&baseStream));
        check = delta->QueryInterface(IID_IStream, reinterpret_cast<void**>(&deltaStream));
        std::string baseBytes;
        std::string deltaBytes;
        check = ReadWholeStream(baseStream, baseBytes);
        check = ReadWholeStream(deltaStream, deltaBytes);
        // Both documents are serialised and compared with the memo, so re-merging identical bytes
        // for the same scope skips the provider and only parses the remembered result.
        if (_lastMerge.Holds(scope, baseBytes, deltaBytes)) {
            check = TicketFromMemo(_lastMerge, result);
        } else {
            _lastMerge.valid = false;
            // ReadWholeStream left both streams at their end, so they are rewound for the
            // provider.
            check = Rewind(baseStream);
            check = Rewind(deltaStream);
            HRESULT merge = PTMergeAndValidatePrintTicket(_provider, baseStream, deltaStream, scope, merged, &errorMessage);
            if (FAILED(merge)) {
                std::u16string text = platform::text::FormatWideString(u"PTMergeAndValidatePrintTicket failed with message: %s\n",
                                                                       errorMessage != nullptr ? errorMessage : u"");
                ModuleLogger->LogError(kName, u"Error:: %s\n", text.c_str());
                throw merge;
            }
            std::string mergedBytes;
            check = ReadWholeStream(merged, mergedBytes);
            check = SetPTFromStream(merged, result);
            // The memo keys on scope, base bytes and delta bytes, and keeps the merged bytes for
            // TicketFromMemo.
            _lastMerge = MergeMemo{true, scope, std::move(baseBytes), std::move(deltaBytes), std::move(mergedBytes)};
        }
    }
    CATCH_AND_LOG(kName, hr)
    SysFreeString(errorMessage);
    return LogMethodExit(kName, hr);
}

void PrintTicketManager::ReplacePageTicket(IXMLDOMDocument2* ticket)
{
    _pageTicketDeferred = false;
    ReplaceTicket(_pageTicket, ticket);
}

void PrintTicketManager::ForgetMerges()
{
    _lastMerge = MergeMemo{};
    _lastPartMerge = MergeMemo{};
    _lentJobTicket = nullptr;
    _lentDocumentTicket = nullptr;
}

bool PrintTicketManager::BaseWasLent(EPrintTicketScope scope) const
{
    // The base is the ticket of the scope above, so a page base counts as lent when the document
    // ticket was lent, and a document base when the job ticket was.
    const IXMLDOMDocument2* base = Base(scope);
    switch (scope) {
    case kPTPageScope: return base == _lentDocumentTicket;
    case kPTDocumentScope: return base == _lentJobTicket;
    default: return false;  // the default ticket is never lent
    }
}

HRESULT PrintTicketManager::TicketFromMemo(const MergeMemo& memo, IXMLDOMDocument2** ticket)
{
    CComPtr<IStream> stream;
    // Each call parses the remembered bytes into a new document, so each scope gets its own ticket
    // and none is shared with the memo.
    HRESULT hr = platform::com::CreateStreamOnBytes(memo.merged.data(), memo.merged.size(), &stream);
    if (SUCCEEDED(hr)) hr = SetPTFromStream(stream, ticket);
    return hr;
}

HRESULT PrintTicketManager::CloseProvider()
{
    constexpr const WCHAR* kName = u"PrintTicketManager::CloseProvider";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    // The handle is nulled even when closing fails, so it is never closed twice.
    if (_provider != nullptr) {
        hr = PTCloseProvider(_provider);
        _provider = nullptr;
    }
    return LogMethodExit(kName, hr);
}

HRESULT PrintTicketManager::UpdateDefaultPrintTickets(EPrintTicketScope scope)
{
    constexpr const WCHAR* kName = u"PrintTicketManager::UpdateDefaultPrintTickets";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        if (_defaultTicket == nullptr) throw HRESULT(kNotReady);
        CheckHRESULT check;
        // EPrintTicketScope orders page, document, job as 0, 1, 2, so a lower level needs every
        // scope above it. Example for page scope with only the default loaded: job from default,
        // document from job, then page from document.
        const int level = static_cast<int>(scope);
        if (level <= kPTJobScope && _jobTicket == nullptr) check = SetPTFromDOMDoc(_defaultTicket, &_jobTicket);
        if (level < kPTJobScope && _documentTicket == nullptr) check = SetPTFromDOMDoc(_jobTicket, &_documentTicket);
        // A deferred page ticket counts as present, so a copy of the document ticket does not
        // replace it.
        if (level == kPTPageScope && _pageTicket == nullptr && !_pageTicketDeferred)
            check = SetPTFromDOMDoc(_documentTicket, &_pageTicket);
    }
    CATCH_AND_LOG(kName, hr)
    return LogMethodExit(kName, hr);
}

HRESULT PrintTicketManager::FreePrintTickets(EPrintTicketScope scope)
{
    constexpr const WCHAR* kName = u"PrintTicketManager::FreePrintTickets";
    LogMethodEntry(kName);
    // Example: page scope (0) drops only the page ticket; document (1) also the document ticket;
    // job (2) also the job ticket. The default ticket is kept.
    const int level = static_cast<int>(scope);
    if (level >= kPTPageScope) ReplacePageTicket(nullptr);
    if (level > kPTPageScope) ReleaseTicket(_documentTicket);
    if (level > kPTDocumentScope) ReleaseTicket(_jobTicket);
    return LogMethodExit(kName, S_OK);
}
