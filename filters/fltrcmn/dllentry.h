// The entry pattern that every filter plug-in shares: the class-object export (which hands out the
// filter object itself, no class factory), the unload query, the module's live-object count and
// the one-time creation of the module logger.
#pragma once

#include <new>

#include "methodlog.h"

// Live objects that the plug-in has handed out and that keep it loaded (only discard-control parts
// count here). Changed and read with interlocked operations only.
extern volatile LONG ModuleObjectCount;

// The plug-in's own module handle (what the entry routine of a Windows DLL receives).
HMODULE GetModuleInstance();

// Creates the module logger from the logger configuration, once per plug-in even when several
// threads ask at the same time. Every failure leaves the silent logger in place. Asked again on
// the thread that is creating it, it fails at once (E_UNEXPECTED).
HRESULT CreateModuleLogger(const WCHAR* componentName);

// True (with a line to the debugger output) while this thread is creating the module logger. A
// class-object request then comes from a logger library that is no logger (this plug-in, or a
// filter plug-in that loads this one as its logger): it must fail at once, since waiting for the
// creation around it, or for any lock held over it, would wait for ever.
bool LoggerCreationReentered();

// The filter object for the plug-in's own class id, handed out for riid: the creation reference
// is released once the asked interface holds its own, so the object lives on only through *ppv.
template <typename FilterClass>
HRESULT GetFilterObject(REFCLSID rclsid, REFCLSID filterClassId, REFIID riid, void** ppv)
{
    HRESULT hr = S_OK;
    FilterClass* filter = nullptr;
    try {
        if (ppv == nullptr) throw HRESULT(E_POINTER);
        *ppv = nullptr;
        if (!IsEqualCLSID(rclsid, filterClassId)) throw HRESULT(CLASS_E_CLASSNOTAVAILABLE);
        filter = new (std::nothrow) FilterClass();
        if (filter == nullptr) throw HRESULT(E_OUTOFMEMORY);
        hr = filter->QueryInterface(riid, ppv);
        FilterClass* created = filter;
        filter = nullptr;
        created->Release();
    } catch (HRESULT caught) {
        hr = caught;
        if (filter != nullptr) filter->Release();
    } catch (...) {
        hr = E_UNEXPECTED;
        if (filter != nullptr) filter->Release();
    }
    ModuleLogger->LogExit(u"GetFilterObject", kReturnCodeFormat, hr);
    return hr;
}

using GetFilterObjectFunction = HRESULT (*)(REFCLSID rclsid, REFIID riid, void** ppv);

// The body of a filter plug-in's DllGetClassObject export.
HRESULT FilterDllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv, const WCHAR* componentName,
                                GetFilterObjectFunction getFilterObject);

// The body of a filter plug-in's DllCanUnloadNow export: S_OK while no counted object lives.
HRESULT FilterDllCanUnloadNow();

// What the entry routine does when the plug-in is unloaded: the module logger is taken out and
// released.
void ReleaseModuleLogger();
