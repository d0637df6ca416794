// The support library's print-ticket manager as a framework object: the owner hands it the
// pipeline's property bag through IXFPrintPropertyBagInitializable, and only then does it answer
// IXFPrintTicketManager. The embedded manager is prepared from the bag at the first ticket
// operation, not before.
#pragma once

#include "printticketmanager.h"
#include "xfbaseclass.h"

class XFPrintTicketManager : public XFBaseClass {
public:
    explicit XFPrintTicketManager(IXFFactory* factory);
    ~XFPrintTicketManager() override;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    // Keeps the bag (with a reference of its own) and hands out this object for riid.
    virtual HRESULT Initialize(IPrintPipelinePropertyBag* propertyBag, REFIID riid, void** ppv);
    virtual HRESULT SetTicket(EPrintTicketScope scope, IXMLDOMDocument2* ticket);
    virtual HRESULT SetTicket(IFixedPage* page);
    virtual HRESULT SetTicket(IFixedDocument* document);
    virtual HRESULT SetTicket(IFixedDocumentSequence* sequence);
    virtual HRESULT GetTicket(EPrintTicketScope scope, IXMLDOMDocument2** ticket);
    // The name of the ticket part last set for the scope; null when that part had none.
    virtual HRESULT GetURI(EPrintTicketScope scope, BSTR* uri);

private:
    // Prepares the embedded manager from the bag once; a failure is thrown and tried again next
    // time.
    void Prepare();
    // An unknown scope is E_INVALIDARG, thrown.
    static void CheckScope(EPrintTicketScope scope);
    IPartPrintTicket*& KeptTicketPart(EPrintTicketScope scope);
    template <typename Part>
    HRESULT SetPartTicket(EPrintTicketScope scope, Part* part);

    bool _initialized = false;
    bool _prepared = false;
    PrintTicketManager _manager;
    IPartPrintTicket* _jobTicketPart = nullptr;
    IPartPrintTicket* _documentTicketPart = nullptr;
    IPartPrintTicket* _pageTicketPart = nullptr;
    IPrintPipelinePropertyBag* _propertyBag = nullptr;
    std::unique_ptr<IXFPrintPropertyBagInitializableProxy<XFPrintTicketManager>> _initializableProxy;
    std::unique_ptr<IXFPrintTicketManagerProxy<XFPrintTicketManager>> _managerProxy;
};
