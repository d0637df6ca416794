// The Dropwell plug-in's exports: the stream-optimizing filter by its class id, and the unload
// query, which discard-control parts still alive hold back.
#include "dllentry.h"

#include "streamoptimizingfilter.h"

namespace {

HRESULT GetStreamOptimizingFilterObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return GetFilterObject<StreamOptimizingFilter>(rclsid, kStreamOptimizingFilterClassId, riid, ppv);
}

}  // namespace

PLUGIN_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return FilterDllGetClassObject(rclsid, riid, ppv, u"StreamOptimizingDLL", GetStreamOptimizingFilterObject);
}

PLUGIN_EXPORT HRESULT DllCanUnloadNow() { return FilterDllCanUnloadNow(); }
