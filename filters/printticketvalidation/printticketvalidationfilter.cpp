/*
 * Validates the print ticket attached to each fixed document sequence, fixed document and fixed
 * page, then passes the part on to the package writer. The three ProcessDocumentPart overloads
 * differ only in their log texts, schema class and writer method, which they hand to the shared
 * ValidateAndSend template. That template fetches the part's ticket. Without a ticket the part
 * goes straight on; with one, it creates the scope's schema as a SAX content handler and calls
 * ValidatePrintTicketPart, which parses the ticket stream into it with a fresh SAX reader. Thrown
 * HRESULTs are logged by the catch clause and become the result.
 */
#include "printticketvalidationfilter.h"

#include <atlbase.h>

#include "checkhresult.h"
#include "streamadapters.h"
#include "validationclassids.h"
#include "validationmethodlog.h"
#include "xfmethodlog.h"

// What differs between the handlers of the three part kinds.
struct PrintTicketValidationFilter::PartWording {
    // Logged as the entry's parameter text; the texts below are trace lines, in the order
    // ValidateAndSend writes them.
    const WCHAR* entryText;
    const WCHAR* validating;
    const WCHAR* checking;
    const WCHAR* noTicket;
    const WCHAR* ticketFailed;
    const WCHAR* ticketFound;
    const WCHAR* sending;
    // Class id of the schema the factory creates for this scope. It is held by reference, so the
    // CLSID it names must outlive the static wording that refers to it.
    const CLSID& schemaClassId;
};

namespace {

// Every log line of the three overloads carries this name, including those written inside
// ValidateAndSend.
constexpr const WCHAR* kProcessDocumentPartName = u"PrintTicketValidationFilter::ProcessDocumentPart";
constexpr const WCHAR* kValidatePrintTicketPartName = u"PrintTicketValidationFilter::ValidatePrintTicketPart";

}  // namespace

PrintTicketValidationFilter::PrintTicketValidationFilter(IXFFactory* factory) : XFPackageFilter(factory) {}

PrintTicketValidationFilter::~PrintTicketValidationFilter() = default;

// Part also fixes the send member: a page can only go with SendFixedPage, a document with
// SendFixedDocument and a sequence with SendFixedDocumentSequence.
template <typename Part>
HRESULT PrintTicketValidationFilter::ValidateAndSend(Part* part, const PartWording& wording,
                                                     HRESULT (IXpsDocumentConsumer::*send)(Part*))
{
    Logger()->LogEntry(kProcessDocumentPartName, wording.entryText);
    HRESULT hr = S_OK;
    try {
        CheckHRESULT check;
        check = part == nullptr ? E_INVALIDARG : S_OK;
        Logger()->LogTrace(kProcessDocumentPartName, wording.validating);
        Logger()->LogTrace(kProcessDocumentPartName, wording.checking);
        CComPtr<IPartPrintTicket> ticket;
        HRESULT ticketResult = part->GetPrintTicket(&ticket);
        // A missing ticket is no error: the part skips validation and is sent on as it is.
        if (ticketResult == E_ELEMENT_NOT_FOUND) {
            Logger()->LogTrace(kProcessDocumentPartName, wording.noTicket);
        } else if (FAILED(ticketResult)) {
            Logger()->LogTrace(kProcessDocumentPartName, wording.ticketFailed);
            // Any other failure is thrown as the HRESULT, so the catch clause logs it, it becomes
            // the result and the part is not sent.
            throw ticketResult;
        } else {
            CComPtr<ISAXContentHandler> schema;
            // A new schema object for every ticket, created through the pipeline's factory from
            // the scope's class id.
            check = Factory()->CreateInstance(wording.schemaClassId, IID_ISAXContentHandler, reinterpret_cast<void**>(&schema));
            Logger()->LogTrace(kProcessDocumentPartName, wording.ticketFound);
            check = ValidatePrintTicketPart(ticket, schema);
        }
        Logger()->LogTrace(kProcessDocumentPartName, wording.sending);
        // Reached both for parts without a ticket and for parts whose ticket was validated; the
        // writer receives the part object itself.
        check = (Writer()->*send)(part);
    }
    VALIDATION_CATCH_AND_LOG(Logger(), kProcessDocumentPartName, hr)
    return XFLogExit(Logger(), kProcessDocumentPartName, hr);
}

HRESULT PrintTicketValidationFilter::ProcessDocumentPart(IFixedDocumentSequence* sequence)
{
    // Built once, on the first call, and shared by all later calls; the sequence scope is checked
    // with the job ticket schema.
    static const PartWording wording{u"IFixedDocumentSequence",
                                     u"Validating FixedDocumentSequence PrintTicket.",
                                     u"Checking FixedDocumentSequence for a PrintTicket.",
                                     u"The FixedDocumentSequence does not have a PrintTicket.",
                                     u"Attempt to get FixedDocumentSequence PrintTicket has FAILED.",
                                     u"The FixedDocumentSequence does have a PrintTicket, preparing to validate.",
                                     u"Sending FixedDocumentSequence to package writer.",
                                     CLSID_JobTicketSchema};
    return ValidateAndSend(sequence, wording, &IXpsDocumentConsumer::SendFixedDocumentSequence);
}

HRESULT PrintTicketValidationFilter::ProcessDocumentPart(IFixedDocument* document)
{
    // The document scope uses the document ticket schema.
    static const PartWording wording{u"IFixedDocument *",
                                     u"Validating FixedDocument PrintTicket.",
                                     u"Checking FixedDocument for a PrintTicket.",
                                     u"The FixedDocument does not have a PrintTicket.",
                                     u"Attempt to get FixedDocument PrintTicket has FAILED.",
                                     u"The FixedDocument does have a PrintTicket, preparing to validate.",
                                     u"Sending FixedDocument to package writer.",
                                     CLSID_DocumentTicketSchema};
    return ValidateAndSend(document, wording, &IXpsDocumentConsumer::SendFixedDocument);
}

HRESULT PrintTicketValidationFilter::ProcessDocumentPart(IFixedPage* page)
{
    static const PartWording wording{u"IFixedPage",
                                     u"Validating FixedPage PrintTicket.",
                                     u"Checking FixedPage for a PrintTicket.",
                                     u"The FixedPage does not have a PrintTicket.",
                                     u"Attempt to get FixedPage PrintTicket has FAILED.",
                                     u"The FixedPage does have a PrintTicket, preparing to validate.",
                                     u"Sending FixedPage to package writer.",
                                     CLSID_PageTicketSchema};
    return ValidateAndSend(page, wording, &IXpsDocumentConsumer::SendFixedPage);
}

HRESULT PrintTicketValidationFilter::ValidatePrintTicketPart(IPartPrintTicket* ticket, ISAXContentHandler* handler)
{
    Logger()->LogEntry(kValidatePrintTicketPartName, u"IPartPrintTicket *, EPrintTicketScope");
    HRESULT hr = S_OK;
    try {
        CheckHRESULT check;
        check = ticket == nullptr ? E_INVALIDARG : S_OK;
        check = handler == nullptr ? E_INVALIDARG : S_OK;
        CComPtr<IPrintReadStream> readStream;
        check = ticket->GetStream(&readStream);
        // A reader of its own for every ticket.
        CComPtr<ISAXXMLReader> reader;
        check = Factory()->CreateInstance(CLSID_SAXXMLReader60, IID_ISAXXMLReader, reinterpret_cast<void**>(&reader));
        // The schema receives the SAX events of this parse as its content handler.
        check = reader->putContentHandler(handler);
        check = streamutils::ParsePrintReadStream(reader, readStream);
    }
    VALIDATION_CATCH_AND_LOG(Logger(), kValidatePrintTicketPartName, hr)
    return XFLogExit(Logger(), kValidatePrintTicketPartName, hr);
}
