/*
 * Answers interface queries for filter objects. It traces the requested IID and hands out the
 * filter pointer itself, with a reference added, for both supported IIDs. Any other IID gets a
 * null output and E_NOINTERFACE.
 */
#include "filterinterface.h"

#include "modulelogger.h"

HRESULT QueryFilterInterface(IPrintPipelineFilter* filter, REFIID riid, void** ppv, const WCHAR* functionName)
{
    // A null output slot is refused before anything is logged.
    if (ppv == nullptr) return E_POINTER;
    ModuleLogger->LogTrace(functionName, u"Client requested interface ID {%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", riid.Data1,
                           riid.Data2, riid.Data3, riid.Data4[0], riid.Data4[1], riid.Data4[2], riid.Data4[3], riid.Data4[4],
                           riid.Data4[5], riid.Data4[6], riid.Data4[7]);
    if (IsEqualIID(riid, IID_IPrintPipelineFilter)) {
        ModuleLogger->LogTrace(functionName, u"Request processed for REFIID IID_IPrintPipelineFilter");
    } else if (IsEqualIID(riid, IID_IUnknown)) {
        ModuleLogger->LogTrace(functionName, u"Request processed for REFIID IID_IUnknown");
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = filter;
    filter->AddRef();
    return S_OK;
}
