// Numbers in the screens' HTML (widths, heights, spans, spacing, font sizes) bounded to what a
// 1024 x 768 screen can show. A number written plainly and inside its bound stays as written;
// any other is written again plainly, so that whichever way the toolkit reads it (decimal, with a
// unit after it, in octal after a 0) it reads the bounded value.
#pragma once

#include "markupelements.h"

#include <optional>
#include <string>
#include <string_view>

// The screen whose size bounds the numbers and the pictures.
constexpr int kMarkupScreenWidth = 1024;
constexpr int kMarkupScreenHeight = 768;

// The value to write for a number attribute of that kind (the original when it stays), or none
// when the value holds no number at all, and the attribute is best dropped.
std::optional<std::string> BoundNumber(std::string_view value, AttributeValue kind);
