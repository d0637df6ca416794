/*
 * Tracks apartment entry per thread. The first CoInitialize or CoInitializeEx on a thread records
 * its model; later calls must name the same model and only deepen the count, and CoUninitialize
 * takes one level off.
 */
#include "platform/com/runtime.h"

namespace {

// Each thread's apartment: how often it was entered and with which concurrency model.
struct ThreadApartment {
    int depth = 0;
    DWORD model = 0;
};

thread_local ThreadApartment apartment;

// Only the apartment-threaded bit decides the model; other flags in dwCoInit do not change it.
DWORD ModelOf(DWORD coInit) { return coInit & COINIT_APARTMENTTHREADED; }

}  // namespace

HRESULT CoInitializeEx(void* /*pvReserved*/, DWORD dwCoInit)
{
    DWORD model = ModelOf(dwCoInit);
    if (apartment.depth == 0) {
        apartment.depth = 1;
        apartment.model = model;
        return S_OK;
    }
    if (apartment.model != model) return RPC_E_CHANGED_MODE;
    ++apartment.depth;
    return S_FALSE;
}

HRESULT CoInitialize(void* pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize()
{
    // A surplus call leaves depth at 0.
    if (apartment.depth > 0) --apartment.depth;
}

int platform::com::ApartmentDepth() { return apartment.depth; }
