// References between parts: resolving the part names that markup and relationships refer to, and
// writing such references back.
#pragma once

#include <string>
#include <string_view>

namespace host::package {

// The part name that `reference` (a Source attribute, a relationship target) names when it is
// written in the part `base`: an absolute reference as it stands, a relative one against the folder
// of `base` ("./" and "../" segments removed, never above the root). A query or fragment is dropped.
// Empty for an empty reference or one with a scheme ("http:..."), which names no part.
std::u16string ResolvePartReference(std::u16string_view base, std::u16string_view reference);

// The reference to the part `target` as `base` writes it: relative when `target` lies in the folder
// of `base` or below it, absolute otherwise.
std::u16string ReferenceFrom(std::u16string_view base, std::u16string_view target);

// The name of the part that holds the relationships of `source`: "/a/_rels/b.fpage.rels" for
// "/a/b.fpage", "/_rels/.rels" for the package itself ("/" or empty).
std::u16string RelationshipsPartName(std::u16string_view source);

// The extension of a part name without its dot ("png" for "/a/b.png"); empty when the last segment
// has none.
std::u16string_view PartNameExtension(std::u16string_view name);

}  // namespace host::package
