// The base of the filter objects: the pipeline's filter contract (initialisation, shutdown,
// reference counting), the filter's print-ticket manager and the one "filter finished" report
// to the pipeline's manager control.
#pragma once

#include <filterpipeline.h>

#include "printticketmanager.h"

class FilterBase : public IPrintPipelineFilter {
public:
    FilterBase();
    FilterBase(const FilterBase&) = delete;
    FilterBase& operator=(const FilterBase&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override = 0;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT InitializeFilter(IInterFilterCommunicator* communicator, IPrintPipelinePropertyBag* propertyBag,
                             IPrintPipelineManagerControl* managerControl) override;
    HRESULT ShutdownOperation() override;
    HRESULT StartOperation() override = 0;
    virtual ~FilterBase();

    // Reserved hooks: they only log and answer S_OK.
    virtual HRESULT InitializePrintTicketManager(IPrintReadStream* defaultTicket, BSTR printerName,
                                                 IPrintPipelinePropertyBag* propertyBag);
    virtual HRESULT InitializePrintTicketManager(IPrintReadStream* defaultTicket);
    virtual HRESULT InitializePrintTicketManager(BSTR printerName);
    virtual HRESULT InitializePrintTicketManager(IPrintPipelinePropertyBag* propertyBag);

    // Tells the manager control once that this filter has finished; later calls do nothing.
    virtual void FilterFinished();
    virtual void RequestShutdown(HRESULT hr);
    // Prepares the print-ticket manager from the property bag.
    virtual HRESULT InitializePrintTicketManager();

protected:
    // True once the manager control has been told that the filter finished.
    bool HasFinished() const;

    IInterFilterCommunicator* _communicator = nullptr;
    IPrintPipelineManagerControl* _managerControl = nullptr;
    IPrintPipelinePropertyBag* _propertyBag = nullptr;
    PrintTicketManager _printTicketManager;

private:
    volatile LONG _finished = 0;
    volatile LONG _refCount = 0;
};
