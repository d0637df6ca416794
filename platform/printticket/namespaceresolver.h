// Finding the namespace that a prefix has at a node of a ticket. A ticket declares its
// namespaces on the root, where there may be very many of them; the root's declarations are
// indexed so that resolving every name of a ticket stays proportional to its size.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>
#include <unordered_map>

namespace platform::printticket {

class NamespaceResolver {
public:
    explicit NamespaceResolver(xmlDoc* document);

    // The declaration in scope at the node for the prefix (empty: the default namespace); null
    // when there is none. The node must belong to the document's tree.
    const xmlNs* Find(const xmlNode* context, std::string_view prefix) const;

private:
    xmlDoc* document;
    const xmlNode* root;
    std::unordered_map<std::string, const xmlNs*> rootDeclarations;
};

}  // namespace platform::printticket
