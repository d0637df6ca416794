// A minimal filter plug-in built with the support library's entry helpers, for tests of the entry
// pattern and the logger client. Built twice with different class ids and component names.
#include <filterpipeline.h>

#include "dllentry.h"

namespace {

constexpr CLSID kTestFilterClassId = platform::com::MakeGuid(TEST_FILTER_CLSID);

class TestFilter final : public IPrintPipelineFilter {
public:
    // Each live filter keeps the plug-in loaded, so the unload query can be seen to follow the count.
    TestFilter()
    {
        InterlockedIncrement(&ModuleObjectCount);
        AddRef();
    }
    virtual ~TestFilter() { InterlockedDecrement(&ModuleObjectCount); }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintPipelineFilter)) {
            *ppv = static_cast<IPrintPipelineFilter*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&_refs)); }
    ULONG Release() override
    {
        LONG count = InterlockedDecrement(&_refs);
        if (count == 0) delete this;
        return static_cast<ULONG>(count);
    }

    HRESULT InitializeFilter(IInterFilterCommunicator*, IPrintPipelinePropertyBag*, IPrintPipelineManagerControl*) override
    {
        LogMethodEntry(u"TestFilter::InitializeFilter");
        return LogMethodExit(u"TestFilter::InitializeFilter", S_OK);
    }
    HRESULT ShutdownOperation() override { return S_OK; }
    HRESULT StartOperation() override { return S_OK; }

private:
    LONG _refs = 0;
};

HRESULT GetTestFilterObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return GetFilterObject<TestFilter>(rclsid, kTestFilterClassId, riid, ppv);
}

}  // namespace

PLUGIN_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return FilterDllGetClassObject(rclsid, riid, ppv, TEST_FILTER_COMPONENT, GetTestFilterObject);
}

PLUGIN_EXPORT HRESULT DllCanUnloadNow() { return FilterDllCanUnloadNow(); }
