// XPath 1.0 selection over a DOM tree with the namespace bindings that the caller sets
// ("SelectionNamespaces"). Internal to the XML services.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/xml/dom_tree.h"

namespace platform::xml::dom {

class SelectionNamespaces {
public:
    // Adds the declarations of a text such as xmlns:a='uri1' xmlns:b="uri2" (separated by white
    // space) to the bindings in force; a prefix bound again takes the new URI; an empty text
    // removes all bindings. A default declaration (xmlns='...') is accepted and has no effect,
    // as XPath 1.0 has no default namespace. Malformed text is E_INVALIDARG and changes nothing.
    HRESULT Set(const std::string& declarations);
    // The bindings in force, as declarations separated by spaces.
    std::string Text() const;
    const std::vector<std::pair<std::string, std::string>>& Bindings() const { return _bindings; }

private:
    std::vector<std::pair<std::string, std::string>> _bindings;  // prefix, URI
};

// The nodes that the query selects with context as its context node, in document order
// (namespace nodes as the declarations they come from). E_INVALIDARG when the query is not valid
// XPath, uses an unbound prefix or gives no node-set.
HRESULT Select(const NodeRef& context, const std::string& query, const SelectionNamespaces& namespaces,
    std::vector<NodeRef>& nodes);

}  // namespace platform::xml::dom
