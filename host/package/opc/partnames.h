// Part names as the package writes them: the names a part may have, names matched to ZIP entries
// without regard to ASCII case or percent-encoding, and the parts that relationships parts belong
// to. References to parts are resolved in partreference.h.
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

// True for a stored name that can be a part name: not empty, no leading "/", no empty, "." or
// ".." segment, and nothing that another reader may take for other segments, as the packaging
// conventions require: no backslash (a folder separator to some ZIP tools), no percent-escape of
// a slash or backslash, nor of a character that needs none (a letter, a digit, "-", ".", "_" or
// "~"), since "%2E%2E" would be "..", "%5Frels" "_rels" and "1.fpage%2Erels" a relationships part.
bool IsValidStoredName(std::string_view name);
// The same for an absolute part name ("/" and a stored name).
bool IsValidPartName(std::u16string_view name);

// The part name of the stored name `stored` (UTF-8): "/" and the name.
std::u16string PartNameOfStored(std::string_view stored);

// The stored name of the part whose relationships `name` holds (empty: the package), or nothing
// when `name` is no relationships part name.
std::optional<std::string> RelationshipsSource(std::string_view name);

}  // namespace host::package::reading
