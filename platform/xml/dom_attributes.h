// The attributes of an element as the DOM shows them: its namespace declarations first, then its
// other attributes, each group in document order. Internal to the XML services.
#pragma once

#include <string>

#include "platform/xml/dom_tree.h"

namespace platform::xml::dom {

size_t AttributeCount(xmlNodePtr element);
bool AttributeAt(const TreePtr& tree, xmlNodePtr element, size_t index, NodeRef& attribute);
// By qualified name as written ("xmlns:p", "p:name", "name").
bool FindAttribute(const TreePtr& tree, xmlNodePtr element, const std::string& qualifiedName, NodeRef& attribute);
// By local name and namespace URI (empty: no namespace).
bool FindQualifiedAttribute(
    const TreePtr& tree, xmlNodePtr element, const std::string& localName, const std::string& uri, NodeRef& attribute);

// Sets an attribute by qualified name; "xmlns" and "xmlns:p" declare namespaces.
HRESULT SetAttribute(Tree& tree, xmlNodePtr element, const std::string& qualifiedName, const std::string& value);
// Takes an attribute or declaration off its element.
HRESULT RemoveAttribute(Tree& tree, const NodeRef& attribute);
// Puts a detached attribute node of the same tree on the element, in place of one with the same
// qualified name, which is then detached and given back in replaced (node null when none).
HRESULT AttachAttribute(const NodeRef& element, const NodeRef& attribute, NodeRef& replaced);

}  // namespace platform::xml::dom
