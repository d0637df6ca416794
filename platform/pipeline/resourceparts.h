// The resource kinds of part (image, font, thumbnail, colour profile, resource dictionary, print
// ticket) and the part of no known kind. Each answers IUnknown, IPartBase and its own kind only.
#pragma once

#include "platform/pipeline/partobject.h"

namespace platform::pipeline {

// The content-type operations that images and thumbnails share.
HRESULT GetContentTypeOf(const Part& part, BSTR* contentType);
HRESULT SetContentTypeOf(Part& part, const OLECHAR* contentType);

class ImagePart final : public ContentPart<IPartImage> {
public:
    ImagePart(std::u16string name, ContentOptionsPtr options) : ContentPart(PartKind::Image, std::move(name), std::move(options)) {}

    HRESULT GetImageProperties(BSTR* contentType) override { return GetContentTypeOf(*this, contentType); }
    HRESULT SetImageContent(const OLECHAR* contentType) override { return SetContentTypeOf(*this, contentType); }
};

class ThumbnailPart final : public ContentPart<IPartThumbnail> {
public:
    ThumbnailPart(std::u16string name, ContentOptionsPtr options)
        : ContentPart(PartKind::Thumbnail, std::move(name), std::move(options))
    {
    }

    HRESULT GetThumbnailProperties(BSTR* contentType) override { return GetContentTypeOf(*this, contentType); }
    HRESULT SetThumbnailContent(const OLECHAR* contentType) override { return SetContentTypeOf(*this, contentType); }
};

// A font; a name ending in ".odttf" makes it obfuscated until told otherwise.
class FontPart final : public ContentPart<IPartFont2, IPartFont> {
public:
    FontPart(std::u16string name, ContentOptionsPtr options);

    HRESULT GetFontProperties(BSTR* contentType, EXpsFontOptions* options) override;
    HRESULT SetFontContent(const OLECHAR* contentType) override { return SetContentTypeOf(*this, contentType); }
    // E_INVALIDARG for a value that is not one of the options.
    HRESULT SetFontOptions(EXpsFontOptions options) override;
    // Read from the content each time; an obfuscated font whose name is not a GUID cannot be read
    // (HRESULT_FROM_WIN32(ERROR_BAD_FORMAT)).
    HRESULT GetFontRestriction(EXpsFontRestriction* restriction) override;

    EXpsFontOptions FontOptions() const;

private:
    EXpsFontOptions _fontOptions;
};

class ColorProfilePart final : public ContentPart<IPartColorProfile> {
public:
    ColorProfilePart(std::u16string name, ContentOptionsPtr options)
        : ContentPart(PartKind::ColorProfile, std::move(name), std::move(options))
    {
    }
};

class ResourceDictionaryPart final : public ContentPart<IPartResourceDictionary> {
public:
    ResourceDictionaryPart(std::u16string name, ContentOptionsPtr options)
        : ContentPart(PartKind::ResourceDictionary, std::move(name), std::move(options))
    {
    }
};

class PrintTicketPart final : public ContentPart<IPartPrintTicket> {
public:
    PrintTicketPart(std::u16string name, ContentOptionsPtr options)
        : ContentPart(PartKind::PrintTicket, std::move(name), std::move(options))
    {
    }
};

// Content of a kind the filters do not know, carried through unchanged.
class UnknownPart final : public ContentPart<IPartBase> {
public:
    UnknownPart(std::u16string name, ContentOptionsPtr options)
        : ContentPart(PartKind::Unknown, std::move(name), std::move(options))
    {
    }
};

}  // namespace platform::pipeline
