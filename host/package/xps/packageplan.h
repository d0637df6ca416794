// What opening a package learns of it, kept for the whole job in a few bytes a part: the stored
// parts and their names, what each becomes in the job (its kind, the name it goes by, its content
// type), and the order of the documents and pages with each one's print ticket and resources.
// The job's part objects are made from it only as they are sent (see JobParts), so memory does
// not grow with the length of the job.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/package/opc/packagedirectory.h"
#include "host/package/opc/storedcontent.h"
#include "platform/pipeline/partkind.h"
#include "platform/pipeline/relationship.h"

namespace host::package::reading {

inline constexpr std::uint32_t kNoPart = UINT32_MAX;

enum class PartRole : std::uint8_t {
    Part,           // a part of the package
    ContentTypes,   // [Content_Types].xml
    Relationships,  // the relationships of the package or of a part
};

// 12 bytes a part.
struct PlannedPart {
    std::uint32_t relationships = kNoPart;  // the stored part that holds its relationships
    std::uint32_t contentType = 0;          // into PackagePlan::contentTypes
    PartRole role = PartRole::Part;
    bool made = false;  // the job has a part for it (every part of the package once planned)
    std::uint8_t kind = static_cast<std::uint8_t>(platform::pipeline::PartKind::Unknown);

    platform::pipeline::PartKind Kind() const { return static_cast<platform::pipeline::PartKind>(kind); }
};

// The sequence, a document or a page: its part, print ticket and (a page's) resources and
// thumbnails. When some of its relationships stay as written, they are read again when the part
// is made.
struct PlannedStructure {
    std::uint32_t part = kNoPart;
    std::uint32_t ticket = kNoPart;
    std::uint32_t firstRelated = 0;  // into PackagePlan::related
    std::uint32_t relatedCount = 0;
    bool keepsRelationships = false;
};

struct PlannedDocument : PlannedStructure {
    std::uint32_t firstPage = 0;  // into PackagePlan::pages
    std::uint32_t pageCount = 0;
};

struct PackagePlan {
    PackageDirectory directory;
    std::vector<PlannedPart> parts;  // by stored part
    // Parts named in another spelling than their stored name (a reference's, which names the
    // part, percent-escapes kept): the first reference that reaches a part spells its name.
    std::unordered_map<std::uint32_t, std::u16string> spellings;
    std::vector<std::u16string> contentTypes;

    std::uint32_t thumbnail = kNoPart;  // the XPS document's
    PlannedStructure sequence;
    std::vector<PlannedDocument> documents;
    std::vector<PlannedStructure> pages;
    std::vector<std::uint32_t> related;
    std::vector<std::uint32_t> packageOnly;  // parts that no Send carries, in ZIP order
    // The package's own discard-control parts: read only to be checked, never carried over, as
    // what they announce holds for the input's pages, not for what the filters make of them.
    std::vector<std::uint32_t> discardControls;
    // The package's relationships as written, in order: also the one to the sequence and the
    // one to the thumbnail that the XPS document part carries, so that the output keeps their ids.
    std::vector<platform::pipeline::Relationship> packageRelationships;
    ReadErrorLogPtr readErrors;

    const StoredPartsPtr& Stored() const { return directory.SharedParts(); }
    // "/" and the stored name.
    std::u16string StoredName(std::uint32_t part) const;
    // The name the part goes by in the job.
    std::u16string NameOf(std::uint32_t part) const;
};

}  // namespace host::package::reading
