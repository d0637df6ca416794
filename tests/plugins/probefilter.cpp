// Pass-through test plug-ins on the base classes that let end-to-end tests see what a filter in
// front of or behind them did. Built twice:
// - PROBE_ANNOUNCE_DISCARDS: before every page, announces that the page may be discarded after it
//   (a discard-control part, as the stream-optimizing filter sends them).
// - otherwise: at the end of the job, writes the property-bag value named by "TestProbeProperty"
//   to the file named by "TestProbeFile" as "<VARTYPE> <value>", or "absent".
#include <atlbase.h>
#include <filterpipeline.h>

#include <cstdio>

#include "dllentry.h"
#include "platform/pipeline/comobject.h"
#include "platform/text/wide.h"
#include "xpsfilterbase.h"

namespace {

constexpr CLSID kProbeClassId = platform::com::MakeGuid(PROBE_FILTER_CLSID);

class DiscardNotice final : public platform::pipeline::ComObject<IPartDiscardControl> {
public:
    explicit DiscardNotice(BSTR page) : _page(page) {}
    HRESULT GetDiscardProperties(BSTR* sentinel, BSTR* target) override
    {
        if (sentinel == nullptr || target == nullptr) return E_POINTER;
        *sentinel = SysAllocString(_page);
        *target = SysAllocString(_page);
        return S_OK;
    }

private:
    CComBSTR _page;
};

class ProbeFilter final : public XPSFilterBase {
public:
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

#ifdef PROBE_ANNOUNCE_DISCARDS
    HRESULT ProcessDocumentPart(IFixedPage* page) override
    {
        CComBSTR name;
        HRESULT hr = page->GetUri(&name);
        if (FAILED(hr)) return hr;
        CComPtr<IPartDiscardControl> notice;
        notice.Attach(new DiscardNotice(name));
        hr = _writer->SendXpsUnknown(notice);
        return FAILED(hr) ? hr : XPSFilterBase::ProcessDocumentPart(page);
    }
#else
    HRESULT Finalize() override
    {
        std::string file = Text(u"TestProbeFile");
        std::string property = Text(u"TestProbeProperty");
        if (file.empty() || property.empty()) return S_OK;
        std::string line = "absent";
        VARIANT value;
        VariantInit(&value);
        if (SUCCEEDED(_propertyBag->GetProperty(platform::text::FromUtf8(property).c_str(), &value))) {
            VARIANT text;
            VariantInit(&text);
            line = std::to_string(value.vt) + " ";
            if (SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR))) line += platform::text::ToUtf8(text.bstrVal);
            VariantClear(&text);
        }
        VariantClear(&value);
        FILE* out = std::fopen(file.c_str(), "w");
        if (out == nullptr) return E_FAIL;
        std::fputs(line.c_str(), out);
        std::fclose(out);
        return S_OK;
    }
#endif

private:
    std::string Text(const WCHAR* name)
    {
        VARIANT value;
        VariantInit(&value);
        std::string text;
        if (SUCCEEDED(_propertyBag->GetProperty(name, &value)) && value.vt == VT_BSTR) text = platform::text::ToUtf8(value.bstrVal);
        VariantClear(&value);
        return text;
    }
};

HRESULT GetProbeObject(REFCLSID rclsid, REFIID riid, void** ppv) { return GetFilterObject<ProbeFilter>(rclsid, kProbeClassId, riid, ppv); }

}  // namespace

PLUGIN_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return FilterDllGetClassObject(rclsid, riid, ppv, u"ProbeFilter", GetProbeObject);
}

PLUGIN_EXPORT HRESULT DllCanUnloadNow() { return FilterDllCanUnloadNow(); }
