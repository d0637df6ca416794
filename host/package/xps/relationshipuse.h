// What a part's relationships stand for in the job: the print ticket of a sequence, document or
// page (the first print-ticket relationship to a part that is a print ticket), a page's resources
// and thumbnails (relationships of those types to parts of a resource kind, or to a thumbnail),
// and the rest, kept with the part as written. The package is planned with these decisions and
// its parts made with them again later, so both go through here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/pipeline/partkind.h"

namespace host::package::reading {

enum class RelationshipClass : std::uint8_t {
    Other,
    PrintTicket,
    Resource,  // required resource
    Thumbnail,
};

RelationshipClass ClassOfRelationship(std::u16string_view type);

// What a relationship says, for these decisions.
struct RelationshipFacts {
    static constexpr std::uint32_t kNoTarget = UINT32_MAX;
    std::uint32_t target = kNoTarget;  // the stored part an internal relationship names
    RelationshipClass kind = RelationshipClass::Other;
    bool external = false;
};

struct RelationshipUse {
    std::optional<std::uint32_t> ticket;
    std::vector<std::uint32_t> related;  // resources and thumbnails, in relationship order
    std::vector<bool> expressed;         // by relationship: stood for by the ticket or a relation
};

// Decides for `count` relationships in order; `page` for a page's (which also has resources).
// `kindOf(i)` answers the kind that the target of relationship `i` has in the job (planning
// gives it its kind here when it has none yet); it is asked in the order the decisions need.
void UseRelationships(const RelationshipFacts* facts, std::size_t count, bool page,
                      const std::function<platform::pipeline::PartKind(std::size_t)>& kindOf, RelationshipUse& use);

// The kinds that a page's required resource may be.
bool IsResourceKind(platform::pipeline::PartKind kind);

}  // namespace host::package::reading
