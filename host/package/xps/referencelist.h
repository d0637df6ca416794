// The lists of a fixed document sequence (its DocumentReference entries) and of a fixed document
// (its PageContent entries), fitted to the documents and pages that were actually sent.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/package/opc/xmlscan.h"
#include "platform/com/hresult.h"

namespace host::package {

enum class ReferenceList {
    Documents,  // FixedDocumentSequence / DocumentReference
    Pages,      // FixedDocument / PageContent
};

// The part names that the markup of the part `partName` lists, in order (Source values resolved
// against the part). Markup that is not well-formed XML fails with a message.
HRESULT ReadReferenceList(std::string_view markup, std::u16string_view partName, ReferenceList list,
                          std::vector<std::u16string>& names, std::string& error);

// Whether the markup lists exactly `count` names, the ith being what `nameAt(i)` gives (part
// names compare without regard to ASCII case), told without building a document. False also when
// the markup or a name cannot be read: FitReferenceList then says what is wrong.
// The markup is read in pieces.
bool ListsExactly(const XmlPieceReader& markup, std::u16string_view partName, ReferenceList list, std::size_t count,
                  const std::function<HRESULT(std::size_t index, std::u16string& name)>& nameAt);

// Makes the markup list exactly `names`, in that order. When it lists them already (part names
// compare without regard to ASCII case) nothing changes: S_FALSE and `rewritten` empty. Otherwise
// S_OK with the new markup in `rewritten` (UTF-8): an entry for a name the markup listed keeps its
// attributes and content (Width, Height, link targets...), the first such entry per occurrence; a
// new name gets an entry with a Source only; entries for names not in `names` go; the rest of the
// markup stays.
// `work`, when given, counts what the fitting did.
struct ReferenceListWork {
    std::size_t keysMade = 0;        // part names folded for comparison
    std::size_t keyComparisons = 0;  // folded names compared
};
HRESULT FitReferenceList(std::string_view markup, std::u16string_view partName, ReferenceList list,
                         const std::vector<std::u16string>& names, std::string& rewritten, std::string& error,
                         ReferenceListWork* work = nullptr);
// The same for `count` names, the ith being what `nameAt(i)` gives (asked for as they are needed,
// so that a long list is not held twice); a failure of `nameAt` is the answer.
HRESULT FitReferenceList(std::string_view markup, std::u16string_view partName, ReferenceList list, std::size_t count,
                         const std::function<HRESULT(std::size_t index, std::u16string& name)>& nameAt, std::string& rewritten,
                         std::string& error, ReferenceListWork* work = nullptr);

}  // namespace host::package
