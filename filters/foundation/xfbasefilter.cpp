/*
 * Implements the framework object as a pipeline filter. QueryInterface hands out the filter proxy,
 * InitializeFilter keeps the three pipeline pointers and builds the print-ticket manager through
 * the factory, ShutdownOperation only sets a flag, and CleanUp drops what was kept. The accessors
 * throw until InitializeFilter has kept their pointer, so derived code uses them only after it
 * succeeds.
 */
#include "xfbasefilter.h"

#include <atlbase.h>

#include "checkhresult.h"
#include "comfields.h"
#include "xfclassids.h"
#include "xfmethodlog.h"

namespace {

constexpr const WCHAR* kQueryInterfaceName = u"XFBaseFilter::QueryInterface";
constexpr const WCHAR* kInitializeFilterName = u"XFBaseFilter::InitializeFilter";
constexpr const WCHAR* kStartOperationName = u"XFBaseFilter::StartOperation";
constexpr const WCHAR* kShutdownOperationName = u"XFBaseFilter::ShutdownOperation";
constexpr const WCHAR* kCleanUpName = u"XFBaseFilter::CleanUp";

template <typename T>
T* Required(T* pointer)
{
    // The thrown E_POINTER becomes the operation's result through the catch clauses around it.
    if (pointer == nullptr) throw HRESULT(E_POINTER);
    return pointer;
}

}  // namespace

// The manager's class id is resolved through the factory at initialisation, so whatever creator
// the factory chain holds for it supplies the manager.
XFBaseFilter::XFBaseFilter(IXFFactory* factory)
    : XFBaseClass(factory),
      _printTicketManagerClassId(CLSID_XFPrintTicketManager),
      _filterProxy(std::make_unique<IPrintPipelineFilterProxy<XFBaseFilter>>(this))
{
}

XFBaseFilter::~XFBaseFilter()
{
    _filterProxy.reset();
    DropInterface(_printTicketManager);
    DropInterface(_managerControl);
    DropInterface(_propertyBag);
    DropInterface(_communicator);
}

HRESULT XFBaseFilter::QueryInterface(REFIID riid, void** ppv)
{
    const std::u16string className = XFWideClassName(typeid(*this));
    Logger()->LogEntry(kQueryInterfaceName, u"%s", className.c_str());
    HRESULT hr = S_OK;
    if (ppv == nullptr) {
        Logger()->LogError(kQueryInterfaceName, u"%s: ppv == NULL", className.c_str());
        hr = E_INVALIDARG;
    } else if (IsEqualIID(riid, IID_IPrintPipelineFilter)) {
        Logger()->LogTrace(kQueryInterfaceName, u"riid == IID_IPrintPipelineFilter");
        // The answered interface carries one reference, taken on this object before the proxy
        // pointer is handed out.
        AddRef();
        *ppv = static_cast<IPrintPipelineFilter*>(_filterProxy.get());
    } else {
        hr = XFUnknown::QueryInterface(riid, ppv);
    }
    Logger()->LogExit(kQueryInterfaceName, kXFNamedExitFormat, className.c_str(), hr);
    return hr;
}

IInterFilterCommunicator* XFBaseFilter::Communicator() const { return Required(_communicator); }
IPrintPipelinePropertyBag* XFBaseFilter::PropertyBag() const { return Required(_propertyBag); }
IPrintPipelineManagerControl* XFBaseFilter::ManagerControl() const { return Required(_managerControl); }
IXFPrintTicketManager* XFBaseFilter::PrintTicketManager() const { return Required(_printTicketManager); }

HRESULT XFBaseFilter::InitializeFilter(IInterFilterCommunicator* communicator, IPrintPipelinePropertyBag* propertyBag,
                                       IPrintPipelineManagerControl* managerControl)
{
    Logger()->LogEntry(kInitializeFilterName, u"");
    HRESULT hr = S_OK;
    try {
        CheckHRESULT check;
        // Each null argument throws E_INVALIDARG before anything is kept, so a failed call leaves
        // earlier pointers untouched.
        check = communicator == nullptr ? E_INVALIDARG : S_OK;
        check = propertyBag == nullptr ? E_INVALIDARG : S_OK;
        check = managerControl == nullptr ? E_INVALIDARG : S_OK;
        KeepInterface(_communicator, communicator);
        KeepInterface(_propertyBag, propertyBag);
        KeepInterface(_managerControl, managerControl);

        CComPtr<IXFPrintPropertyBagInitializable> initializable;
        check = Factory()->CreateInstance(_printTicketManagerClassId, IID_IXFPrintPropertyBagInitializable,
                                          reinterpret_cast<void**>(&initializable));
        // A manager from an earlier initialisation is released before the out-parameter is written
        // over, so its reference is not lost.
        DropInterface(_printTicketManager);
        check = initializable->Initialize(_propertyBag, IID_IXFPrintTicketManager, reinterpret_cast<void**>(&_printTicketManager));
    }
    XF_CATCH_AND_LOG(Logger(), kInitializeFilterName, hr)
    return XFLogExit(Logger(), kInitializeFilterName, hr);
}

HRESULT XFBaseFilter::StartOperation()
{
    Logger()->LogEntry(kStartOperationName, u"");
    return XFLogExit(Logger(), kStartOperationName, S_OK);
}

HRESULT XFBaseFilter::ShutdownOperation()
{
    Logger()->LogEntry(kShutdownOperationName, u"");
    // Read back through IsShutdownRequested, which may run on another thread; hence the atomic.
    _shutdownRequested.store(true);
    return XFLogExit(Logger(), kShutdownOperationName, S_OK);
}

void XFBaseFilter::CleanUp()
{
    Logger()->LogEntry(kCleanUpName, u"");
    DropInterface(_communicator);
    DropInterface(_propertyBag);
    DropInterface(_managerControl);
    DropInterface(_printTicketManager);
    Logger()->LogExit(kCleanUpName, u"");
}

void XFBaseFilter::ReportFinished(IPrintPipelineManagerControl* managerControl)
{
    // The exchange lets exactly one caller reach FilterFinished, even under a race. A null control
    // leaves the flag unset, so a later call with a control still reports.
    if (managerControl != nullptr && !_finishedReported.exchange(true)) managerControl->FilterFinished();
}
