// The items of a print ticket that a merge works on: the Feature, ParameterInit and Property
// elements directly under the root, each known by its kind and its name resolved to a namespace
// URI and a local name.
#pragma once

#include <libxml/tree.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pipeline/printticketscope.h"
#include "platform/printticket/namespaceresolver.h"

namespace platform::printticket {

enum class ItemKind { Feature, ParameterInit, Property };

struct ExpandedName {
    std::string namespaceUri;  // empty: no namespace
    std::string localName;
    bool operator==(const ExpandedName&) const = default;
};

struct TicketItem {
    xmlNode* element;
    ItemKind kind;
    ExpandedName name;
};

// The kind of an element that is a ticket item, or none.
std::optional<ItemKind> ItemKindOf(const xmlNode* element);
const char* ItemKindName(ItemKind kind);

// The text without the XML white space around it.
std::string_view TrimXmlSpace(std::string_view text);

// Splits a qualified name ("prefix:local" or "local", surrounding white space ignored) and
// resolves its prefix among the declarations in scope at the node; an unprefixed name takes the
// default namespace, as schema QName values do. False when the value is not a qualified name or
// its prefix is not declared.
bool ResolveQualifiedName(const NamespaceResolver& namespaces, const xmlNode* context, std::string_view value, ExpandedName& name);

// The top-level items of a ticket in document order. On a problem (an item without a name, a name
// that does not resolve, an item named twice) answers false with a description of it.
bool CollectItems(xmlDoc* document, std::vector<TicketItem>& items, std::string& problem);

// The scope that an item's local name gives it; none for names that follow no scope pattern.
std::optional<EPrintTicketScope> ScopeOfName(std::string_view localName);
// Whether a ticket for the scope holds the item: items of the scope and narrower ones, and items
// whose names give no scope.
bool BelongsToScope(const TicketItem& item, EPrintTicketScope scope);

}  // namespace platform::printticket
