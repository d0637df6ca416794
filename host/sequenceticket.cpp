#include "host/sequenceticket.h"

#include "host/package/opc/partnames.h"
#include "host/package/opc/partreference.h"
#include "host/package/xps/relationshiptypes.h"
#include "platform/pipeline/documentparts.h"
#include "platform/pipeline/memorycontent.h"
#include "platform/text/wide.h"

namespace host {

using platform::pipeline::FixedDocumentSequencePart;
using platform::pipeline::Part;
using platform::pipeline::Relationship;

HRESULT MakeJobTicketPart(platform::pipeline::PartFactory& factory, std::string ticket, CComPtr<Part>& part)
{
    platform::pipeline::ContentPtr content = platform::pipeline::MakeMemoryContent(std::move(ticket));
    // A part named like the folder would hold the ticket inside it, which no package may have, and
    // so any name in that folder: the ticket goes to the package's root then.
    const std::u16string folder = factory.Names().Contains(u"/Metadata") ? u"" : u"/Metadata";
    HRESULT hr = factory.CreatePart(platform::pipeline::PartKind::PrintTicket, folder + u"/Job_PT.xml", part, content);
    // The job holds finitely many names, so a free one comes after at most as many tries: a
    // package that carries thousands of those names (or of their relationships parts, or of parts
    // inside them, which a name with a number after it steps past too) does not keep the ticket
    // out.
    for (unsigned long long number = 2; hr == HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS); ++number) {
        std::u16string name = folder + u"/Job_PT_" + platform::text::FromUtf8(std::to_string(number)) + u".xml";
        hr = factory.CreatePart(platform::pipeline::PartKind::PrintTicket, name, part, content);
    }
    return hr;
}

namespace {

// The sequence's other print-ticket relationships to the ticket it had say what its ticket is
// too: they follow the job ticket, so that the sequence names one ticket. Its other
// relationships to that part still name the part, which the writer then carries over.
void FollowJobTicket(Part& sequence, const Part& replaced, const Part& ticket)
{
    std::vector<Relationship> relationships = sequence.Relationships();
    const std::string replacedKey = package::reading::LookupKey(replaced.Name());
    bool followed = false;
    for (Relationship& relationship : relationships) {
        if (relationship.external || !package::reading::IsPrintTicketType(relationship.type)) continue;
        const std::u16string target = package::ResolvePartReference(sequence.Name(), relationship.target);
        if (target.empty() || package::reading::LookupKey(target) != replacedKey) continue;
        relationship.target = ticket.Name();
        followed = true;
    }
    if (followed) sequence.SetRelationships(std::move(relationships));
}

}  // namespace

HRESULT SequenceTicketSetter::SendFixedDocumentSequence(IFixedDocumentSequence* sequence)
{
    if (auto* part = dynamic_cast<FixedDocumentSequencePart*>(Part::FromUnknown(sequence)); part && _ticket) {
        CComPtr<Part> replaced = part->Ticket();
        HRESULT hr = part->SetTicket(_ticket);
        if (FAILED(hr)) return hr;
        if (replaced) FollowJobTicket(*part, *replaced, *_ticket);
    }
    return _next->SendFixedDocumentSequence(sequence);
}

}  // namespace host
