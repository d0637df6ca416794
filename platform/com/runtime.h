// The COM runtime services: apartments, object creation through the process-wide class table,
// GUID creation, task memory and the current time as a FILETIME.
#pragma once

#include <functional>

#include "platform/com/unknown.h"

enum COINIT : DWORD {
    COINIT_MULTITHREADED = 0x0,
    COINIT_APARTMENTTHREADED = 0x2,
    COINIT_DISABLE_OLE1DDE = 0x4,
    COINIT_SPEED_OVER_MEMORY = 0x8,
};

enum CLSCTX : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
    CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
    CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
};

// Per thread: the first successful call answers S_OK, nested calls S_FALSE; a call with another
// concurrency model than the thread's answers RPC_E_CHANGED_MODE and must not be paired with
// CoUninitialize.
HRESULT CoInitializeEx(void* pvReserved, DWORD dwCoInit);
HRESULT CoInitialize(void* pvReserved);
void CoUninitialize();

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);
HRESULT CoCreateGuid(GUID* pguid);
void* CoTaskMemAlloc(SIZE_T cb);
void* CoTaskMemRealloc(void* pv, SIZE_T cb);
void CoTaskMemFree(void* pv);
HRESULT CoFileTimeNow(FILETIME* lpFileTime);
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);  // characters written with terminator, 0 if short
HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);

namespace platform::com {

// Creates an object of a registered class for the asked interface. pUnkOuter is never supported.
using ClassCreator = std::function<HRESULT(REFIID riid, void** ppv)>;

// Registers (or replaces) a class in the process-wide class table; the XML classes are there from
// the start. Answers S_OK.
HRESULT RegisterClass(REFCLSID clsid, const char* name, ClassCreator creator);
// Removes a class; S_FALSE when it was not registered.
HRESULT UnregisterClass(REFCLSID clsid);

// Apartment depth of the calling thread (0 outside any apartment), for tests.
int ApartmentDepth();

}  // namespace platform::com
