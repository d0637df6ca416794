/*
 * Parses a relationships part with the streaming XML scanner and gives back every Relationship
 * element that is a direct child of the root, in document order. The visitor checks the root's
 * name and namespace, reads each relationship's attributes into a pipeline Relationship and
 * enforces the per-part cap. Elements in other namespaces or at other depths are passed over. The
 * output vector is cleared on entry and again on any failure, so a caller never keeps a partial
 * list.
 */
#include "host/package/opc/relationships.h"

#include "host/package/opc/opcvocabulary.h"
#include "host/package/packageerror.h"
#include "platform/pipeline/partname.h"
#include "platform/text/wide.h"

namespace host::package::reading {

namespace {

// Converts through a temporary std::string because FromUtf8 takes one; the result is UTF-16 as the
// pipeline's Relationship holds it.
std::u16string Wide(std::string_view text) { return platform::text::FromUtf8(std::string(text)); }

}  // namespace

HRESULT ParseRelationships(const XmlPieceReader& read, std::string_view partName,
                           std::vector<platform::pipeline::Relationship>& relationships, PackageError& error)
{
    relationships.clear();
    const std::string name(partName);
    std::string problem;
    HRESULT hr = ScanXml(
        read,
        [&](const XmlElement& element) -> HRESULT {
            const bool inNamespace = element.namespaceUri == kRelationshipsNamespace;
            // Depth 0 is the root, and the first element seen is always the root, so a wrong root
            // fails before any relationship is read.
            if (element.depth == 0) {
                if (inNamespace && element.localName == "Relationships") return S_OK;
                return Fail(error, kBadPackage, name + " is not a relationships part");
            }
            // Only depth-1 "Relationship" elements in the relationships namespace count; extension
            // elements and anything nested are skipped.
            if (element.depth != 1 || !inNamespace || element.localName != "Relationship") return S_OK;
            // The cap is checked before adding, so a part may hold exactly
            // kMaxRelationshipsPerPart relationships, and the next one fails it.
            if (relationships.size() >= kMaxRelationshipsPerPart) return Fail(error, kBadPackage, name + " has too many relationships");
            std::optional<std::string_view> type = element.Attribute("Type");
            std::optional<std::string_view> target = element.Attribute("Target");
            // An attribute that is present but empty counts as missing.
            if (!type || type->empty() || !target || target->empty()) {
                return Fail(error, kBadPackage, name + ": a relationship lacks its Type or Target");
            }
            platform::pipeline::Relationship relationship;
            relationship.type = Wide(*type);
            relationship.target = Wide(*target);
            // Id is optional here and kept as written; nothing checks that it is unique.
            if (std::optional<std::string_view> id = element.Attribute("Id")) relationship.id = Wide(*id);
            if (std::optional<std::string_view> mode = element.Attribute("TargetMode")) {
                const std::u16string wide = Wide(*mode);
                // TargetMode is compared with PartNamesEqual, so its matching rules apply; any
                // value other than External or Internal fails the part.
                if (platform::pipeline::PartNamesEqual(wide, u"External")) {
                    relationship.external = true;
                } else if (!platform::pipeline::PartNamesEqual(wide, u"Internal")) {
                    return Fail(error, kBadPackage, name + ": unknown TargetMode");
                }
            }
            relationships.push_back(std::move(relationship));
            return S_OK;
        },
        problem);
    // Only a markup fault carries a `problem` text; visitor failures have already filled `error`
    // through Fail, and read failures pass through untouched.
    if (hr == XML_E_PARSEERROR && !problem.empty()) return Fail(error, hr, "malformed XML in " + name + ": " + problem);
    if (FAILED(hr)) relationships.clear();
    return hr;
}

}  // namespace host::package::reading
