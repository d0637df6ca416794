/*
 * Publishes three properties in a fixed order and returns at the first AddProperty that fails, so
 * the later ones stay unpublished.
 */
#include "platform/pipeline/jobproperties.h"

#include <new>

#include "platform/com/comptr.h"
#include "platform/pipeline/memorycontent.h"
#include "platform/pipeline/readstreamfactory.h"

namespace platform::pipeline {

HRESULT PublishJobProperties(IPrintPipelinePropertyBag* bag, const JobProperties& properties)
{
    if (bag == nullptr) return E_POINTER;
    CComPtr<IPrintReadStreamFactory> factory;
    try {
        // The new factory's first reference is attached, not added, so `factory` owns it; an
        // allocation failure becomes E_OUTOFMEMORY.
        factory.Attach(new ReadStreamFactory(MakeMemoryContent(properties.defaultPrintTicket)));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_UNKNOWN;
    // The bag receives the factory as VT_UNKNOWN; `factory` releases its own reference on return.
    value.punkVal = factory;
    HRESULT hr = bag->AddProperty(kPerUserPrintTicketProperty, &value);
    if (FAILED(hr)) return hr;

    CComBSTR printerName(static_cast<int>(properties.printerName.size()), properties.printerName.c_str());
    // A null BSTR here means its allocation failed.
    if (!printerName) return E_OUTOFMEMORY;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = printerName;
    hr = bag->AddProperty(kPrinterNameProperty, &value);
    if (FAILED(hr)) return hr;

    VariantInit(&value);
    value.vt = VT_UINT_PTR;
    value.uintPtrVal = properties.userSecurityToken;
    return bag->AddProperty(kUserSecurityTokenProperty, &value);
}

}  // namespace platform::pipeline
