/*
 * Constructs the base object by asking the factory for the module logger. It takes a counted
 * reference to the factory only once that succeeds, and the nested counter raises and lowers the
 * module's live-object count with each instance.
 */
#include "xfbaseclass.h"

#include "dllentry.h"
#include "xfclassids.h"
#include "xfdebugtrace.h"

XFBaseClass::LiveObject::LiveObject() noexcept { InterlockedIncrement(&ModuleObjectCount); }

XFBaseClass::LiveObject::~LiveObject() { InterlockedDecrement(&ModuleObjectCount); }

XFBaseClass::XFBaseClass(IXFFactory* factory)
{
    if (factory == nullptr) {
        XFDebugTrace("XFBaseClass::XFBaseClass", "factory is NULL\n");
        throw HRESULT(E_INVALIDARG);
    }
    HRESULT hr = factory->CreateInstance(CLSID_XFModuleLogger, IID_IFilterLogger, reinterpret_cast<void**>(&_logger));
    if (FAILED(hr) || _logger == nullptr) {
        XFDebugTrace("XFBaseClass::XFBaseClass", "%s: Create logger failed: hresult = 0x%08x\n", "XFBaseClass::XFBaseClass",
                     static_cast<unsigned>(hr));
        _logger = nullptr;
        // The destructor does not run for a construction that fails.
        throw FAILED(hr) ? hr : HRESULT(E_POINTER);
    }
    // The factory is held only after the logger exists, so a thrown failure leaves no factory
    // reference behind.
    factory->AddRef();
    _factory = factory;
}

XFBaseClass::~XFBaseClass()
{
    _logger->Release();
    _factory->Release();
}
