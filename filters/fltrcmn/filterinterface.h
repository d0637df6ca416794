// The interfaces that a filter object answers: the pipeline's filter interface and IUnknown.
#pragma once

#include <filterpipeline.h>

// QueryInterface of a filter object, with its trace lines under functionName. The object itself
// (with a reference added) for IID_IPrintPipelineFilter and IID_IUnknown, else E_NOINTERFACE.
HRESULT QueryFilterInterface(IPrintPipelineFilter* filter, REFIID riid, void** ppv, const WCHAR* functionName);
