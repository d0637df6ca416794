/*
 * Adds the writer side to the reading package filter. InitializeFilter runs the base
 * initialisation and then asks the communicator for the next stage's writer. Every
 * ProcessDocumentPart overload goes through PassOn, which sets the ticket where the manager offers
 * a SetTicket for that part and sends the part on. CleanUp closes and drops the writer before the
 * base releases the pipeline pointers.
 */
#include "xfpackagefilter.h"

#include <atlbase.h>

#include "checkhresult.h"
#include "comfields.h"
#include "xfmethodlog.h"

namespace {

constexpr const WCHAR* kPackageInitializeFilterName = u"XFPackageFilter::InitializeFilter";
constexpr const WCHAR* kProcessDocumentPartName = u"XFPackageFilter::ProcessDocumentPart";
constexpr const WCHAR* kPostProcessName = u"XFPackageFilter::PostProcess";
constexpr const WCHAR* kPackageCleanUpName = u"XFPackageFilter::CleanUp";

}  // namespace

XFPackageFilter::XFPackageFilter(IXFFactory* factory) : XFReadPackageFilter(factory) {}

XFPackageFilter::~XFPackageFilter() { DropInterface(_writer); }

IXpsDocumentConsumer* XFPackageFilter::Writer() const
{
    // A part handled before InitializeFilter has kept the writer, or after CleanUp, fails its call
    // with E_POINTER.
    if (_writer == nullptr) throw HRESULT(E_POINTER);
    return _writer;
}

HRESULT XFPackageFilter::InitializeFilter(IInterFilterCommunicator* communicator, IPrintPipelinePropertyBag* propertyBag,
                                          IPrintPipelineManagerControl* managerControl)
{
    Logger()->LogEntry(kPackageInitializeFilterName, u"");
    HRESULT hr = S_OK;
    try {
        CheckHRESULT check;
        // The base must succeed first, because the writer request goes through the communicator it
        // keeps.
        check = XFReadPackageFilter::InitializeFilter(communicator, propertyBag, managerControl);
        KeepRequested(&IInterFilterCommunicator::RequestWriter, _writer);
    }
    XF_CATCH_AND_LOG(Logger(), kPackageInitializeFilterName, hr)
    return XFLogExit(Logger(), kPackageInitializeFilterName, hr);
}

void XFPackageFilter::CleanUp()
{
    Logger()->LogEntry(kPackageCleanUpName, u"");
    if (_writer != nullptr) {
        // The sender is closed while the pointer is still held, before the reference is dropped.
        _writer->CloseSender();
        DropInterface(_writer);
    }
    XFReadPackageFilter::CleanUp();
    Logger()->LogExit(kPackageCleanUpName, u"");
}

// Nothing is prepared here; it always succeeds.
HRESULT XFPackageFilter::PreProcess() { return S_OK; }

// Sequences, documents and pages have their ticket set first; a failure there keeps the part back.
template <typename Part>
HRESULT XFPackageFilter::PassOn(const WCHAR* entryText, Part* part, HRESULT (IXpsDocumentConsumer::*send)(Part*))
{
    Logger()->LogEntry(kProcessDocumentPartName, entryText);
    HRESULT hr = S_OK;
    try {
        CheckHRESULT check;
        // A null part is E_INVALIDARG before either the ticket manager or the writer is touched.
        check = part == nullptr ? E_INVALIDARG : S_OK;
        // The requires-expression is checked per instantiation, so the IUnknown and IXpsDocument
        // forms compile without any ticket call.
        if constexpr (requires(IXFPrintTicketManager* manager) { manager->SetTicket(part); }) {
            check = PrintTicketManager()->SetTicket(part);
        }
        // The member pointer routes each overload to its own Send method on the consumer.
        check = (Writer()->*send)(part);
    }
    XF_CATCH_AND_LOG(Logger(), kProcessDocumentPartName, hr)
    return XFLogExit(Logger(), kProcessDocumentPartName, hr);
}

HRESULT XFPackageFilter::ProcessDocumentPart(IUnknown* part)
{
    return PassOn(u"IUnknown", part, &IXpsDocumentConsumer::SendXpsUnknown);
}

HRESULT XFPackageFilter::ProcessDocumentPart(IFixedPage* page)
{
    return PassOn(u"IFixedPage", page, &IXpsDocumentConsumer::SendFixedPage);
}

HRESULT XFPackageFilter::ProcessDocumentPart(IFixedDocument* document)
{
    return PassOn(u"IFixedDocument", document, &IXpsDocumentConsumer::SendFixedDocument);
}

HRESULT XFPackageFilter::ProcessDocumentPart(IFixedDocumentSequence* sequence)
{
    return PassOn(u"IFixedDocumentSequence", sequence, &IXpsDocumentConsumer::SendFixedDocumentSequence);
}

HRESULT XFPackageFilter::ProcessDocumentPart(IXpsDocument* document)
{
    return PassOn(u"IXpsDocument", document, &IXpsDocumentConsumer::SendXpsDocument);
}

HRESULT XFPackageFilter::PostProcess()
{
    Logger()->LogEntry(kPostProcessName, u"IUnknown");
    // Only logs entry and exit; nothing is sent or flushed here.
    return XFLogExit(Logger(), kPostProcessName, S_OK);
}
