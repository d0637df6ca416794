/*
 * Parses a content types part into two maps. Defaults are keyed by the ASCII-folded extension, and
 * overrides by LookupKey of the part name. Find checks the override for a name first and falls
 * back to its extension's default. It gives an empty string when neither matches.
 */
#include "host/package/contenttypes.h"

#include "host/package/packageerror.h"
#include "host/package/partnames.h"
#include "platform/text/wide.h"

namespace host::package::reading {

namespace {

constexpr std::string_view kContentTypesNamespace = "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr const char* kPartName = "/[Content_Types].xml";

std::string ExtensionOf(std::string_view name)
{
    std::size_t slash = name.rfind('/');
    std::size_t dot = name.rfind('.');
    // No dot, or a last dot that lies before the last slash, means there is no extension. For
    // /a.b/c this gives empty, and for /Doc/Page.FPage it gives the folded text FPage.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return FoldAscii(name.substr(dot + 1));
}

}  // namespace

HRESULT ContentTypeMap::Parse(const std::string& bytes, PackageError& error)
{
    // Cleared first, so entries from an earlier parse never mix with this one's.
    _defaults.clear();
    _overrides.clear();
    XmlPart xml;
    HRESULT hr = XmlPart::Parse(bytes, kPartName, xml, error);
    if (FAILED(hr)) return hr;
    if (!IsElement(xml.Root(), kContentTypesNamespace, "Types")) {
        return Fail(error, kBadPackage, std::string(kPartName) + " is not a content types part");
    }
    // Only element children of Types are looked at. Text, comments and elements other than Default
    // and Override are skipped.
    for (const xmlNode* node = xml.Root()->children; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        std::u16string contentType;
        std::u16string key;
        if (IsElement(node, kContentTypesNamespace, "Default")) {
            if (!GetAttribute(node, "Extension", key) || !GetAttribute(node, "ContentType", contentType)) {
                return Fail(error, kBadPackage, std::string(kPartName) + ": a Default lacks its Extension or ContentType");
            }
            _defaults.emplace(FoldAscii(platform::text::ToUtf8(key)), std::move(contentType));
        } else if (IsElement(node, kContentTypesNamespace, "Override")) {
            if (!GetAttribute(node, "PartName", key) || !GetAttribute(node, "ContentType", contentType)) {
                return Fail(error, kBadPackage, std::string(kPartName) + ": an Override lacks its PartName or ContentType");
            }
            _overrides.emplace(LookupKey(key), std::move(contentType));
        }
    }
    return S_OK;
}

std::u16string ContentTypeMap::Find(std::string_view name) const
{
    auto overridden = _overrides.find(LookupKey(name));
    if (overridden != _overrides.end()) return overridden->second;
    auto byExtension = _defaults.find(ExtensionOf(name));
    if (byExtension != _defaults.end()) return byExtension->second;
    return {};
}

}  // namespace host::package::reading
