/*
 * Tells whether a relationship type names one of the XPS structural relationships: a type matches
 * when it is one of two namespace bases followed directly by the given name, each half compared
 * with PartNamesEqual. The thumbnail type is instead compared whole against a single type from the
 * vocabulary header.
 */
#include "host/package/xps/relationshiptypes.h"

#include "host/package/xps/xpsvocabulary.h"
#include "platform/pipeline/partname.h"

namespace host::package::reading {

namespace {

constexpr std::u16string_view kXpsBase = u"http://schemas.microsoft.com/xps/2005/06/";
constexpr std::u16string_view kOpenXpsBase = u"http://schemas.openxps.org/oxps/v1.0/";

// Relationship types compare without regard to ASCII case, as package names do.
bool IsXpsType(std::u16string_view type, std::u16string_view name)
{
    for (std::u16string_view base : {kXpsBase, kOpenXpsBase}) {
        // The length check comes first, so the split at the base's size leaves exactly the name;
        // for "printticket" only a type eleven units longer than the base can match.
        if (type.size() == base.size() + name.size() && platform::pipeline::PartNamesEqual(type.substr(0, base.size()), base) &&
            platform::pipeline::PartNamesEqual(type.substr(base.size()), name)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool IsFixedRepresentationType(std::u16string_view type) { return IsXpsType(type, u"fixedrepresentation"); }
bool IsRequiredResourceType(std::u16string_view type) { return IsXpsType(type, u"required-resource"); }
bool IsPrintTicketType(std::u16string_view type) { return IsXpsType(type, u"printticket"); }
bool IsDiscardControlType(std::u16string_view type) { return IsXpsType(type, u"discard-control"); }
// No base is prefixed here, so the thumbnail type is accepted in one namespace only.
bool IsThumbnailType(std::u16string_view type) { return platform::pipeline::PartNamesEqual(type, kThumbnailRelationshipType); }

}  // namespace host::package::reading
