// The plug-in's two exports. The class-object export hands out no class factory: it configures
// the module's root factory on its first call and then asks it for the filter itself.
#include <mutex>

#include "configurefactory.h"
#include "dllentry.h"
#include "validationclassids.h"

namespace {

constexpr const WCHAR* kComponentName = u"PrintTicketValidation";

// Made at the first configuration, so that it goes before the support library's own module
// objects at unload: the factory is released first, then the logger.
struct ModuleDetach {
    ~ModuleDetach()
    {
        ReleaseModuleFactory();
        ReleaseModuleLogger();
    }
};

std::mutex& SetUpLock()
{
    static std::mutex lock;
    return lock;
}

// Creates the logger and the root factory once, even when several threads make the first call.
HRESULT SetUpModule()
{
    std::lock_guard guard(SetUpLock());
    static ModuleDetach detach;
    if (GetModuleFactory() != nullptr) return S_OK;
    HRESULT hr = CreateModuleLogger(kComponentName);
    if (FAILED(hr)) return hr;
    return ConfigureFactory();
}

}  // namespace

PLUGIN_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    try {
        if (GetModuleFactory() == nullptr) {
            // Asked from within its own logger creation, which holds the set-up lock.
            if (LoggerCreationReentered()) return E_UNEXPECTED;
            HRESULT hr = SetUpModule();
            if (FAILED(hr)) return hr;
        }
        // Only the filter leaves the plug-in; its helpers are made inside it.
        if (!IsEqualCLSID(rclsid, CLSID_PrintTicketValidationFilter)) return CLASS_E_CLASSNOTAVAILABLE;
        return GetModuleFactory()->CreateInstance(rclsid, riid, ppv);
    } catch (HRESULT hr) {
        return hr;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

PLUGIN_EXPORT HRESULT DllCanUnloadNow() { return FilterDllCanUnloadNow(); }
