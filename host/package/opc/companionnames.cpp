/*
 * Lists the names a part's name would clash with through relationships: its own relationships part
 * name and, when the name itself has the shape of a relationships part, the name of the part it
 * would describe.
 */
#include "host/package/opc/companionnames.h"

#include <optional>

#include "host/package/opc/partnames.h"
#include "host/package/opc/partreference.h"
#include "platform/text/wide.h"

namespace host::package {

std::vector<std::u16string> CompanionPartNames(std::u16string_view partName)
{
    std::vector<std::u16string> companions;
    // An empty name or the package root has no companions.
    if (partName.empty() || partName == u"/") return companions;
    companions.push_back(RelationshipsPartName(partName));
    std::u16string_view stored = partName.front() == u'/' ? partName.substr(1) : partName;
    // "/_rels/.rels" is the package's, whose name every package holds already.
    std::optional<std::string> source = reading::RelationshipsSource(platform::text::ToUtf8(stored));
    if (source && !source->empty()) companions.push_back(reading::PartNameOfStored(*source));
    return companions;
}

}  // namespace host::package
