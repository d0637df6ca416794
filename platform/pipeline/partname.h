// Part names: absolute, compared without regard to the case of ASCII letters (the package format
// compares them so), kept in the spelling given.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/com/hresult.h"

namespace platform::pipeline {

// The absolute form of `name`: a name without a leading "/" is taken from the package root.
// Null is E_POINTER, an empty name E_INVALIDARG.
HRESULT AbsolutePartName(const char16_t* name, std::u16string& absolute);
HRESULT AbsolutePartName(std::u16string_view name, std::u16string& absolute);

bool PartNamesEqual(std::u16string_view a, std::u16string_view b);

// The name with ASCII letters folded to lower case: equal for names that PartNamesEqual matches.
std::u16string PartNameKey(std::u16string_view name);

}  // namespace platform::pipeline
