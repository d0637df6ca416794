// The markup that orders a print job: the fixed document sequence lists its documents
// (DocumentReference Source) and each fixed document its pages (PageContent Source), in the XPS
// or the OpenXPS namespace.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/package/xmlpart.h"

namespace host::package::reading {

// The Source of each DocumentReference, in order, as written.
HRESULT ParseDocumentSequence(const std::string& bytes, std::string_view partName, std::vector<std::u16string>& documents,
                              PackageError& error);
// The Source of each PageContent, in order, as written.
HRESULT ParseFixedDocument(const std::string& bytes, std::string_view partName, std::vector<std::u16string>& pages,
                           PackageError& error);

}  // namespace host::package::reading
