// Part names as the package writes them: references resolved against the part that makes them,
// names matched to ZIP entries without regard to ASCII case or percent-encoding, and the parts
// that relationships parts belong to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host::package::reading {

std::string FoldAscii(std::string_view text);

// The key under which a part name finds its ZIP entry: percent-escapes decoded, ASCII letters in
// lower case, no leading "/". "/Documents/1/My%20Page.FPage" and "documents/1/my page.fpage"
// have the same key.
std::string LookupKey(std::string_view name);
std::string LookupKey(std::u16string_view name);
// Whether LookupKey(name) is `key`, without making the key.
bool HasLookupKey(std::string_view name, std::string_view key);

// True for a stored name that can be a part name: not empty, no empty, "." or ".." segment, no
// leading "/".
bool IsValidStoredName(std::string_view name);

// The absolute part name that `reference` (a relationship target or a markup Source, relative or
// absolute) names from the part `source` ("/" for the package itself): fragment and query
// dropped, "." and ".." segments resolved, the spelling otherwise as written. Nothing for a
// reference that is no part name (empty, with a scheme, a network path).
std::optional<std::u16string> ResolveReference(std::u16string_view source, std::u16string_view reference);

// The part name of the stored name `stored` (UTF-8): "/" and the name.
std::u16string PartNameOfStored(std::string_view stored);

// The stored name of the part whose relationships `name` holds (empty: the package), or nothing
// when `name` is no relationships part name.
std::optional<std::string> RelationshipsSource(std::string_view name);

}  // namespace host::package::reading
