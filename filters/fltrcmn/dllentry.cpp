#include "dllentry.h"

#include <mutex>

#include "loggerconfig.h"
#include "scribixfactory.h"

volatile LONG ModuleObjectCount = 0;

namespace {

// Unloading the plug-in (or ending the process) releases its logger, as a DLL's detach would.
struct ModuleDetach {
    ~ModuleDetach() { ReleaseModuleLogger(); }
} moduleDetach;

// Set while this thread creates the module logger.
thread_local bool creatingLogger = false;

std::mutex& LoggerCreationLock()
{
    static std::mutex lock;
    return lock;
}

void TraceGuid(const WCHAR* format, REFGUID g)
{
    ModuleLogger->LogTrace(u"DllGetClassObject", format, g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                           g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

}  // namespace

HMODULE GetModuleInstance()
{
    // Any address inside the plug-in names it: the support library is linked into each one.
    return platform::win32::ModuleFromAddress(reinterpret_cast<const void*>(&GetModuleInstance));
}

void ReleaseModuleLogger()
{
    if (IFilterLogger* logger = ModuleLogger.Take()) logger->Release();
}

bool LoggerCreationReentered()
{
    if (!creatingLogger) return false;
    OutputDebugStringA("CreateModuleLogger: the logger library asked this plug-in for its class object while the plug-in was "
                       "creating its logger; the library is not a logger.\n");
    return true;
}

HRESULT CreateModuleLogger(const WCHAR* componentName)
{
    if (LoggerCreationReentered()) return E_UNEXPECTED;
    // Without the lock two first calls at once would each create a logger and one would be lost.
    std::lock_guard guard(LoggerCreationLock());
    creatingLogger = true;
    struct Done {
        ~Done() { creatingLogger = false; }
    } done;
    try {
        LoggerConfig config(GetModuleInstance());
        if (ModuleLogger.IsSet()) return S_OK;
        IFilterLogger* logger = nullptr;
        HRESULT hr = CreateScribixger(config, componentName, &logger);
        if (SUCCEEDED(hr) && logger != nullptr && !ModuleLogger.TrySet(logger)) logger->Release();
        return hr;
    } catch (HRESULT hr) {
        return hr;
    } catch (const CXDException& e) {
        return e.GetHResult();
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT FilterDllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv, const WCHAR* componentName,
                                GetFilterObjectFunction getFilterObject)
{
    HRESULT hr = S_OK;
    if (!ModuleLogger.IsSet()) hr = CreateModuleLogger(componentName);
    LogMethodEntry(u"DllGetClassObject");
    TraceGuid(u"Client requested interface ID {%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}\n", riid);
    TraceGuid(u"and class ID {%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}\n", rclsid);
    if (SUCCEEDED(hr)) {
        hr = getFilterObject(rclsid, riid, ppv);
    } else if (ppv != nullptr) {
        *ppv = nullptr;
    }
    return LogMethodExit(u"DllGetClassObject", hr);
}

HRESULT FilterDllCanUnloadNow()
{
    LogMethodEntry(u"DllCanUnloadNow");
    LONG live = InterlockedCompareExchange(&ModuleObjectCount, 0, 0);
    return LogMethodExit(u"DllCanUnloadNow", live == 0 ? S_OK : S_FALSE);
}
