/*
 * Implements the read side of a pipeline filter. InitializeFilter keeps the reader that the
 * inter-filter communicator hands out, and StartOperation runs the job: it enters an apartment,
 * calls PreProcess, pulls parts from the reader until it yields none, dispatches each part by kind
 * to a ProcessDocumentPart overload, calls PostProcess, then cleans up and reports. Every step
 * passes through CheckStep, so the first failure or shutdown request jumps to the shared catch; a
 * failed job asks the pipeline manager to shut down.
 */
#include "xfreadpackagefilter.h"

#include <atlbase.h>

#include "checkhresult.h"
#include "comfields.h"
#include "xfmethodlog.h"

namespace {

constexpr const WCHAR* kReadInitializeFilterName = u"XFReadPackageFilter::InitializeFilter";
constexpr const WCHAR* kReadStartOperationName = u"XFReadPackageFilter::StartOperation";
constexpr const WCHAR* kReadCleanUpName = u"XFReadPackageFilter::CleanUp";

}  // namespace

XFReadPackageFilter::XFReadPackageFilter(IXFFactory* factory) : XFBaseFilter(factory) {}

// Releases whatever reader is still kept.
XFReadPackageFilter::~XFReadPackageFilter() { DropInterface(_reader); }

IXpsDocumentProvider* XFReadPackageFilter::Reader() const
{
    // Before InitializeFilter has kept a reader this is E_POINTER; inside the read loop it reaches
    // the catch like any failed step.
    if (_reader == nullptr) throw HRESULT(E_POINTER);
    return _reader;
}

HRESULT XFReadPackageFilter::InitializeFilter(IInterFilterCommunicator* communicator, IPrintPipelinePropertyBag* propertyBag,
                                              IPrintPipelineManagerControl* managerControl)
{
    Logger()->LogEntry(kReadInitializeFilterName, u"");
    HRESULT hr = S_OK;
    try {
        CheckHRESULT check;
        check = XFBaseFilter::InitializeFilter(communicator, propertyBag, managerControl);
        KeepRequested(&IInterFilterCommunicator::RequestReader, _reader);
    }
    XF_CATCH_AND_LOG_NAMED(Logger(), kReadInitializeFilterName, hr)
    return XFLogExit(Logger(), kReadInitializeFilterName, hr);
}

void XFReadPackageFilter::CleanUp()
{
    Logger()->LogEntry(kReadCleanUpName, u"");
    DropInterface(_reader);
    XFBaseFilter::CleanUp();
    Logger()->LogExit(kReadCleanUpName, u"");
}

void XFReadPackageFilter::CheckStep(HRESULT hr) const
{
    if (FAILED(hr)) throw hr;
    if (IsShutdownRequested()) throw HRESULT(E_ABORT);
}

// A part answering both IXpsDocument and IFixedPage goes to the IXpsDocument handler; a part
// answering none of the four goes to the IUnknown overload. Each queried pointer is released when
// its if-statement ends.
HRESULT XFReadPackageFilter::Dispatch(IUnknown* part)
{
    // The first kind the part answers decides, in this order.
    if (CComPtr<IXpsDocument> document; SUCCEEDED(part->QueryInterface(IID_IXpsDocument, reinterpret_cast<void**>(&document))))
        return ProcessDocumentPart(document.p);
    if (CComPtr<IFixedDocumentSequence> sequence;
        SUCCEEDED(part->QueryInterface(IID_IFixedDocumentSequence, reinterpret_cast<void**>(&sequence))))
        return ProcessDocumentPart(sequence.p);
    if (CComPtr<IFixedDocument> document; SUCCEEDED(part->QueryInterface(IID_IFixedDocument, reinterpret_cast<void**>(&document))))
        return ProcessDocumentPart(document.p);
    if (CComPtr<IFixedPage> page; SUCCEEDED(part->QueryInterface(IID_IFixedPage, reinterpret_cast<void**>(&page))))
        return ProcessDocumentPart(page.p);
    return ProcessDocumentPart(part);
}

HRESULT XFReadPackageFilter::StartOperation()
{
    Logger()->LogEntry(kReadStartOperationName, u"");
    HRESULT hr = XFBaseFilter::StartOperation();
    bool inApartment = false;
    try {
        // inApartment is taken before CheckStep, so that CoUninitialize later balances any
        // successful call, S_FALSE included, even if a later step throws.
        HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        inApartment = SUCCEEDED(apartment);
        CheckStep(apartment);
        CheckStep(PreProcess());
        for (;;) {
            // Declared inside the loop so that each part is released before the next is fetched; a
            // successful call that yields no part ends the job.
            CComPtr<IUnknown> part;
            CheckStep(Reader()->GetXpsPart(&part));
            if (part == nullptr) break;
            CheckStep(Dispatch(part));
        }
        CheckStep(PostProcess());
    }
    XF_CATCH_AND_LOG_NAMED(Logger(), kReadStartOperationName, hr)

    // Held across the clean-up, which lets go of the pipeline's objects, for the last report.
    CComPtr<IPrintPipelineManagerControl> managerControl;
    if (HasManagerControl()) managerControl = ManagerControl();
    if (FAILED(hr)) {
        if (managerControl != nullptr) {
            // The pipeline is asked to shut down with the job's failing HRESULT.
            managerControl->RequestShutdown(hr, nullptr);
        } else {
            Logger()->LogCritical(kReadStartOperationName, u"Unable to access IPrintPipelineManagerControl at line %d of %s\n",
                                  __LINE__, WIDE_FILE);
        }
    }
    // Through the virtual table, so that the writer of a derived filter is closed in every case.
    CleanUp();
    // The apartment is left only after CleanUp has released the reader and any writer.
    if (inApartment) CoUninitialize();
    ReportFinished(managerControl);
    return XFLogExit(Logger(), kReadStartOperationName, hr);
}
