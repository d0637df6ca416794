// Untrusted markup held in memory, read into a libxml2 document, for the formats that have no
// document type (print tickets, the package's lists of documents and pages): within the markup
// limits, nothing on the standard error, no network or external resource, and the parse stopped
// at the first error or where a document type starts.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>

namespace platform::xml {

struct XmlDocumentFree {
    void operator()(xmlDoc* document) const noexcept { xmlFreeDoc(document); }
};
using XmlDocumentPtr = std::unique_ptr<xmlDoc, XmlDocumentFree>;

enum class MarkupProblem {
    None,
    TooLarge,       // more than libxml2 reads from memory at once
    Refused,        // beyond the markup limits, or in an encoding they cannot check
    OutOfMemory,
    DocumentType,   // a document type declaration started
    NotWellFormed,
};

struct StandaloneRead {
    MarkupProblem problem = MarkupProblem::None;
    // The limits' reason, or libxml2's first error as "line N: message".
    std::string detail;
    // False when a prefix was used undeclared or the like: the document is still returned, for the
    // readers that do not need namespaces.
    bool namespacesCorrect = true;
};

// The document, or null with read.problem telling why.
XmlDocumentPtr ReadStandaloneDocument(std::string_view markup, StandaloneRead& read);

}  // namespace platform::xml
