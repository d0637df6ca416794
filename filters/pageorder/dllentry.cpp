// The plug-in's exports: the page order filter object for its class id, and the unload query.
#include "dllentry.h"
#include "pageorderfilter.h"

namespace {

HRESULT GetPageOrderFilterObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return GetFilterObject<PageOrderFilter>(rclsid, CLSID_PageOrderFilter, riid, ppv);
}

}  // namespace

PLUGIN_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return FilterDllGetClassObject(rclsid, riid, ppv, u"PageOrderDLL", GetPageOrderFilterObject);
}

PLUGIN_EXPORT HRESULT DllCanUnloadNow() { return FilterDllCanUnloadNow(); }
