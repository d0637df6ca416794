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

// A reference found in the markup of the part `base` (an absolute part name) as the part name it
// means: an absolute reference stands as it is, any other is taken from the folder of `base`; "."
// and ".." segments are resolved in both. False, with `resolved` untouched, when `base` has no
// folder or ".." would climb above the package root.
bool CombinePartReference(std::u16string_view base, std::u16string_view reference, std::u16string& resolved);

}  // namespace platform::pipeline
