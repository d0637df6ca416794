// The framework's own COM interfaces: the object factory, its registration side, and the
// print-ticket manager with the property-bag initialisation that comes before it.
#pragma once

#include <filterpipeline.h>
#include <msxml6.h>

DECLARE_INTERFACE_IID(IXFFactory, "150C9684-7CBB-4B8A-8596-9661FFFFC776");
DECLARE_INTERFACE_IID(IXFFactoryInitializable, "BD693A2B-489A-4729-B02E-981A1E43C7C1");
DECLARE_INTERFACE_IID(IXFPrintPropertyBagInitializable, "9F70F51E-4C40-4570-B874-5FB93028CE77");
DECLARE_INTERFACE_IID(IXFPrintTicketManager, "A4E9B8E1-7945-4AEE-A478-6499BFEF74F6");

// Creates the object that a factory registered it for. `factory` is the factory whose table holds
// the registration, so objects made through it ask that same factory for what they need.
using XFCreatorFunction = HRESULT (*)(struct IXFFactory* factory, REFIID riid, void** ppv);

struct IXFFactory : IUnknown {
    virtual HRESULT CreateInstance(REFCLSID rclsid, REFIID riid, void** ppv) = 0;

protected:
    ~IXFFactory() = default;
};

struct IXFFactoryInitializable : IUnknown {
    virtual HRESULT AddClass(REFCLSID rclsid, XFCreatorFunction creator) = 0;

protected:
    ~IXFFactoryInitializable() = default;
};

struct IXFPrintPropertyBagInitializable : IUnknown {
    virtual HRESULT Initialize(IPrintPipelinePropertyBag* propertyBag, REFIID riid, void** ppv) = 0;

protected:
    ~IXFPrintPropertyBagInitializable() = default;
};

struct IXFPrintTicketManager : IUnknown {
    virtual HRESULT SetTicket(EPrintTicketScope scope, IXMLDOMDocument2* ticket) = 0;
    virtual HRESULT SetTicket(IFixedPage* page) = 0;
    virtual HRESULT SetTicket(IFixedDocument* document) = 0;
    virtual HRESULT SetTicket(IFixedDocumentSequence* sequence) = 0;
    virtual HRESULT GetTicket(EPrintTicketScope scope, IXMLDOMDocument2** ticket) = 0;
    virtual HRESULT GetURI(EPrintTicketScope scope, BSTR* uri) = 0;

protected:
    ~IXFPrintTicketManager() = default;
};
