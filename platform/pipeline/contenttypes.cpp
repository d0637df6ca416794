/*
 * Chooses a part's default content type. The XML part kinds map to fixed types, while images and
 * fonts are chosen by the extension of the part name, taken after the last dot of the last
 * segment.
 */
#include "platform/pipeline/contenttypes.h"

#include "platform/pipeline/partname.h"

namespace platform::pipeline {

namespace {

std::u16string ExtensionKey(std::u16string_view name)
{
    std::size_t slash = name.rfind(u'/');
    std::size_t dot = name.rfind(u'.');
    // A dot in an earlier segment does not count, so "/a.b/c" has no extension and gives an empty
    // key.
    if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash)) return {};
    // The text after the last dot goes through PartNameKey, the same key used for the literals
    // compared below.
    return PartNameKey(name.substr(dot + 1));
}

}  // namespace

bool IsObfuscatedFontName(std::u16string_view name) { return ExtensionKey(name) == u"odttf"; }

std::u16string DefaultContentType(PartKind kind, std::u16string_view name)
{
    switch (kind) {
    case PartKind::FixedDocumentSequence: return u"application/vnd.ms-package.xps-fixeddocumentsequence+xml";
    case PartKind::FixedDocument: return u"application/vnd.ms-package.xps-fixeddocument+xml";
    case PartKind::FixedPage: return u"application/vnd.ms-package.xps-fixedpage+xml";
    case PartKind::ResourceDictionary: return u"application/vnd.ms-package.xps-resourcedictionary+xml";
    case PartKind::PrintTicket: return u"application/vnd.ms-printing.printticket+xml";
    case PartKind::ColorProfile: return u"application/vnd.ms-color.iccprofile";
    case PartKind::Font:
        return IsObfuscatedFontName(name) ? u"application/vnd.ms-package.obfuscated-opentype" : u"application/vnd.ms-opentype";
    case PartKind::Image:
    case PartKind::Thumbnail: {
        std::u16string extension = ExtensionKey(name);
        if (extension == u"png") return u"image/png";
        if (extension == u"jpg" || extension == u"jpeg") return u"image/jpeg";
        if (extension == u"tif" || extension == u"tiff") return u"image/tiff";
        if (extension == u"wdp" || extension == u"jxr" || extension == u"hdp") return u"image/vnd.ms-photo";
        // An image or thumbnail with no extension, or an unknown one, gets no type.
        return {};
    }
    case PartKind::XpsDocument:
    case PartKind::Unknown: return {};
    }
    // Covers values outside the listed kinds.
    return {};
}

}  // namespace platform::pipeline
