/*
 * Parses a relationships part's XML into Relationship records. The part is refused when its root
 * is not a Relationships element, when a relationship lacks a non-empty Type or Target, or when a
 * TargetMode is unknown, and one part may hold only a capped number of relationships.
 */
#include "host/package/relationships.h"

#include "host/package/packageerror.h"
#include "platform/pipeline/partname.h"

namespace host::package::reading {

namespace {

constexpr std::string_view kRelationshipsNamespace = "http://schemas.openxmlformats.org/package/2006/relationships";

}  // namespace

HRESULT ParseRelationships(const std::string& bytes, std::string_view partName,
                           std::vector<platform::pipeline::Relationship>& relationships, PackageError& error)
{
    // Cleared first so results never mix with an earlier call's; a failure midway leaves the
    // relationships read so far.
    relationships.clear();
    const std::string name(partName);
    XmlPart xml;
    HRESULT hr = XmlPart::Parse(bytes, partName, xml, error);
    if (FAILED(hr)) return hr;
    if (!IsElement(xml.Root(), kRelationshipsNamespace, "Relationships")) {
        return Fail(error, kBadPackage, name + " is not a relationships part");
    }
    for (const xmlNode* node = xml.Root()->children; node; node = node->next) {
        // Text, comments and other elements among the root's children are skipped rather than
        // refused.
        if (!IsElement(node, kRelationshipsNamespace, "Relationship")) continue;
        // Checked before adding, so a part holds at most kMaxRelationshipsPerPart; one more fails
        // the whole part.
        if (relationships.size() >= kMaxRelationshipsPerPart) return Fail(error, kBadPackage, name + " has too many relationships");
        platform::pipeline::Relationship relationship;
        std::u16string mode;
        if (!GetAttribute(node, "Type", relationship.type) || relationship.type.empty() ||
            !GetAttribute(node, "Target", relationship.target) || relationship.target.empty()) {
            return Fail(error, kBadPackage, name + ": a relationship lacks its Type or Target");
        }
        // Id is optional; when it is absent the field keeps its default.
        GetAttribute(node, "Id", relationship.id);
        // Only External and Internal, as PartNamesEqual compares them, are accepted.
        if (GetAttribute(node, "TargetMode", mode)) {
            if (platform::pipeline::PartNamesEqual(mode, u"External")) {
                relationship.external = true;
            } else if (!platform::pipeline::PartNamesEqual(mode, u"Internal")) {
                return Fail(error, kBadPackage, name + ": unknown TargetMode");
            }
        }
        relationships.push_back(std::move(relationship));
    }
    return S_OK;
}

}  // namespace host::package::reading
