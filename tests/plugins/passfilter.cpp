// A filter plug-in on the support library's base classes that passes every part on. With the
// property-bag value "TestShutdownAfterPages" set to N it asks the pipeline to shut down after
// its Nth page, as a failing filter would.
#include <filterpipeline.h>

#include "dllentry.h"
#include "xpsfilterbase.h"

namespace {

// The class id that GetPassFilterObject hands to GetFilterObject, so a filter is made only when
// the pipeline asks for this class.
constexpr CLSID kPassFilterClassId = platform::com::MakeGuid("7E1A5C3B-9D24-4F8E-A6B1-3C5D7E9F0A21");

class PassFilter final : public XPSFilterBase {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr) return E_POINTER;
        // Both interfaces are answered with the same pointer, and a success adds one reference for
        // the caller; any other id clears the out-pointer and fails.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintPipelineFilter)) {
            *ppv = static_cast<IPrintPipelineFilter*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT ProcessDocumentPart(IFixedPage* page) override
    {
        // The limit is read from the property bag when the first page arrives, while
        // _shutdownAfter still holds -1.
        if (_shutdownAfter < 0) _shutdownAfter = ReadShutdownAfter();
        // With a limit of 2, pages one and two raise _pages to 1 and 2 and pass on; the third
        // makes it 3, is not passed on and fails with E_ABORT. A limit of 0 leaves _pages
        // uncounted.
        if (_shutdownAfter > 0 && ++_pages > _shutdownAfter) return E_ABORT;
        return XPSFilterBase::ProcessDocumentPart(page);
    }
    HRESULT ProcessDocumentPart(IFixedDocument* document) override { return XPSFilterBase::ProcessDocumentPart(document); }
    HRESULT ProcessDocumentPart(IFixedDocumentSequence* sequence) override
    {
        return XPSFilterBase::ProcessDocumentPart(sequence);
    }
    HRESULT ProcessDocumentPart(IXpsDocument* document) override { return XPSFilterBase::ProcessDocumentPart(document); }

private:
    // Gives 0, meaning no limit, when there is no property bag, the value is missing or it cannot
    // be turned into a 32-bit integer; a string such as "3" converts to 3.
    int ReadShutdownAfter()
    {
        VARIANT value;
        VariantInit(&value);
        int pages = 0;
        if (_propertyBag != nullptr && SUCCEEDED(_propertyBag->GetProperty(u"TestShutdownAfterPages", &value))) {
            VARIANT number;
            VariantInit(&number);
            if (SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I4))) pages = number.lVal;
            VariantClear(&number);
        }
        VariantClear(&value);
        return pages;
    }

    int _shutdownAfter = -1;
    int _pages = 0;
};

HRESULT GetPassFilterObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return GetFilterObject<PassFilter>(rclsid, kPassFilterClassId, riid, ppv);
}

}  // namespace

PLUGIN_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return FilterDllGetClassObject(rclsid, riid, ppv, u"PassFilter", GetPassFilterObject);
}

PLUGIN_EXPORT HRESULT DllCanUnloadNow() { return FilterDllCanUnloadNow(); }
