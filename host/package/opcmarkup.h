// The package's own XML: the relationships parts and the content-types part, as the writer makes
// them.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pipeline/relationship.h"

namespace host::package {

// A relationships part listing `relationships` in order (UTF-8).
std::string RelationshipsMarkup(const std::vector<platform::pipeline::Relationship>& relationships);

// The content types of a package's parts, gathered one part at a time, written as the defaults
// and overrides of "[Content_Types].xml".
class ContentTypeTable {
public:
    // `name` is an absolute part name; an empty type is declared as the fallback type.
    void Add(std::u16string_view name, std::u16string_view contentType);

    // A Default for each extension, with the type most of its parts have (the first seen on a
    // tie), and an Override for every part that differs from its extension's default or has no
    // extension (UTF-8).
    std::string Markup() const;

private:
    struct Extension {
        std::u16string spelling;                  // as the first part with it spells it
        std::map<std::u16string, std::size_t> counts;  // type -> parts
        std::vector<std::u16string> typeOrder;    // first-seen order, for ties
    };
    struct Entry {
        std::u16string name;
        std::u16string extensionKey;
        std::u16string contentType;
    };
    std::map<std::u16string, Extension> _extensions;  // by extension folded to lower case
    std::vector<std::u16string> _extensionOrder;
    std::vector<Entry> _entries;
};

// `text` escaped for a double-quoted XML attribute value, as UTF-8.
std::string XmlAttributeText(std::u16string_view text);

}  // namespace host::package
