// Gives the job's fixed document sequence the print ticket that the user chose for the job, on
// its way from the package reader to the first stage.
#pragma once

#include <string>

#include "platform/com/comptr.h"
#include "platform/pipeline/comobject.h"
#include "platform/pipeline/partfactory.h"

namespace host {

// Makes the job ticket part from `ticket` (XML) under a name the job does not use yet, nor the
// name of its relationships part, that lies inside no part and holds none ("/Metadata/Job_PT.xml", else with the first number that gives
// such a name: "/Metadata/Job_PT_2.xml"...; at the root, "/Job_PT.xml"..., where the job has a
// part named "/Metadata").
HRESULT MakeJobTicketPart(platform::pipeline::PartFactory& factory, std::string ticket,
                          CComPtr<platform::pipeline::Part>& part);

// A consumer that passes every part on to `next`, setting `ticket` as the print ticket of each
// fixed document sequence (replacing the one it had) before it goes; the sequence's other
// print-ticket relationships to the ticket it had follow `ticket`.
class SequenceTicketSetter final : public platform::pipeline::ComObject<IXpsDocumentConsumer> {
public:
    SequenceTicketSetter(IXpsDocumentConsumer* next, platform::pipeline::Part* ticket) : _next(next), _ticket(ticket) {}

    HRESULT SendXpsUnknown(IUnknown* part) override { return _next->SendXpsUnknown(part); }
    HRESULT SendXpsDocument(IXpsDocument* document) override { return _next->SendXpsDocument(document); }
    HRESULT SendFixedDocumentSequence(IFixedDocumentSequence* sequence) override;
    HRESULT SendFixedDocument(IFixedDocument* document) override { return _next->SendFixedDocument(document); }
    HRESULT SendFixedPage(IFixedPage* page) override { return _next->SendFixedPage(page); }
    HRESULT CloseSender() override { return _next->CloseSender(); }
    using IXpsDocumentConsumer::GetNewEmptyPart;
    HRESULT GetNewEmptyPart(const OLECHAR* uri, REFIID riid, IUnknown** part, IPrintWriteStream** stream) override
    {
        return _next->GetNewEmptyPart(uri, riid, part, stream);
    }

private:
    CComPtr<IXpsDocumentConsumer> _next;
    CComPtr<platform::pipeline::Part> _ticket;
};

}  // namespace host
