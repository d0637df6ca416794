// Relationships parts ("<folder>/_rels/<name>.rels", "_rels/.rels" for the package): what each
// relationship says, kept as written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/package/opc/xmlscan.h"
#include "host/package/packageerror.h"
#include "platform/pipeline/relationship.h"

namespace host::package::reading {

// More relationships than this in one part are taken for hostile input.
inline constexpr std::size_t kMaxRelationshipsPerPart = 1000000;

// Reads the relationships part named `partName` (absolute, for messages), in document order. A
// failure of `read` comes back as it is, `error` untouched.
HRESULT ParseRelationships(const XmlPieceReader& read, std::string_view partName,
                           std::vector<platform::pipeline::Relationship>& relationships, PackageError& error);

}  // namespace host::package::reading
