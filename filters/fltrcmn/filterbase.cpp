/*
 * Implements the filter base's COM lifetime, its hold on the three pipeline interfaces, and its
 * one-time "finished" report to the pipeline. The object starts with one reference and deletes
 * itself when Release brings the count to zero. FilterFinished and RequestShutdown reach the
 * pipeline only through the manager control that InitializeFilter kept, so nothing reaches it
 * before a successful initialisation. Failures in InitializeFilter and in the parameterless
 * InitializePrintTicketManager are logged and become shutdown requests instead of escaping. The
 * destructor sends the finished report if a control is kept and no earlier call sent it, then
 * drops the kept interfaces.
 */
#include "filterbase.h"

#include <atlbase.h>

#include "checkhresult.h"
#include "comfields.h"
#include "methodlog.h"
#include "printticketmanagersetup.h"

FilterBase::FilterBase()
{
    LogMethodEntry(u"FilterBase::FilterBase");
    // The object starts with one reference, held by its creator; the matching Release deletes it.
    AddRef();
    ModuleLogger->LogExit(u"FilterBase::FilterBase", u"");
}

FilterBase::~FilterBase()
{
    FilterFinished();
    // The print-ticket manager is a member and goes after this body; it holds no pipeline object
    // that the releases below depend on.
    DropInterface(_propertyBag);
    DropInterface(_managerControl);
    DropInterface(_communicator);
}

ULONG FilterBase::AddRef()
{
    ModuleLogger->LogEntry(u"FilterBase::AddRef", u"");
    ModuleLogger->LogExit(u"FilterBase::AddRef", u"New reference count %u\n", static_cast<ULONG>(_refCount + 1));
    return static_cast<ULONG>(InterlockedIncrement(&_refCount));
}

ULONG FilterBase::Release()
{
    ModuleLogger->LogEntry(u"FilterBase::Release", u"");
    LONG count = InterlockedDecrement(&_refCount);
    if (count != 0) {
        ModuleLogger->LogExit(u"FilterBase::Release", u"New reference count %u\n", static_cast<ULONG>(count));
        return static_cast<ULONG>(count);
    }
    ModuleLogger->LogTrace(u"FilterBase::Release", u"Reference count is 0, deleting object.\n");
    // No member may be touched after this point; the exit line below goes only through the module
    // logger.
    delete this;
    ModuleLogger->LogExit(u"FilterBase::Release", u"");
    return 0;
}

HRESULT FilterBase::InitializeFilter(IInterFilterCommunicator* communicator, IPrintPipelinePropertyBag* propertyBag,
                                     IPrintPipelineManagerControl* managerControl)
{
    constexpr const WCHAR* kName = u"FilterBase::InitializeFilter";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    // Re-arms the one-time finished report, so a filter that is initialised again can report
    // again.
    InterlockedExchange(&_finished, 0);
    try {
        // All three arguments are checked before any is kept, so a null one leaves the members as
        // they were.
        if (communicator == nullptr || propertyBag == nullptr || managerControl == nullptr) throw HRESULT(E_POINTER);
        KeepInterface(_communicator, communicator);
        KeepInterface(_propertyBag, propertyBag);
        KeepInterface(_managerControl, managerControl);
    } catch (HRESULT caught) {
        hr = LogCaughtHResult(kName, caught, __LINE__, WIDE_FILE);
        // RequestShutdown acts only through a manager control that is already kept, so if none was
        // kept before this call the failure is only logged.
        RequestShutdown(hr);
    } catch (...) {
        hr = LogCaughtUnexpected(kName, __LINE__, WIDE_FILE);
        RequestShutdown(hr);
    }
    return LogMethodExit(kName, hr);
}

HRESULT FilterBase::ShutdownOperation()
{
    constexpr const WCHAR* kName = u"FilterBase::ShutdownOperation";
    LogMethodEntry(kName);
    FilterFinished();
    return LogMethodExit(kName, S_OK);
}

HRESULT FilterBase::InitializePrintTicketManager(IPrintReadStream*, BSTR, IPrintPipelinePropertyBag*)
{
    LogMethodEntry(u"FilterBase::InitializePrintTicketManager");
    return LogMethodExit(u"FilterBase::InitializePrintTicketManager", S_OK);
}

HRESULT FilterBase::InitializePrintTicketManager(IPrintReadStream*)
{
    LogMethodEntry(u"FilterBase::InitializePrintTicketManager");
    return LogMethodExit(u"FilterBase::InitializePrintTicketManager", S_OK);
}

HRESULT FilterBase::InitializePrintTicketManager(BSTR)
{
    LogMethodEntry(u"FilterBase::InitializePrintTicketManager");
    return LogMethodExit(u"FilterBase::InitializePrintTicketManager", S_OK);
}

HRESULT FilterBase::InitializePrintTicketManager(IPrintPipelinePropertyBag*)
{
    LogMethodEntry(u"FilterBase::InitializePrintTicketManager");
    return LogMethodExit(u"FilterBase::InitializePrintTicketManager", S_OK);
}

// Sequentially consistent read that pairs with the interlocked write in FilterFinished.
bool FilterBase::HasFinished() const { return __atomic_load_n(&_finished, __ATOMIC_SEQ_CST) != 0; }

void FilterBase::FilterFinished()
{
    constexpr const WCHAR* kName = u"FilterBase::FilterFinished";
    LogMethodEntry(kName);
    // Of concurrent calls (shutdown on the pipeline's thread, the end of the part loop) only the
    // first that finds a manager control reaches it.
    IPrintPipelineManagerControl* control = __atomic_load_n(&_managerControl, __ATOMIC_SEQ_CST);
    // When no control is kept, the flag stays 0, so HasFinished stays false and a later call can
    // still send the report.
    if (control != nullptr && InterlockedCompareExchange(&_finished, 1, 0) == 0) control->FilterFinished();
    ModuleLogger->LogExit(kName, kReturningVoid);
}

void FilterBase::RequestShutdown(HRESULT hr)
{
    constexpr const WCHAR* kName = u"FilterBase::RequestShutdown";
    LogMethodEntry(kName);
    if (_managerControl != nullptr) _managerControl->RequestShutdown(hr, nullptr);
    ModuleLogger->LogExit(kName, kReturningVoid);
}

HRESULT FilterBase::InitializePrintTicketManager()
{
    constexpr const WCHAR* kName = u"FilterBase::InitializePrintTicketManager";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        // Only HRESULT exceptions are caught here; an exception of any other type leaves this
        // method.
        InitialisePrintTicketManagerFromBag(_printTicketManager, _propertyBag);
    } catch (HRESULT caught) {
        hr = LogCaughtHResult(kName, caught, __LINE__, WIDE_FILE);
        RequestShutdown(hr);
    }
    return LogMethodExit(kName, hr);
}
