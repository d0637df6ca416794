#include "xfprintticketmanager.h"

#include "checkhresult.h"
#include "comfields.h"
#include "printticketmanagersetup.h"
#include "xfmethodlog.h"

namespace {

constexpr const WCHAR* kQueryInterfaceName = u"XFPrintTicketManager::QueryInterface";
constexpr const WCHAR* kInitializeName = u"XFPrintTicketManager::Initialize";
constexpr const WCHAR* kSetTicketName = u"XFPrintTicketManager::SetTicket";
constexpr const WCHAR* kGetTicketName = u"XFPrintTicketManager::GetTicket";
constexpr const WCHAR* kGetUriName = u"XFPrintTicketManager::GetURI";

bool IsKnownScope(EPrintTicketScope scope)
{
    return scope == kPTPageScope || scope == kPTDocumentScope || scope == kPTJobScope;
}

}  // namespace

XFPrintTicketManager::XFPrintTicketManager(IXFFactory* factory)
    : XFBaseClass(factory),
      _initializableProxy(std::make_unique<IXFPrintPropertyBagInitializableProxy<XFPrintTicketManager>>(this)),
      _managerProxy(std::make_unique<IXFPrintTicketManagerProxy<XFPrintTicketManager>>(this))
{
}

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
    Logger()->LogEntry(kQueryInterfaceName, u"");
    HRESULT hr = S_OK;
    if (ppv == nullptr) {
        Logger()->LogError(kQueryInterfaceName, u"ppv == NULL");
        hr = E_INVALIDARG;
    } else {
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IXFPrintPropertyBagInitializable)) {
            Logger()->LogTrace(kQueryInterfaceName, u"riid == IID_IXFPrintPropertyBagInitializable");
            AddRef();
            *ppv = static_cast<IXFPrintPropertyBagInitializable*>(_initializableProxy.get());
        } else if (IsEqualIID(riid, IID_IXFPrintTicketManager)) {
            Logger()->LogTrace(kQueryInterfaceName, u"riid == IID_IXFPrintTicketManager");
            if (_initialized) {
                AddRef();
                *ppv = static_cast<IXFPrintTicketManager*>(_managerProxy.get());
            } else {
                Logger()->LogError(kQueryInterfaceName, u"Object is still pending");
                hr = E_PENDING;
            }
        } else {
            hr = XFUnknown::QueryInterface(riid, ppv);
        }
    }
    return XFLogExit(Logger(), kQueryInterfaceName, hr);
}

HRESULT XFPrintTicketManager::Initialize(IPrintPipelinePropertyBag* propertyBag, REFIID riid, void** ppv)
{
    Logger()->LogEntry(kInitializeName, u"");
    HRESULT hr = S_OK;
    try {
        CheckHRESULT check;
        check = propertyBag == nullptr ? E_INVALIDARG : S_OK;
        check = ppv == nullptr ? E_INVALIDARG : S_OK;
        KeepInterface(_propertyBag, propertyBag);
        _initialized = true;
        check = QueryInterface(riid, ppv);
    }
    XF_CATCH_AND_LOG(Logger(), kInitializeName, hr)
    return XFLogExit(Logger(), kInitializeName, hr);
}

void XFPrintTicketManager::Prepare()
{
    if (_prepared) return;
    InitialisePrintTicketManagerFromBag(_manager, _propertyBag);
    _prepared = true;
}

IPartPrintTicket*& XFPrintTicketManager::KeptTicketPart(EPrintTicketScope scope)
{
    return scope == kPTPageScope ? _pageTicketPart : scope == kPTDocumentScope ? _documentTicketPart : _jobTicketPart;
}

template <typename Part>
HRESULT XFPrintTicketManager::SetPartTicket(EPrintTicketScope scope, Part* part)
{
    Logger()->LogEntry(kSetTicketName, u"");
    HRESULT hr = S_OK;
    try {
        CheckHRESULT check;
        check = part == nullptr ? E_INVALIDARG : S_OK;
        Prepare();
        IPartPrintTicket*& kept = KeptTicketPart(scope);
        DropInterface(kept);
        // A part without a ticket leaves none kept.
        if (FAILED(part->GetPrintTicket(&kept))) kept = nullptr;
        hr = _manager.SetTicket(part);
    }
    XF_CATCH_AND_LOG(Logger(), kSetTicketName, hr)
    return XFLogExit(Logger(), kSetTicketName, hr);
}

HRESULT XFPrintTicketManager::SetTicket(IFixedPage* page) { return SetPartTicket(kPTPageScope, page); }

HRESULT XFPrintTicketManager::SetTicket(IFixedDocument* document) { return SetPartTicket(kPTDocumentScope, document); }

HRESULT XFPrintTicketManager::SetTicket(IFixedDocumentSequence* sequence) { return SetPartTicket(kPTJobScope, sequence); }

HRESULT XFPrintTicketManager::SetTicket(EPrintTicketScope scope, IXMLDOMDocument2* ticket)
{
    Logger()->LogEntry(kSetTicketName, u"");
    HRESULT hr = S_OK;
    try {
        CheckHRESULT check;
        check = IsKnownScope(scope) ? S_OK : E_INVALIDARG;
        Prepare();
        hr = _manager.SetTicket(scope, ticket);
    }
    XF_CATCH_AND_LOG(Logger(), kSetTicketName, hr)
    return XFLogExit(Logger(), kSetTicketName, hr);
}

HRESULT XFPrintTicketManager::GetTicket(EPrintTicketScope scope, IXMLDOMDocument2** ticket)
{
    Logger()->LogEntry(kGetTicketName, u"");
    HRESULT hr = S_OK;
    try {
        CheckHRESULT check;
        check = IsKnownScope(scope) ? S_OK : E_INVALIDARG;
        Prepare();
        hr = _manager.GetTicket(scope, ticket);
    }
    XF_CATCH_AND_LOG(Logger(), kGetTicketName, hr)
    return XFLogExit(Logger(), kGetTicketName, hr);
}

HRESULT XFPrintTicketManager::GetURI(EPrintTicketScope scope, BSTR* uri)
{
    Logger()->LogEntry(kGetUriName, u"");
    HRESULT hr = S_OK;
    try {
        CheckHRESULT check;
        check = uri == nullptr ? E_INVALIDARG : S_OK;
        if (!IsKnownScope(scope)) *uri = nullptr;
        check = IsKnownScope(scope) ? S_OK : E_INVALIDARG;
        Prepare();
        IPartPrintTicket* kept = KeptTicketPart(scope);
        if (kept == nullptr) {
            *uri = nullptr;
        } else {
            check = kept->GetUri(uri);
            const WCHAR* format = scope == kPTPageScope ? u"Page scope URI: %s"
                                  : scope == kPTDocumentScope ? u"Document scope URI: %s"
                                                              : u"Job scope URI: %s";
            Logger()->LogTrace(kGetUriName, format, *uri);
        }
    }
    XF_CATCH_AND_LOG(Logger(), kGetUriName, hr)
    return XFLogExit(Logger(), kGetUriName, hr);
}
