/*
 * Implements the factory's two interfaces through separate proxies over one class table. Lookup
 * runs through the own table, then the parent, then in-process system creation for a root. A child
 * holds its parent and counts among the module's live objects; a root does neither. CreateFactory
 * builds only roots and deletes one it cannot hand out.
 */
#include "xffactory.h"

#include <cstring>
#include <new>

#include "dllentry.h"
#include "xfdebugtrace.h"

bool XFFactory::ClassIdLess::operator()(REFCLSID a, REFCLSID b) const noexcept
{
    // Orders by the bytes of the GUID structure, not its text form. Equal bytes mean equal ids, so
    // this is a valid strict ordering for the map.
    return std::memcmp(&a, &b, sizeof(CLSID)) < 0;
}

XFFactory::XFFactory(IXFFactory* parent)
    : _parent(parent),
      _initializableProxy(std::make_unique<IXFFactoryInitializableProxy<XFFactory>>(this)),
      _factoryProxy(std::make_unique<IXFFactoryProxy<XFFactory>>(this))
{
    if (_parent != nullptr) {
        _parent->AddRef();
        // A child factory is handed out to whoever asked for it, so it keeps the module loaded;
        // a root factory belongs to the module itself.
        InterlockedIncrement(&ModuleObjectCount);
    }
}

XFFactory::~XFFactory()
{
    _factoryProxy.reset();
    _initializableProxy.reset();
    _classes.clear();
    if (_parent != nullptr) {
        _parent->Release();
        InterlockedDecrement(&ModuleObjectCount);
    }
}

HRESULT XFFactory::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) {
        XFDebugTrace("XFFactory::QueryInterface", "ppv is NULL, returning E_INVALIDARG\n");
        return E_INVALIDARG;
    }
    if (IsEqualIID(riid, IID_IXFFactory)) {
        XFDebugTrace("XFFactory::QueryInterface", "riid == IID_IXFFactory\n");
        AddRef();
        *ppv = static_cast<IXFFactory*>(_factoryProxy.get());
        return S_OK;
    }
    if (IsEqualIID(riid, IID_IXFFactoryInitializable)) {
        XFDebugTrace("XFFactory::QueryInterface", "riid == IID_IXFFactoryInitializable\n");
        AddRef();
        *ppv = static_cast<IXFFactoryInitializable*>(_initializableProxy.get());
        return S_OK;
    }
    return XFUnknown::QueryInterface(riid, ppv);
}

HRESULT XFFactory::AddClass(REFCLSID rclsid, XFCreatorFunction creator)
{
    try {
        // operator[] inserts or overwrites, so a second registration under the same id replaces
        // the first. Only a failed node allocation reaches the catch.
        _classes[rclsid] = creator;
        return S_OK;
    } catch (...) {
        XFDebugTrace("XFFactory::AddClass", "Caught unknown exception\n");
        return E_UNEXPECTED;
    }
}

HRESULT XFFactory::CreateInstance(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (ppv == nullptr) {
        XFDebugTrace("XFFactory::CreateInstance", "ppv is NULL, returning E_INVALIDARG\n");
        return E_INVALIDARG;
    }
    try {
        auto found = _classes.find(rclsid);
        // The creator receives this factory's own proxy, so the object it builds asks this factory
        // first and its parents after.
        if (found != _classes.end()) return found->second(_factoryProxy.get(), riid, ppv);
        // A child passes unknown ids up the chain; only a root reaches the system call below.
        if (_parent != nullptr) return _parent->CreateInstance(rclsid, riid, ppv);
        // Only in-process classes: nothing outside this process is started on a ticket's behalf.
        HRESULT hr = CoCreateInstance(rclsid, nullptr, CLSCTX_INPROC_SERVER, riid, ppv);
        if (FAILED(hr)) XFDebugTrace("XFFactory::CreateInstance", "rclsid not found, returning 0x%08x\n", static_cast<unsigned>(hr));
        return hr;
    } catch (HRESULT caught) {
        XFDebugTrace("XFFactory::CreateInstance", "Caught HRESULT exception: hresult == 0x%08x\n", static_cast<unsigned>(caught));
        return caught;
    } catch (...) {
        XFDebugTrace("XFFactory::CreateInstance", "Caught unknown exception\n");
        return E_UNEXPECTED;
    }
}

HRESULT XFFactory::CreateFactory(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_INVALIDARG;
    try {
        // A null parent makes this a root, which leaves the module count alone.
        XFFactory* factory = new (std::nothrow) XFFactory(nullptr);
        if (factory == nullptr) {
            XFDebugTrace("XFFactory::CreateFactory", "Unable to allocate factory\n");
            return E_OUTOFMEMORY;
        }
        HRESULT hr = factory->QueryInterface(riid, ppv);
        if (FAILED(hr)) {
            XFDebugTrace("XFFactory::CreateFactory", "Unable to obtain interface to factory\n");
            // Nothing holds a reference yet, so the factory is deleted directly rather than
            // released.
            delete factory;
        }
        return hr;
    } catch (HRESULT caught) {
        XFDebugTrace("XFFactory::CreateFactory", "Caught HRESULT exception: hresult == 0x%08x\n", static_cast<unsigned>(caught));
        return caught;
    } catch (const std::bad_alloc&) {
        XFDebugTrace("XFFactory::CreateFactory", "Unable to allocate factory\n");
        return E_OUTOFMEMORY;
    } catch (...) {
        XFDebugTrace("XFFactory::CreateFactory", "Caught unknown exception\n");
        return E_UNEXPECTED;
    }
}
