/*
 * Resolves prefixes to namespace declarations at a node of a ticket. The constructor indexes the
 * root's declarations by prefix once. Find then walks from the context node up through its element
 * ancestors below the root, checking their own declarations, before falling back to that index and
 * finally to the built-in xml prefix.
 */
#include "platform/printticket/namespaceresolver.h"

#include <libxml/xmlstring.h>

namespace platform::printticket {

namespace {
// A declaration without a prefix is the default namespace, so it is stored and found under the
// empty string.
std::string_view PrefixOf(const xmlNs* ns) { return ns->prefix ? reinterpret_cast<const char*>(ns->prefix) : ""; }
}  // namespace

NamespaceResolver::NamespaceResolver(xmlDoc* document) : document(document), root(xmlDocGetRootElement(document))
{
    // The first of two declarations of a prefix is the one in force (a parsed document has none
    // twice).
    for (const xmlNs* ns = root ? root->nsDef : nullptr; ns != nullptr; ns = ns->next)
        rootDeclarations.emplace(std::string(PrefixOf(ns)), ns);
}

const xmlNs* NamespaceResolver::Find(const xmlNode* context, std::string_view prefix) const
{
    // The walk stops at the root, whose declarations come from the index, and at any non-element
    // node such as the document itself.
    for (const xmlNode* node = context; node != nullptr && node != root && node->type == XML_ELEMENT_NODE; node = node->parent)
        for (const xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next)
            if (PrefixOf(ns) == prefix) return ns;
    const auto declared = rootDeclarations.find(std::string(prefix));
    if (declared != rootDeclarations.end()) return declared->second;
    // The xml prefix is usually not declared in the tree, so libxml2's search supplies the
    // document's built-in binding.
    if (prefix == "xml") return xmlSearchNs(document, const_cast<xmlNode*>(root), BAD_CAST "xml");
    return nullptr;
}

}  // namespace platform::printticket
