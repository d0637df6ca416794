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
// and overrides of "[Content_Types].xml". A writer with many parts counts them as they come and
// asks for each part's override at the end, naming the parts itself; Add and Markup keep the
// parts for a small package.
class ContentTypeTable {
public:
    // `name` is an absolute part name; an empty type is declared as the fallback type.
    void Count(std::u16string_view name, std::u16string_view contentType);
    // A Default for each extension counted, with the type most of its parts have (the first seen
    // on a tie) (UTF-8).
    std::string DefaultsMarkup() const;
    // The Override a part needs: none (empty) when its extension's default covers it, else one
    // (UTF-8). Parts without an extension always need one.
    std::string OverrideMarkup(std::u16string_view name, std::u16string_view contentType) const;
    // What comes before the defaults and after the overrides.
    static std::string MarkupStart();
    static std::string MarkupEnd();

    // Counts the part and keeps it for Markup.
    void Add(std::u16string_view name, std::u16string_view contentType);
    // The whole part for the parts added: defaults, then their overrides (UTF-8).
    std::string Markup() const;

private:
    struct Extension {
        std::u16string spelling;                       // as the first part with it spells it
        std::map<std::u16string, std::size_t> counts;  // type -> parts
        std::vector<std::u16string> typeOrder;         // first-seen order, for ties
    };
    struct Entry {
        std::u16string name;
        std::u16string contentType;
    };
    const std::u16string* DefaultOf(const Extension& extension) const;

    std::map<std::u16string, Extension> _extensions;  // by extension folded to lower case
    std::vector<std::u16string> _extensionOrder;
    std::vector<Entry> _entries;
};

// `text` escaped for a double-quoted XML attribute value, as UTF-8.
std::string XmlAttributeText(std::u16string_view text);

}  // namespace host::package
