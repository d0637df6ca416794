// The content type a part gets when nobody says otherwise: fixed by its kind for the XML kinds,
// taken from the name's extension for images and fonts.
#pragma once

#include <string>
#include <string_view>

#include "platform/pipeline/partkind.h"

namespace platform::pipeline {

// Empty when neither the kind nor the extension tells.
std::u16string DefaultContentType(PartKind kind, std::u16string_view name);

// Fonts named ".odttf" are stored obfuscated.
bool IsObfuscatedFontName(std::u16string_view name);

}  // namespace platform::pipeline
