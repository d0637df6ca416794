// The framework object as a print filter: it answers IPrintPipelineFilter through its proxy,
// keeps what the pipeline hands over at initialisation, creates its print-ticket manager, and
// records a shutdown request for the read loop to see.
#pragma once

#include <atlbase.h>

#include <atomic>

#include "checkhresult.h"
#include "comfields.h"
#include "xfbaseclass.h"

class XFBaseFilter : public XFBaseClass {
public:
    explicit XFBaseFilter(IXFFactory* factory);
    ~XFBaseFilter() override;

    // IPrintPipelineFilter, then what XFUnknown answers.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    // Releases what the pipeline handed over, and the print-ticket manager.
    virtual void CleanUp();
    virtual HRESULT InitializeFilter(IInterFilterCommunicator* communicator, IPrintPipelinePropertyBag* propertyBag,
                                     IPrintPipelineManagerControl* managerControl);
    virtual HRESULT StartOperation();
    // Only records the request: the running job sees it at its next step.
    virtual HRESULT ShutdownOperation();

protected:
    // The kept pointers; a missing one is E_POINTER, thrown.
    IInterFilterCommunicator* Communicator() const;
    IPrintPipelinePropertyBag* PropertyBag() const;
    IPrintPipelineManagerControl* ManagerControl() const;
    IXFPrintTicketManager* PrintTicketManager() const;

    // Asks the communicator for the previous stage's reader or the next stage's writer
    // (`request`) and keeps it in `field` as `Interface`; failures are thrown.
    template <typename Interface>
    void KeepRequested(HRESULT (IInterFilterCommunicator::*request)(void**), Interface*& field) const
    {
        CComPtr<IUnknown> requested;
        CheckHRESULT check;
        check = (Communicator()->*request)(reinterpret_cast<void**>(&requested));
        DropInterface(field);
        check = requested->QueryInterface(__uuidof(Interface), reinterpret_cast<void**>(&field));
    }

    bool HasManagerControl() const noexcept { return _managerControl != nullptr; }
    bool IsShutdownRequested() const noexcept { return _shutdownRequested.load(); }
    // Tells the manager control that the filter has finished; only the first call reaches it.
    void ReportFinished(IPrintPipelineManagerControl* managerControl);

private:
    IInterFilterCommunicator* _communicator = nullptr;
    IPrintPipelinePropertyBag* _propertyBag = nullptr;
    IPrintPipelineManagerControl* _managerControl = nullptr;
    IXFPrintTicketManager* _printTicketManager = nullptr;
    // Set by ShutdownOperation on the pipeline's thread, read by the loop on the filter's.
    std::atomic<bool> _shutdownRequested{false};
    std::atomic<bool> _finishedReported{false};
    CLSID _printTicketManagerClassId;
    std::unique_ptr<IPrintPipelineFilterProxy<XFBaseFilter>> _filterProxy;
};
