// The names of the packaging conventions under every XPS package: relationship types that both
// families of the format share, and the namespaces and content types of the package's own XML
// parts (relationships, content types).
#pragma once

#include <string_view>

namespace host::package {

// Relationship types that both families share (they come from the packaging conventions).
inline constexpr std::u16string_view kThumbnailRelationshipType =
    u"http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail";
inline constexpr std::u16string_view kCorePropertiesRelationshipType =
    u"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
inline constexpr std::u16string_view kDigitalSignatureOriginRelationshipType =
    u"http://schemas.openxmlformats.org/package/2006/relationships/digital-signature/origin";

inline constexpr std::string_view kRelationshipsNamespace = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view kContentTypesNamespace = "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr std::u16string_view kRelationshipsContentType = u"application/vnd.openxmlformats-package.relationships+xml";
// What a part whose type nobody knows is declared as.
inline constexpr std::u16string_view kFallbackContentType = u"application/octet-stream";

}  // namespace host::package
