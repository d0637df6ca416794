/*
 * Finds and names a ticket's items. CollectItems walks the root's direct children and keeps
 * framework Feature, ParameterInit and Property elements. It resolves each element's name
 * attribute against a NamespaceResolver and rejects names that are missing, unresolvable or
 * repeated. ScopeOfName and BelongsToScope then decide from local names which items a scope keeps.
 */
#include "platform/printticket/ticketitems.h"

#include <libxml/xmlstring.h>

#include <map>
#include <tuple>

#include "platform/printticket/printschemanames.h"

namespace platform::printticket {

namespace {

// Only the four XML white-space characters count; other Unicode space does not.
bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A part must be non-empty and free of colons and white space; other characters are not checked.
bool IsNamePart(std::string_view part)
{
    if (part.empty()) return false;
    for (char c : part)
        if (c == ':' || IsXmlSpace(c)) return false;
    return true;
}

std::string AttributeText(xmlNode* element, const char* name)
{
    xmlChar* value = xmlGetNoNsProp(element, BAD_CAST name);
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

// substr clamps to the text's length, so a text shorter than the prefix compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string_view TrimXmlSpace(std::string_view text)
{
    while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsXmlSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<ItemKind> ItemKindOf(const xmlNode* element)
{
    // Only elements of the framework namespace are items; the same local names in another
    // namespace are skipped.
    if (element == nullptr || element->type != XML_ELEMENT_NODE || element->ns == nullptr ||
        !xmlStrEqual(element->ns->href, BAD_CAST kFrameworkNamespace))
        return std::nullopt;
    if (xmlStrEqual(element->name, BAD_CAST "Feature")) return ItemKind::Feature;
    if (xmlStrEqual(element->name, BAD_CAST "ParameterInit")) return ItemKind::ParameterInit;
    if (xmlStrEqual(element->name, BAD_CAST "Property")) return ItemKind::Property;
    return std::nullopt;
}

const char* ItemKindName(ItemKind kind)
{
    switch (kind) {
    case ItemKind::Feature: return "Feature";
    case ItemKind::ParameterInit: return "ParameterInit";
    case ItemKind::Property: return "Property";
    }
    // Reached only for a value outside the enum's three members.
    return "item";
}

bool ResolveQualifiedName(const NamespaceResolver& namespaces, const xmlNode* context, std::string_view value, ExpandedName& name)
{
    // Traced: " ns0:Foo " trims to prefix "ns0" and local "Foo". "a:b:c" is rejected because the
    // local "b:c" holds a colon, and ":x" is rejected for its empty prefix.
    value = TrimXmlSpace(value);
    const size_t colon = value.find(':');
    std::string_view prefix;
    std::string_view local = value;
    if (colon != std::string_view::npos) {
        prefix = value.substr(0, colon);
        local = value.substr(colon + 1);
        if (!IsNamePart(prefix)) return false;
    }
    if (!IsNamePart(local)) return false;
    const xmlNs* ns = namespaces.Find(context, prefix);
    // An unprefixed name with no default namespace in scope still resolves, to an empty namespace
    // URI; only an undeclared prefix fails.
    if (ns == nullptr && !prefix.empty()) return false;
    name.namespaceUri = ns && ns->href ? reinterpret_cast<const char*>(ns->href) : "";
    name.localName = std::string(local);
    return true;
}

bool CollectItems(xmlDoc* document, std::vector<TicketItem>& items, std::string& problem)
{
    items.clear();
    std::map<std::tuple<ItemKind, std::string, std::string>, xmlNode*> seen;
    const NamespaceResolver namespaces(document);
    xmlNode* root = xmlDocGetRootElement(document);
    for (xmlNode* child = root ? root->children : nullptr; child != nullptr; child = child->next) {
        const std::optional<ItemKind> kind = ItemKindOf(child);
        if (!kind) continue;
        const std::string where = std::string("the ") + ItemKindName(*kind) + " element at line " + std::to_string(xmlGetLineNo(child));
        // This finds an unqualified name attribute; name="" passes here but fails resolution
        // because its local part is empty.
        if (xmlHasNsProp(child, BAD_CAST "name", nullptr) == nullptr) {
            problem = where + " has no name attribute";
            return false;
        }
        const std::string written = AttributeText(child, "name");
        TicketItem item{child, *kind, {}};
        if (!ResolveQualifiedName(namespaces, child, written, item.name)) {
            problem = where + " has the name \"" + written + "\", which is not a qualified name with a declared prefix";
            return false;
        }
        // Items are keyed by kind and expanded name. Features named "a:X" and "b:X" collide when
        // both prefixes bind one URI, while a Feature and a Property of the same name do not.
        const auto [earlier, isNew] =
            seen.try_emplace(std::make_tuple(*kind, item.name.namespaceUri, item.name.localName), child);
        if (!isNew) {
            problem = where + " repeats the name \"" + written + "\" of the " + ItemKindName(*kind) + " at line " +
                      std::to_string(xmlGetLineNo(earlier->second));
            return false;
        }
        items.push_back(std::move(item));
    }
    return true;
}

std::optional<EPrintTicketScope> ScopeOfName(std::string_view localName)
{
    // Matching is case-sensitive on the start of the local name and is checked in this order, so
    // "JobPageX" is job scope and "Pages" is page scope.
    if (StartsWith(localName, "Job")) return kPTJobScope;
    if (StartsWith(localName, "Document")) return kPTDocumentScope;
    if (StartsWith(localName, "Page")) return kPTPageScope;
    return std::nullopt;
}

bool BelongsToScope(const TicketItem& item, EPrintTicketScope scope)
{
    const std::optional<EPrintTicketScope> itemScope = ScopeOfName(item.name.localName);
    // Items are compared by the enum's order: an item is kept when its scope does not compare
    // above the requested one, and an item whose name follows no pattern is kept in every scope.
    return !itemScope || *itemScope <= scope;
}

}  // namespace platform::printticket
