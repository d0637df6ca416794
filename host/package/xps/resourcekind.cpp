/*
 * Tells a required resource's part kind from the media type of its content type, matched against
 * image and font prefixes and a fixed set of font, colour-profile and resource-dictionary types.
 * Only an empty or blank type falls back to the part name's extension.
 */
#include "host/package/xps/resourcekind.h"

#include <string>

#include "platform/pipeline/partname.h"

namespace host::package::reading {

namespace {

using platform::pipeline::PartKind;

// Every comparison below is made on this key; the literals it is compared with are written in
// lower case.
std::u16string Folded(std::u16string_view text) { return platform::pipeline::PartNameKey(text); }

// The media type without parameters (";charset=...") or spaces, in lower case.
std::u16string MediaType(std::u16string_view contentType)
{
    // Without a ';' find gives npos, and substr then keeps the whole view; e.g. u" Image/PNG ;
    // q=1" is u" Image/PNG " before the trim.
    std::u16string_view type = contentType.substr(0, contentType.find(u';'));
    while (!type.empty() && type.back() == u' ') type.remove_suffix(1);
    while (!type.empty() && type.front() == u' ') type.remove_prefix(1);
    return Folded(type);
}

PartKind KindByExtension(std::u16string_view name)
{
    std::size_t slash = name.rfind(u'/');
    std::size_t dot = name.rfind(u'.');
    // A dot before the last slash belongs to a folder, so "/a.b/c" has no extension; "/a/c." gives
    // an empty extension, which matches nothing.
    if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash)) return PartKind::Unknown;
    const std::u16string extension = Folded(name.substr(dot + 1));
    for (std::u16string_view image : {u"png", u"jpg", u"jpeg", u"tif", u"tiff", u"wdp", u"jxr", u"hdp"}) {
        if (extension == image) return PartKind::Image;
    }
    for (std::u16string_view font : {u"odttf", u"ttf", u"otf", u"ttc"}) {
        if (extension == font) return PartKind::Font;
    }
    if (extension == u"icc" || extension == u"icm") return PartKind::ColorProfile;
    if (extension == u"dict") return PartKind::ResourceDictionary;
    return PartKind::Unknown;
}

}  // namespace

PartKind ResourceKindFor(std::u16string_view contentType, std::u16string_view name)
{
    const std::u16string type = MediaType(contentType);
    // Only a missing or blank type uses the extension; a type that is given but not listed stays
    // Unknown, even for a name such as "x.png".
    if (type.empty()) return KindByExtension(name);
    if (type.starts_with(u"image/")) return PartKind::Image;
    if (type.starts_with(u"font/")) return PartKind::Font;
    static constexpr std::u16string_view kFontTypes[] = {
        u"application/vnd.ms-package.obfuscated-opentype",
        u"application/vnd.ms-opentype",
        u"application/x-font-ttf",
        u"application/x-font-truetype",
        u"application/x-font-otf",
        u"application/x-font-opentype",
        u"application/font-sfnt",
    };
    for (std::u16string_view font : kFontTypes) {
        if (type == font) return PartKind::Font;
    }
    if (type == u"application/vnd.ms-color.iccprofile") return PartKind::ColorProfile;
    if (type == u"application/vnd.ms-package.xps-resourcedictionary+xml") return PartKind::ResourceDictionary;
    return PartKind::Unknown;
}

}  // namespace host::package::reading
