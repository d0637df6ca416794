// Tiles are new parts at the package root, while the page they show may sit in a folder of its
// own: relative references in the page's markup are made absolute part names so that they still
// name the same parts from the tile.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Whether the attribute (by its name, qualified or as a property element's "Type.Name") is one
// whose value may hold part references: image and font sources, dictionary sources, navigation
// targets and colours (a context colour names its profile). The values of all others stay as they
// are.
bool MayReferencePart(std::u16string_view attribute);
// The same for a UTF-8 name: the names looked for are ASCII.
bool MayReferencePart(std::string_view attribute);

// The attribute's value with its relative part references resolved against the folder of
// sourcePage (an absolute part name such as "/Documents/1/Pages/1.fpage"). Attributes that hold
// no references, absolute names, fragments, markup extensions other than colour-converted
// bitmaps, and references with a scheme are left as they are. Nothing when a reference climbs
// above the package root: it names no part of the package.
std::optional<std::u16string> RebasePageReference(std::u16string_view attribute, std::u16string_view value,
                                                  std::u16string_view sourcePage);
