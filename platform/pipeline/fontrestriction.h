// The embedding permission that an OpenType font declares (the fsType field of its OS/2 table),
// read from the part's bytes, obfuscated or not.
#pragma once

#include <array>
#include <string_view>

#include "platform/pipeline/filterpipeline.h"

namespace platform::pipeline {

using FontObfuscationKey = std::array<BYTE, 16>;

// The key with which a font named "<GUID>.odttf" is obfuscated: the GUID's bytes in the order its
// text gives them, reversed. False when the name's base is not a GUID.
bool FontObfuscationKeyFromName(std::u16string_view partName, FontObfuscationKey& key);

// Reads the permission from `stream` (from its start). `key` is given for an obfuscated font (its
// first 32 bytes are XORed with the key). A font without an OS/2 table declares nothing and is
// installable; bytes that are not an OpenType font are HRESULT_FROM_WIN32(ERROR_BAD_FORMAT).
// Where a font sets several of the exclusive bits, the least restrictive one counts.
HRESULT ReadFontRestriction(IPrintReadStream* stream, const FontObfuscationKey* key, EXpsFontRestriction& restriction);

}  // namespace platform::pipeline
