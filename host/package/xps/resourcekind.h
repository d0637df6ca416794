// The kind of part a page's required resource is, told by its content type (by its extension when
// the package gives no type).
#pragma once

#include <string_view>

#include "platform/pipeline/partkind.h"

namespace host::package::reading {

// Image, Font, ColorProfile or ResourceDictionary; Unknown for content of another type.
platform::pipeline::PartKind ResourceKindFor(std::u16string_view contentType, std::u16string_view name);

}  // namespace host::package::reading
