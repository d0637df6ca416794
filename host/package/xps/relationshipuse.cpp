#include "host/package/xps/relationshipuse.h"

#include "host/package/xps/relationshiptypes.h"

namespace host::package::reading {

using platform::pipeline::PartKind;

RelationshipClass ClassOfRelationship(std::u16string_view type)
{
    if (IsPrintTicketType(type)) return RelationshipClass::PrintTicket;
    if (IsRequiredResourceType(type)) return RelationshipClass::Resource;
    if (IsThumbnailType(type)) return RelationshipClass::Thumbnail;
    return RelationshipClass::Other;
}

bool IsResourceKind(PartKind kind)
{
    return kind == PartKind::Image || kind == PartKind::Font || kind == PartKind::ColorProfile ||
           kind == PartKind::ResourceDictionary || kind == PartKind::Unknown;
}

void UseRelationships(const RelationshipFacts* facts, std::size_t count, bool page, const std::function<PartKind(std::size_t)>& kindOf,
                      RelationshipUse& use)
{
    use.ticket.reset();
    use.related.clear();
    use.expressed.assign(count, false);
    // A ticket relationship to a part that is something else already stays a plain relationship,
    // as does any after the first.
    for (std::size_t i = 0; i < count; ++i) {
        if (facts[i].external || facts[i].kind != RelationshipClass::PrintTicket) continue;
        if (kindOf(i) != PartKind::PrintTicket) continue;
        use.ticket = facts[i].target;
        use.expressed[i] = true;
        break;
    }
    if (!page) return;
    // Resources and thumbnails in relationship order; a relationship whose target is a part of
    // another kind already (a page, a ticket) stays a plain relationship.
    for (std::size_t i = 0; i < count; ++i) {
        const RelationshipFacts& fact = facts[i];
        if (fact.external || (fact.kind != RelationshipClass::Resource && fact.kind != RelationshipClass::Thumbnail)) continue;
        const PartKind kind = kindOf(i);
        if (fact.kind == RelationshipClass::Resource ? !IsResourceKind(kind) : kind != PartKind::Thumbnail) continue;
        use.related.push_back(fact.target);
        use.expressed[i] = true;
    }
}

}  // namespace host::package::reading
