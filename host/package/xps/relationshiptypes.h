// The relationship types that give a package its structure as a print job. The XPS and the
// OpenXPS namespaces name the same relationships; both are read.
#pragma once

#include <string_view>

namespace host::package::reading {

// Package → fixed document sequence.
bool IsFixedRepresentationType(std::u16string_view type);
// Page → image, font, colour profile, remote resource dictionary.
bool IsRequiredResourceType(std::u16string_view type);
// Sequence, document or page → its print ticket.
bool IsPrintTicketType(std::u16string_view type);
// Package → discard-control part.
bool IsDiscardControlType(std::u16string_view type);
// Package or page → thumbnail image.
bool IsThumbnailType(std::u16string_view type);

}  // namespace host::package::reading
