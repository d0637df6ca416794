// The print-ticket validation filter: it reads the print ticket of every document sequence,
// document and page with the schema of its scope and stops the job at the first ticket that
// breaks the rule. Every part that passes goes on unchanged, with its ticket.
#pragma once

#include "xfpackagefilter.h"

class PrintTicketValidationFilter : public XFPackageFilter {
public:
    explicit PrintTicketValidationFilter(IXFFactory* factory);
    ~PrintTicketValidationFilter() override;

    using XFPackageFilter::ProcessDocumentPart;
    HRESULT ProcessDocumentPart(IFixedPage* page) override;
    HRESULT ProcessDocumentPart(IFixedDocument* document) override;
    HRESULT ProcessDocumentPart(IFixedDocumentSequence* sequence) override;

    // Parses the ticket part into the handler; the parse's failure (a broken rule, or XML that is
    // not well-formed) is the result.
    virtual HRESULT ValidatePrintTicketPart(IPartPrintTicket* ticket, ISAXContentHandler* handler);

private:
    struct PartWording;
    template <typename Part>
    HRESULT ValidateAndSend(Part* part, const PartWording& wording, HRESULT (IXpsDocumentConsumer::*send)(Part*));
};
