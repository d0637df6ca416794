/*
 * Wraps the embedded PrintTicketManager in the framework's counted object model. Initialize keeps
 * the bag and sets _initialized, after which QueryInterface hands out the manager proxy. Each
 * ticket operation runs inside LoggedOperation, calls Prepare so the embedded manager is set up
 * from the bag before its first use, and then delegates to that manager. The part overloads of
 * SetTicket also keep each part's IPartPrintTicket by scope, which GetURI reads back; setting a
 * ticket by scope and DOM document leaves those kept parts as they were.
 */
#include "xfprintticketmanager.h"

#include "checkhresult.h"
#include "comfields.h"
#include "printticketmanagersetup.h"
#include "xfmethodlog.h"

namespace {

constexpr const WCHAR* kManagerQueryInterfaceName = u"XFPrintTicketManager::QueryInterface";
constexpr const WCHAR* kInitializeName = u"XFPrintTicketManager::Initialize";
constexpr const WCHAR* kSetTicketName = u"XFPrintTicketManager::SetTicket";
constexpr const WCHAR* kGetTicketName = u"XFPrintTicketManager::GetTicket";
constexpr const WCHAR* kGetUriName = u"XFPrintTicketManager::GetURI";

// The three scopes that have a kept ticket part; CheckScope and GetURI reject or null anything
// else.
bool IsKnownScope(EPrintTicketScope scope)
{
    return scope == kPTPageScope || scope == kPTDocumentScope || scope == kPTJobScope;
}

// The boundary of a ticket operation: entry and exit lines, and what it throws logged and
// answered.
template <typename Operation>
HRESULT LoggedOperation(IFilterLogger* logger, const WCHAR* name, Operation&& operation)
{
    logger->LogEntry(name, u"");
    HRESULT hr = S_OK;
    try {
        hr = operation();
    }
    XF_CATCH_AND_LOG(logger, name, hr)
    return XFLogExit(logger, name, hr);
}

}  // namespace

XFPrintTicketManager::XFPrintTicketManager(IXFFactory* factory)
    : XFBaseClass(factory),
      _initializableProxy(std::make_unique<IXFPrintPropertyBagInitializableProxy<XFPrintTicketManager>>(this)),
      _managerProxy(std::make_unique<IXFPrintTicketManagerProxy<XFPrintTicketManager>>(this))
{
}

// The proxies go first, then the references this object took on the kept ticket parts and on the
// bag.
XFPrintTicketManager::~XFPrintTicketManager()
{
    _managerProxy.reset();
    _initializableProxy.reset();
    DropInterface(_pageTicketPart);
    DropInterface(_documentTicketPart);
    DropInterface(_jobTicketPart);
    DropInterface(_propertyBag);
}

HRESULT XFPrintTicketManager::QueryInterface(REFIID riid, void** ppv)
{
    Logger()->LogEntry(kManagerQueryInterfaceName, u"");
    HRESULT hr = S_OK;
    if (ppv == nullptr) {
        Logger()->LogError(kManagerQueryInterfaceName, u"ppv == NULL");
        hr = E_INVALIDARG;
    } else {
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IXFPrintPropertyBagInitializable)) {
            Logger()->LogTrace(kManagerQueryInterfaceName, u"riid == IID_IXFPrintPropertyBagInitializable");
            // This interface is handed out before initialization, since it is how the owner
            // supplies the bag. AddRef on the object equals AddRef through any proxy, because all
            // of them share one count.
            AddRef();
            *ppv = static_cast<IXFPrintPropertyBagInitializable*>(_initializableProxy.get());
        } else if (IsEqualIID(riid, IID_IXFPrintTicketManager)) {
            Logger()->LogTrace(kManagerQueryInterfaceName, u"riid == IID_IXFPrintTicketManager");
            // Asking for IXFPrintTicketManager before Initialize gives E_PENDING and a null *ppv.
            if (_initialized) {
                AddRef();
                *ppv = static_cast<IXFPrintTicketManager*>(_managerProxy.get());
            } else {
                Logger()->LogError(kManagerQueryInterfaceName, u"Object is still pending");
                hr = E_PENDING;
            }
        } else {
            hr = XFUnknown::QueryInterface(riid, ppv);
        }
    }
    return XFLogExit(Logger(), kManagerQueryInterfaceName, hr);
}

HRESULT XFPrintTicketManager::Initialize(IPrintPipelinePropertyBag* propertyBag, REFIID riid, void** ppv)
{
    return LoggedOperation(Logger(), kInitializeName, [&] {
        CheckHRESULT check;
        check = propertyBag == nullptr ? E_INVALIDARG : S_OK;
        check = ppv == nullptr ? E_INVALIDARG : S_OK;
        // The bag is kept and the flag set before the QueryInterface below, which would otherwise
        // answer E_PENDING for IXFPrintTicketManager; the flag stays set even when riid is then
        // not answered.
        KeepInterface(_propertyBag, propertyBag);
        _initialized = true;
        check = QueryInterface(riid, ppv);
        return static_cast<HRESULT>(check);
    });
}

void XFPrintTicketManager::Prepare()
{
    if (_prepared) return;
    InitialisePrintTicketManagerFromBag(_manager, _propertyBag);
    _prepared = true;
}

// Returns a reference to the field so that callers can release and refill it in place. Any scope
// other than page or document maps to the job field (kPTJobScope gives _jobTicketPart), so callers
// settle the scope first.
IPartPrintTicket*& XFPrintTicketManager::KeptTicketPart(EPrintTicketScope scope)
{
    return scope == kPTPageScope ? _pageTicketPart : scope == kPTDocumentScope ? _documentTicketPart : _jobTicketPart;
}

template <typename Part>
HRESULT XFPrintTicketManager::SetPartTicket(EPrintTicketScope scope, Part* part)
{
    return LoggedOperation(Logger(), kSetTicketName, [&] {
        CheckHRESULT check;
        check = part == nullptr ? E_INVALIDARG : S_OK;
        Prepare();
        // Each scope keeps only the last part's ticket. The old one is released before
        // GetPrintTicket writes the new one straight into the field, and the kept ticket changes
        // even if the manager's SetTicket then fails.
        IPartPrintTicket*& kept = KeptTicketPart(scope);
        DropInterface(kept);
        // A part without a ticket leaves none kept.
        if (FAILED(part->GetPrintTicket(&kept))) kept = nullptr;
        return _manager.SetTicket(part);
    });
}

// Pages map to page scope, documents to document scope and sequences to job scope; GetURI reads
// them back by the same scopes.
HRESULT XFPrintTicketManager::SetTicket(IFixedPage* page) { return SetPartTicket(kPTPageScope, page); }

HRESULT XFPrintTicketManager::SetTicket(IFixedDocument* document) { return SetPartTicket(kPTDocumentScope, document); }

HRESULT XFPrintTicketManager::SetTicket(IFixedDocumentSequence* sequence) { return SetPartTicket(kPTJobScope, sequence); }

void XFPrintTicketManager::CheckScope(EPrintTicketScope scope)
{
    if (!IsKnownScope(scope)) throw HRESULT(E_INVALIDARG);
}

HRESULT XFPrintTicketManager::SetTicket(EPrintTicketScope scope, IXMLDOMDocument2* ticket)
{
    return LoggedOperation(Logger(), kSetTicketName, [&] {
        CheckScope(scope);
        Prepare();
        return _manager.SetTicket(scope, ticket);
    });
}

HRESULT XFPrintTicketManager::GetTicket(EPrintTicketScope scope, IXMLDOMDocument2** ticket)
{
    return LoggedOperation(Logger(), kGetTicketName, [&] {
        CheckScope(scope);
        Prepare();
        return _manager.GetTicket(scope, ticket);
    });
}

HRESULT XFPrintTicketManager::GetURI(EPrintTicketScope scope, BSTR* uri)
{
    return LoggedOperation(Logger(), kGetUriName, [&] {
        if (uri == nullptr) throw HRESULT(E_INVALIDARG);
        // For an unknown scope, *uri is nulled before CheckScope throws, so the caller is not left
        // with whatever it passed in.
        if (!IsKnownScope(scope)) *uri = nullptr;
        CheckScope(scope);
        Prepare();
        IPartPrintTicket* kept = KeptTicketPart(scope);
        // A known scope that was never set, or whose last part had no ticket, answers S_OK with a
        // null name.
        if (kept == nullptr) {
            *uri = nullptr;
            return S_OK;
        }
        CheckHRESULT check;
        check = kept->GetUri(uri);
        const WCHAR* format = scope == kPTPageScope       ? u"Page scope URI: %s"
                              : scope == kPTDocumentScope ? u"Document scope URI: %s"
                                                          : u"Job scope URI: %s";
        Logger()->LogTrace(kGetUriName, format, *uri);
        return static_cast<HRESULT>(check);
    });
}
