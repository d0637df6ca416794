// The plug-in's exports: the poster filter object for its class id, and the unload query.
#include "dllentry.h"
#include "posterfilter.h"

namespace {

HRESULT GetPosterFilterObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return GetFilterObject<PosterFilter>(rclsid, CLSID_PosterFilter, riid, ppv);
}

}  // namespace

PLUGIN_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return FilterDllGetClassObject(rclsid, riid, ppv, u"PosterDLL", GetPosterFilterObject);
}

PLUGIN_EXPORT HRESULT DllCanUnloadNow() { return FilterDllCanUnloadNow(); }
