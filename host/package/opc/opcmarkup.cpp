/*
 * Builds the XML of a relationships part and of a content types part. RelationshipsMarkup writes
 * one element per relationship with escaped attributes. ContentTypeTable counts how often each
 * content type occurs for each extension. The most frequent type becomes that extension's Default,
 * and only parts whose type differs from it get an Override. Add both counts and records a part,
 * so Markup reflects all parts added before it is called.
 */
#include "host/package/opc/opcmarkup.h"

#include "platform/text/xmlescape.h"

#include "host/package/opc/partreference.h"
#include "host/package/opc/opcvocabulary.h"
#include "platform/pipeline/partname.h"
#include "platform/text/wide.h"

namespace host::package {

using platform::pipeline::Relationship;

// The UTF-16 text is converted to UTF-8 before escaping, since the declaration names UTF-8.
std::string XmlAttributeText(std::u16string_view text)
{
    return platform::text::EscapeXmlAttribute(platform::text::ToUtf8(text));
}

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

}  // namespace

std::string RelationshipsMarkup(const std::vector<Relationship>& relationships)
{
    std::string markup(kDeclaration);
    markup.append("<Relationships xmlns=\"").append(kRelationshipsNamespace).append("\">");
    for (const Relationship& relationship : relationships) {
        markup.append("<Relationship Type=\"").append(XmlAttributeText(relationship.type));
        markup.append("\" Target=\"").append(XmlAttributeText(relationship.target));
        markup.append("\" Id=\"").append(XmlAttributeText(relationship.id)).append("\"");
        if (relationship.external) markup.append(" TargetMode=\"External\"");
        markup.append("/>");
    }
    markup.append("</Relationships>");
    return markup;
}

void ContentTypeTable::Count(std::u16string_view name, std::u16string_view contentType)
{
    // An empty content type is counted as kFallbackContentType, the same substitution
    // OverrideMarkup makes, so the two agree.
    std::u16string_view type = contentType.empty() ? kFallbackContentType : contentType;
    std::u16string_view extension = PartNameExtension(name);
    std::u16string key = platform::pipeline::PartNameKey(extension);
    // A name whose extension key is empty adds no Default, so OverrideMarkup always writes an
    // Override for it.
    if (key.empty()) return;
    auto [found, added] = _extensions.try_emplace(key);
    Extension& entry = found->second;
    if (added) {
        // Names whose extensions give the same key share one entry, written in the spelling of the
        // first name counted.
        entry.spelling = std::u16string(extension);
        _extensionOrder.push_back(key);
    }
    // typeOrder keeps each type's first appearance, which DefaultOf uses to break ties.
    if (entry.counts[std::u16string(type)]++ == 0) entry.typeOrder.emplace_back(type);
}

// Picks the type with the highest count, the earliest on a tie, because only a strictly greater
// count replaces the best; with counts of 3 and 3, the type counted first wins.
const std::u16string* ContentTypeTable::DefaultOf(const Extension& extension) const
{
    const std::u16string* best = nullptr;
    std::size_t bestCount = 0;
    for (const std::u16string& type : extension.typeOrder) {
        std::size_t count = extension.counts.at(type);
        if (count > bestCount) {
            best = &type;
            bestCount = count;
        }
    }
    return best;
}

std::string ContentTypeTable::MarkupStart()
{
    std::string markup(kDeclaration);
    return markup.append("<Types xmlns=\"").append(kContentTypesNamespace).append("\">");
}

std::string ContentTypeTable::MarkupEnd() { return "</Types>"; }

std::string ContentTypeTable::DefaultsMarkup() const
{
    std::string markup;
    for (const std::u16string& key : _extensionOrder) {
        const Extension& extension = _extensions.at(key);
        markup.append("<Default Extension=\"").append(XmlAttributeText(extension.spelling));
        // Every key in _extensionOrder has at least one counted type, so DefaultOf does not return
        // null here.
        markup.append("\" ContentType=\"").append(XmlAttributeText(*DefaultOf(extension))).append("\"/>");
    }
    return markup;
}

std::string ContentTypeTable::OverrideMarkup(std::u16string_view name, std::u16string_view contentType) const
{
    std::u16string_view type = contentType.empty() ? kFallbackContentType : contentType;
    auto found = _extensions.find(platform::pipeline::PartNameKey(PartNameExtension(name)));
    // A part whose type equals its extension's Default needs no Override and gets empty markup.
    if (found != _extensions.end() && *DefaultOf(found->second) == type) return {};
    std::string markup("<Override PartName=\"");
    markup.append(XmlAttributeText(name));
    markup.append("\" ContentType=\"").append(XmlAttributeText(type)).append("\"/>");
    return markup;
}

void ContentTypeTable::Add(std::u16string_view name, std::u16string_view contentType)
{
    Count(name, contentType);
    _entries.push_back(Entry{std::u16string(name), std::u16string(contentType)});
}

std::string ContentTypeTable::Markup() const
{
    std::string markup = MarkupStart() + DefaultsMarkup();
    // Overrides follow the order of Add, after all the Defaults.
    for (const Entry& entry : _entries) markup.append(OverrideMarkup(entry.name, entry.contentType));
    return markup + MarkupEnd();
}

}  // namespace host::package
