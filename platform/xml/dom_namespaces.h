// Namespace declarations in a DOM tree: declaring, changing and removing them as attributes, and
// the list of declared URIs. Internal to the XML services.
#pragma once

#include <string>
#include <vector>

#include "platform/xml/dom_tree.h"

namespace platform::xml::dom {

// Declares prefix (empty: the default namespace) as uri on the element: a real declaration, so
// that XPath, the markup and the namespace list see it. Refused with E_FAIL when it would move
// nodes that use the prefix into another namespace; "xml" and "xmlns" are E_INVALIDARG.
HRESULT DeclareNamespace(xmlNodePtr element, const std::string& prefix, const std::string& uri);
// A declaration's URI changed; refused with E_FAIL while nodes use the declaration.
HRESULT ChangeNamespaceUri(xmlNodePtr element, xmlNsPtr ns, const std::string& uri);
// Takes a declaration off its element (kept by the tree); E_FAIL while nodes use it.
HRESULT RemoveNamespaceDeclaration(Tree& tree, xmlNodePtr element, xmlNsPtr ns);

// The URIs declared on the document element and its descendants, in document order, each once.
std::vector<std::string> DeclaredNamespaceUris(xmlDocPtr document);

}  // namespace platform::xml::dom
