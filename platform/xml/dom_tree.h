// The libxml2 tree behind a DOM document, and the operations on it that the DOM objects share.
// Internal to the XML services.
//
// Node objects point straight at libxml2 nodes, so a node must not be freed while an object may
// still point at it. Nodes therefore leave the tree only by being unlinked and kept by the Tree;
// they are freed with it, when the last document, node, list or collection object of that tree
// is gone. Nothing here calls a libxml2 function that frees or merges nodes.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/xml/msxml.h"

namespace platform::xml::dom {

class Tree {
public:
    explicit Tree(xmlDocPtr document);
    ~Tree();
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    xmlDocPtr Document() const { return _document; }
    xmlNodePtr DocumentNode() const { return reinterpret_cast<xmlNodePtr>(_document); }
    // A node that was just unlinked or created outside the tree: kept until the tree goes.
    void KeepDetached(xmlNodePtr node) { _detached.push_back(node); }
    void KeepDetachedNamespace(xmlNsPtr ns) { _namespaces.push_back(ns); }

private:
    xmlDocPtr _document;
    std::vector<xmlNodePtr> _detached;
    std::vector<xmlNsPtr> _namespaces;
};
using TreePtr = std::shared_ptr<Tree>;

// A node of a tree: a libxml2 node, or a namespace declaration (ns set; node is the element
// that declares it), which the DOM shows as an attribute.
struct NodeRef {
    TreePtr tree;
    xmlNodePtr node = nullptr;
    xmlNsPtr ns = nullptr;

    bool IsDeclaration() const { return ns != nullptr; }
    bool operator==(const NodeRef& other) const { return tree == other.tree && node == other.node && ns == other.ns; }
};

DOMNodeType NodeTypeOf(const NodeRef& ref);
// "p:name" as written, "#text" and the like for nodes without a name.
std::string NodeName(const NodeRef& ref);
std::string LocalName(const NodeRef& ref);
std::string Prefix(const NodeRef& ref);
std::string NamespaceUri(const NodeRef& ref);
bool HasValue(const NodeRef& ref);  // attributes, text, CDATA, comments, processing instructions
// The text of the node and its descendants.
std::string TextOf(const NodeRef& ref);

// The children that the DOM shows (none for entity references and DTDs, whose libxml2 children
// are declarations).
xmlNodePtr FirstChild(xmlNodePtr node);
xmlNodePtr LastChild(xmlNodePtr node);

// Replaces the content: an element's or attribute's children by one text node (none for empty
// text), a namespace declaration's URI, the text of character data and processing instructions.
HRESULT SetText(Tree& tree, const NodeRef& ref, const std::string& text);

// Moves child (of the same tree, linked or detached) to parent, before `before` (a child of
// parent) or at the end. replacing: a child that leaves the parent in the same operation, so the
// one-element rule of the document allows the new child.
HRESULT InsertChild(const NodeRef& parent, const NodeRef& child, xmlNodePtr before, xmlNodePtr replacing = nullptr);
// Takes a child out of its parent (kept by the tree).
void DetachNode(Tree& tree, xmlNodePtr node);

// Calls visit for root (when it is an element) and each element below it, in document order.
template <typename Visit>
void ForEachElement(xmlNodePtr root, Visit visit)
{
    xmlNodePtr node = root;
    while (node) {
        if (node->type == XML_ELEMENT_NODE) visit(node);
        const bool descend = node->children && (node->type == XML_ELEMENT_NODE || node == root);
        if (descend) {
            node = node->children;
            continue;
        }
        while (node && node != root && node->next == nullptr)
            node = node->parent;
        if (node == nullptr || node == root) break;
        node = node->next;
    }
}

// Element descendants in document order whose qualified name is name ("*" for any).
std::vector<xmlNodePtr> ElementsByTagName(xmlNodePtr root, const std::string& name);

}  // namespace platform::xml::dom
