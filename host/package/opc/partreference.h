// References between parts: resolving the part names that markup and relationships refer to, and
// writing such references back.
#pragma once

#include <string>
#include <string_view>

namespace host::package {

// What `reference` (a Source attribute, a relationship target) names when it is written in the
// part `base` ("/" for the package itself), read by the rules for relative references: the
// package's reader and writer both resolve through here, so that both find the same part.
struct ResolvedReference {
    // The absolute name: an absolute reference as it stands, a relative one against the folder
    // of `base`, "." and ".." segments removed (never above the root), a query or fragment
    // dropped; a trailing "." or ".." names a folder ("/a/"). Empty for a reference that is no
    // path in the package: empty, a fragment alone, with a scheme ("http:...") or a network
    // path ("//host/...").
    std::u16string name;
    // Whether `name` can name a part (IsValidPartName): a reference with an encoded slash, an
    // empty segment or a folder's name names none.
    bool validName = false;
};
ResolvedReference ResolveReference(std::u16string_view base, std::u16string_view reference);

// The part name that `reference` names from `base`; empty when it names none.
std::u16string ResolvePartReference(std::u16string_view base, std::u16string_view reference);

// The reference to the part `target` as `base` writes it, which ResolvePartReference reads back as
// `target`: relative when `target` lies in the folder of `base` or below it, absolute otherwise.
std::u16string ReferenceFrom(std::u16string_view base, std::u16string_view target);

// The name of the part that holds the relationships of `source`: "/a/_rels/b.fpage.rels" for
// "/a/b.fpage", "/_rels/.rels" for the package itself ("/" or empty).
std::u16string RelationshipsPartName(std::u16string_view source);

// The extension of a part name without its dot ("png" for "/a/b.png"); empty when the last segment
// has none.
std::u16string_view PartNameExtension(std::u16string_view name);

}  // namespace host::package
