// The plug-in's two exports. No class factory is handed out: the caller receives the logger
// itself. The library needs no entry routine of its own.
#include <new>

#include <objbase.h>

#include "filterlogger.h"
#include "scribixfile.h"

PLUGIN_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, CLSID_ScribixFile)) return CLASS_E_CLASSNOTAVAILABLE;
    auto* logger = new (std::nothrow) ScribixFile();  // holds the creation reference
    if (logger == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = logger->QueryInterface(riid, ppv);
    logger->Release();  // deletes the logger when riid was not answered
    return hr;
}

// A logger still alive runs this library's code, so the library must stay while any is.
PLUGIN_EXPORT HRESULT DllCanUnloadNow() { return ScribixFile::LiveCount() == 0 ? S_OK : S_FALSE; }
