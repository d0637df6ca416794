/*
 * Maps part kinds to display names and to the interface ids they answer, and maps an interface id
 * back to a kind that stages may create. Every mapping is a switch or a fixed table, and nothing
 * is kept between calls.
 */
#include "platform/pipeline/partkind.h"

namespace platform::pipeline {

const char* PartKindName(PartKind kind)
{
    switch (kind) {
    case PartKind::XpsDocument: return "XpsDocument";
    case PartKind::FixedDocumentSequence: return "FixedDocumentSequence";
    case PartKind::FixedDocument: return "FixedDocument";
    case PartKind::FixedPage: return "FixedPage";
    case PartKind::Image: return "Image";
    case PartKind::Font: return "Font";
    case PartKind::Thumbnail: return "Thumbnail";
    case PartKind::ColorProfile: return "ColorProfile";
    case PartKind::ResourceDictionary: return "ResourceDictionary";
    case PartKind::PrintTicket: return "PrintTicket";
    case PartKind::Unknown: return "Unknown";
    }
    // Reached only for a value outside the named enumerators, since the switch covers all of them.
    return "?";
}

const IID& PartKindInterface(PartKind kind)
{
    switch (kind) {
    case PartKind::XpsDocument: return IID_IXpsDocument;
    case PartKind::FixedDocumentSequence: return IID_IFixedDocumentSequence;
    case PartKind::FixedDocument: return IID_IFixedDocument;
    case PartKind::FixedPage: return IID_IFixedPage;
    case PartKind::Image: return IID_IPartImage;
    case PartKind::Font: return IID_IPartFont;
    case PartKind::Thumbnail: return IID_IPartThumbnail;
    case PartKind::ColorProfile: return IID_IPartColorProfile;
    case PartKind::ResourceDictionary: return IID_IPartResourceDictionary;
    case PartKind::PrintTicket: return IID_IPartPrintTicket;
    case PartKind::Unknown: return IID_IPartBase;
    }
    // A value outside the enumeration falls back to the same interface as the Unknown kind.
    return IID_IPartBase;
}

bool NewPartKindFromInterface(REFIID riid, PartKind& kind)
{
    // Only the page, print ticket and resource kinds appear here. The document, sequence and fixed
    // document ids are absent, so asking for any of them gives false. Two font ids both map to
    // Font, so this table is not a one-to-one inverse of PartKindInterface.
    static const struct {
        const IID& id;
        PartKind kind;
    } kCreatable[] = {
        {IID_IFixedPage, PartKind::FixedPage},
        {IID_IPartPrintTicket, PartKind::PrintTicket},
        {IID_IPartImage, PartKind::Image},
        {IID_IPartFont, PartKind::Font},
        {IID_IPartFont2, PartKind::Font},
        {IID_IPartThumbnail, PartKind::Thumbnail},
        {IID_IPartColorProfile, PartKind::ColorProfile},
        {IID_IPartResourceDictionary, PartKind::ResourceDictionary},
    };
    // A linear scan over eight entries; `kind` is written only on a match.
    for (const auto& entry : kCreatable) {
        if (entry.id == riid) {
            kind = entry.kind;
            return true;
        }
    }
    return false;
}

bool IsContentPartKind(PartKind kind)
{
    return kind != PartKind::XpsDocument && kind != PartKind::FixedDocumentSequence && kind != PartKind::FixedDocument;
}

}  // namespace platform::pipeline
