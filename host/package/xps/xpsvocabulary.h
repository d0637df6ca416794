// The names that an XPS package's relationships use: relationship types of both families of the
// format (the original XPS and OpenXPS). Those of the packaging conventions are in
// opc/opcvocabulary.h.
#pragma once

#include <string_view>

#include "host/package/opc/opcvocabulary.h"

namespace host::package {

// The relationship types that differ between the two families.
struct XpsRelationshipTypes {
    std::u16string_view startPart;         // package -> fixed document sequence
    std::u16string_view requiredResource;  // page -> font, image, dictionary, colour profile
    std::u16string_view printTicket;       // sequence, document or page -> its print ticket
    std::u16string_view discardControl;    // package -> discard-control part
    std::u16string_view documentStructure;
    std::u16string_view storyFragments;
    std::u16string_view restrictedFont;
    std::u16string_view signatureDefinitions;
};

inline constexpr XpsRelationshipTypes kXpsRelationshipTypes{
    u"http://schemas.microsoft.com/xps/2005/06/fixedrepresentation",
    u"http://schemas.microsoft.com/xps/2005/06/required-resource",
    u"http://schemas.microsoft.com/xps/2005/06/printticket",
    u"http://schemas.microsoft.com/xps/2005/06/discard-control",
    u"http://schemas.microsoft.com/xps/2005/06/documentstructure",
    u"http://schemas.microsoft.com/xps/2005/06/storyfragments",
    u"http://schemas.microsoft.com/xps/2005/06/restricted-font",
    u"http://schemas.microsoft.com/xps/2005/06/signature-definitions",
};

inline constexpr XpsRelationshipTypes kOpenXpsRelationshipTypes{
    u"http://schemas.openxps.org/oxps/v1.0/fixedrepresentation",
    u"http://schemas.openxps.org/oxps/v1.0/required-resource",
    u"http://schemas.openxps.org/oxps/v1.0/printticket",
    u"http://schemas.openxps.org/oxps/v1.0/discard-control",
    u"http://schemas.openxps.org/oxps/v1.0/documentstructure",
    u"http://schemas.openxps.org/oxps/v1.0/storyfragments",
    u"http://schemas.openxps.org/oxps/v1.0/restricted-font",
    u"http://schemas.openxps.org/oxps/v1.0/signature-definitions",
};

// The prefix of every OpenXPS relationship type: a package whose start part is related by one of
// these is written with the OpenXPS types.
inline constexpr std::u16string_view kOpenXpsTypePrefix = u"http://schemas.openxps.org/";

}  // namespace host::package
