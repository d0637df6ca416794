// The markup that orders a print job: the fixed document sequence lists its documents
// (DocumentReference Source) and each fixed document its pages (PageContent Source), in the XPS
// or the OpenXPS namespace.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "host/package/opc/xmlscan.h"
#include "host/package/packageerror.h"

namespace host::package::reading {

// Told of each Source, in order, as written (spaces around it trimmed); a failure ends the parse
// with it.
using SourceVisitor = std::function<HRESULT(std::u16string source)>;

// The Source of each DocumentReference. A failure of `read` comes back as it is, `error` untouched.
HRESULT ParseDocumentSequence(const XmlPieceReader& read, std::string_view partName, const SourceVisitor& visit, PackageError& error);
// The Source of each PageContent. A failure of `read` comes back as it is, `error` untouched.
HRESULT ParseFixedDocument(const XmlPieceReader& read, std::string_view partName, const SourceVisitor& visit, PackageError& error);

// Told of each Discard of a discard-control part: its SentinelPage and Target, as written.
using DiscardVisitor = std::function<HRESULT(std::u16string sentinel, std::u16string target)>;

// The Discard elements of a discard-control part. A failure of `read` comes back as it is,
// `error` untouched.
HRESULT ParseDiscardControl(const XmlPieceReader& read, std::string_view partName, const DiscardVisitor& visit, PackageError& error);

}  // namespace host::package::reading
