/*
 * Reads [Content_Types].xml into two maps and answers the content type of a stored part name.
 * Parse streams the XML through ScanXml. It checks the root and takes only depth-1 Default and
 * Override elements in the content types namespace, ignoring all else. Find tries the overrides
 * first, then the default for the name's extension.
 */
#include "host/package/opc/contenttypes.h"

#include "host/package/opc/opcvocabulary.h"
#include "host/package/packageerror.h"
#include "host/package/opc/partnames.h"
#include "platform/text/wide.h"

namespace host::package::reading {

namespace {

constexpr const char* kPartName = "/[Content_Types].xml";

// The folded text after the last dot of the last path segment; "a.b/c" gives empty because its dot
// lies before the slash.
std::string ExtensionOf(std::string_view name)
{
    std::size_t slash = name.rfind('/');
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return FoldAscii(name.substr(dot + 1));
}

}  // namespace

HRESULT ContentTypeMap::Parse(const XmlPieceReader& read, PackageError& error)
{
    // Both maps are emptied first, so parsing again never keeps entries from an earlier part.
    _defaults.clear();
    _overrides.clear();
    const std::string name(kPartName);
    std::string problem;
    HRESULT hr = ScanXml(
        read,
        [&](const XmlElement& element) -> HRESULT {
            const bool inNamespace = element.namespaceUri == kContentTypesNamespace;
            // Only the root is checked at depth 0, and any other root fails at the first element
            // seen.
            if (element.depth == 0) {
                if (inNamespace && element.localName == "Types") return S_OK;
                return Fail(error, kBadPackage, name + " is not a content types part");
            }
            // Deeper elements and children in other namespaces are ignored rather than rejected.
            if (element.depth != 1 || !inNamespace) return S_OK;
            std::optional<std::string_view> contentType = element.Attribute("ContentType");
            if (element.localName == "Default") {
                std::optional<std::string_view> extension = element.Attribute("Extension");
                if (!extension || !contentType) return Fail(error, kBadPackage, name + ": a Default lacks its Extension or ContentType");
                // emplace keeps the first entry, so a repeated extension keeps its first content
                // type; the same holds for repeated override keys.
                _defaults.emplace(FoldAscii(*extension), platform::text::FromUtf8(std::string(*contentType)));
            } else if (element.localName == "Override") {
                std::optional<std::string_view> partName = element.Attribute("PartName");
                if (!partName || !contentType) return Fail(error, kBadPackage, name + ": an Override lacks its PartName or ContentType");
                // A name that no part may have ("/a%2Fb.png") overrides nothing, though its
                // key would be another part's.
                const std::string_view stored = partName->starts_with('/') ? partName->substr(1) : *partName;
                if (!IsValidStoredName(stored)) return S_OK;
                _overrides.emplace(LookupKey(*partName), platform::text::FromUtf8(std::string(*contentType)));
            }
            return S_OK;
        },
        problem);
    // A parse error that comes with text gets the part name added; every other failure, those of
    // `read` included, passes through unchanged.
    if (hr == XML_E_PARSEERROR && !problem.empty()) return Fail(error, hr, "malformed XML in " + name + ": " + problem);
    // Not even the relationships parts would have a type.
    if (SUCCEEDED(hr) && _defaults.empty() && _overrides.empty()) return Fail(error, kBadPackage, name + " gives no content type");
    return hr;
}

std::u16string ContentTypeMap::Find(std::string_view name) const
{
    // LookupKey lets an override match however the name's escapes and ASCII case are written.
    auto overridden = _overrides.find(LookupKey(name));
    if (overridden != _overrides.end()) return overridden->second;
    auto byExtension = _defaults.find(ExtensionOf(name));
    if (byExtension != _defaults.end()) return byExtension->second;
    return {};
}

}  // namespace host::package::reading
