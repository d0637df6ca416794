/*
 * Builds the module's root factory, registers the plug-in's classes in it and publishes it with
 * one compare-exchange, so readers see either no factory or a fully filled one. Two racing
 * configurations keep only the first factory published, and the exchange in ReleaseModuleFactory
 * releases the published one at most once.
 */
#include "configurefactory.h"

#include <atlbase.h>

#include "checkhresult.h"
#include "modulelogger.h"
#include "printticketvalidationfilter.h"
#include "ticketschemas.h"
#include "validationclassids.h"
#include "validationmethodlog.h"
#include "xfclassids.h"
#include "xfcreator.h"
#include "xffactory.h"
#include "xfmethodlog.h"
#include "xfprintticketmanager.h"

namespace {

IXFFactory* volatile ModuleFactory = nullptr;

// No new object: the module's logger, for the asked interface.
HRESULT CreateModuleLoggerReference(IXFFactory*, REFIID riid, void** ppv) { return ModuleLogger->QueryInterface(riid, ppv); }

struct ClassEntry {
    const CLSID& classId;
    XFCreatorFunction creator;
};

const ClassEntry kClasses[] = {
    {CLSID_XFModuleLogger, &CreateModuleLoggerReference},
    {CLSID_XFFactory, &CreateInstance<XFFactory>},
    {CLSID_XFPrintTicketManager, &CreateInstance<XFPrintTicketManager>},
    {CLSID_PrintTicketValidationFilter, &CreateInstance<PrintTicketValidationFilter>},
    {CLSID_JobTicketSchema, &CreateInstance<JobTicketSchema>},
    {CLSID_DocumentTicketSchema, &CreateInstance<DocumentTicketSchema>},
    {CLSID_PageTicketSchema, &CreateInstance<PageTicketSchema>},
};

}  // namespace

IXFFactory* GetModuleFactory() noexcept { return __atomic_load_n(&ModuleFactory, __ATOMIC_ACQUIRE); }

HRESULT ConfigureFactory()
{
    constexpr const WCHAR* kName = u"ConfigureFactory";
    ModuleLogger->LogEntry(kName, u"IXFFactory *");
    HRESULT hr = S_OK;
    try {
        CComPtr<IXFFactoryInitializable> initializable;
        CheckHRESULT check;
        check = XFFactory::CreateFactory(IID_IXFFactoryInitializable, reinterpret_cast<void**>(&initializable));
        // A failed result assigned to the check ends the try block. initializable then releases
        // the partly filled factory on the way out, and nothing is published.
        for (const ClassEntry& entry : kClasses) check = initializable->AddClass(entry.classId, entry.creator);
        IXFFactory* factory = nullptr;
        check = initializable->QueryInterface(IID_IXFFactory, reinterpret_cast<void**>(&factory));
        // Published whole, once: a factory configured meanwhile by another call is kept.
        IXFFactory* expected = nullptr;
        // The reference obtained by QueryInterface is the one published. A call that loses the
        // race releases it, and initializable's own reference goes at the end of the scope in
        // either case.
        if (!__atomic_compare_exchange_n(&ModuleFactory, &expected, factory, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            factory->Release();
    }
    VALIDATION_CATCH_AND_LOG(ModuleLogger.Get(), kName, hr)
    return XFLogExit(ModuleLogger.Get(), kName, hr);
}

void ReleaseModuleFactory()
{
    // Taking the pointer and clearing it in one exchange means that a second call finds null and
    // releases nothing.
    if (IXFFactory* factory = __atomic_exchange_n(&ModuleFactory, nullptr, __ATOMIC_ACQ_REL)) factory->Release();
}
