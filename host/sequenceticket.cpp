#include "host/sequenceticket.h"

#include "platform/pipeline/documentparts.h"
#include "platform/pipeline/memorycontent.h"
#include "platform/text/wide.h"

namespace host {

using platform::pipeline::FixedDocumentSequencePart;
using platform::pipeline::Part;

HRESULT MakeJobTicketPart(platform::pipeline::PartFactory& factory, std::string ticket, CComPtr<Part>& part)
{
    platform::pipeline::ContentPtr content = platform::pipeline::MakeMemoryContent(std::move(ticket));
    HRESULT hr = factory.CreatePart(platform::pipeline::PartKind::PrintTicket, u"/Metadata/Job_PT.xml", part, content);
    for (int number = 2; hr == HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) && number < 10000; ++number) {
        std::u16string name = u"/Metadata/Job_PT_" + platform::text::FromUtf8(std::to_string(number)) + u".xml";
        hr = factory.CreatePart(platform::pipeline::PartKind::PrintTicket, name, part, content);
    }
    return hr;
}

HRESULT SequenceTicketSetter::SendFixedDocumentSequence(IFixedDocumentSequence* sequence)
{
    if (auto* part = dynamic_cast<FixedDocumentSequencePart*>(Part::FromUnknown(sequence)); part && _ticket) {
        HRESULT hr = part->SetTicket(_ticket);
        if (FAILED(hr)) return hr;
    }
    return _next->SendFixedDocumentSequence(sequence);
}

}  // namespace host
