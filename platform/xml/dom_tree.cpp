/*
 * Answers DOM questions over libxml2 nodes (type, names, namespace, text, children) and carries
 * out the tree edits the node objects ask for. A NodeRef names a tree, a node and, for a namespace
 * declaration, the namespace record that then supplies name, prefix and value. Edits never free a
 * node: anything unlinked is recorded with the Tree through KeepDetached. The Tree's destructor
 * frees what is still detached, then the document, then its namespace records.
 */
#include "platform/xml/dom_tree.h"

#include <algorithm>
#include <unordered_set>

#include "platform/xml/dom_namespaces.h"

namespace platform::xml::dom {

namespace {

// Turns a possibly null libxml2 string into a std::string, with null giving the empty string.
std::string Chars(const xmlChar* text)
{
    return text ? reinterpret_cast<const char*>(text) : "";
}

bool IsCharacterData(xmlNodePtr node)
{
    return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE || node->type == XML_COMMENT_NODE ||
        node->type == XML_PI_NODE;
}

// Entity references and DTDs have libxml2 children but count as childless here; an attribute's
// children are its text nodes.
bool HasDomChildren(xmlNodePtr node)
{
    return node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE || node->type == XML_ATTRIBUTE_NODE ||
        node->type == XML_DOCUMENT_FRAG_NODE;
}

// Splices pointers by hand and never merges adjacent text nodes, so the child stays the very node
// wrappers refer to. The child must be unlinked, and before, if given, must be a child of parent.
// Example: with children A and B and before = B, the result is A, child, B.
void LinkChild(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before)
{
    child->parent = parent;
    if (before == nullptr) {
        child->prev = parent->last;
        child->next = nullptr;
        if (parent->last)
            parent->last->next = child;
        else
            parent->children = child;
        parent->last = child;
    } else {
        child->next = before;
        child->prev = before->prev;
        if (before->prev)
            before->prev->next = child;
        else
            parent->children = child;
        before->prev = child;
    }
}

}  // namespace

Tree::Tree(xmlDocPtr document) : _document(document) { }

Tree::~Tree()
{
    // Only the roots of detached subtrees are freed here; anything linked again, or inside a
    // detached subtree, goes with its root or the document. All are looked at before any is freed.
    std::unordered_set<xmlNodePtr> seen;
    std::vector<xmlNodePtr> roots;
    for (xmlNodePtr node : _detached) {
        // The set drops a node recorded twice, and a null parent marks a root. Example: if B is
        // detached and then inserted into a detached A, B has A as its parent and is freed with A,
        // not on its own.
        if (seen.insert(node).second && node->parent == nullptr) roots.push_back(node);
    }
    for (xmlNodePtr node : roots)
        xmlFreeNode(node);  // attributes included
    xmlFreeDoc(_document);
    for (xmlNsPtr ns : _namespaces)
        xmlFreeNs(ns);
}

// Declarations report as attributes. Any libxml2 kind not listed, such as a DTD element
// declaration, gives NODE_INVALID.
DOMNodeType NodeTypeOf(const NodeRef& ref)
{
    if (ref.IsDeclaration()) return NODE_ATTRIBUTE;
    switch (ref.node->type) {
    case XML_ELEMENT_NODE: return NODE_ELEMENT;
    case XML_ATTRIBUTE_NODE: return NODE_ATTRIBUTE;
    case XML_TEXT_NODE: return NODE_TEXT;
    case XML_CDATA_SECTION_NODE: return NODE_CDATA_SECTION;
    case XML_ENTITY_REF_NODE: return NODE_ENTITY_REFERENCE;
    case XML_ENTITY_NODE:
    case XML_ENTITY_DECL: return NODE_ENTITY;
    case XML_PI_NODE: return NODE_PROCESSING_INSTRUCTION;
    case XML_COMMENT_NODE: return NODE_COMMENT;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return NODE_DOCUMENT;
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DTD_NODE: return NODE_DOCUMENT_TYPE;
    case XML_DOCUMENT_FRAG_NODE: return NODE_DOCUMENT_FRAGMENT;
    case XML_NOTATION_NODE: return NODE_NOTATION;
    default: return NODE_INVALID;
    }
}

std::string NodeName(const NodeRef& ref)
{
    // A declaration reads "xmlns:p", or "xmlns" for a default one; other kinds, such as a
    // processing instruction, fall back to libxml2's name.
    if (ref.IsDeclaration()) return ref.ns->prefix ? "xmlns:" + Chars(ref.ns->prefix) : "xmlns";
    xmlNodePtr node = ref.node;
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
        return node->ns && node->ns->prefix ? Chars(node->ns->prefix) + ":" + Chars(node->name) : Chars(node->name);
    case XML_TEXT_NODE: return "#text";
    case XML_CDATA_SECTION_NODE: return "#cdata-section";
    case XML_COMMENT_NODE: return "#comment";
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return "#document";
    case XML_DOCUMENT_FRAG_NODE: return "#document-fragment";
    default: return Chars(node->name);
    }
}

std::string LocalName(const NodeRef& ref)
{
    // For a declaration, the local name is the declared prefix, or "xmlns" for a default one.
    // Example: "a:b" made with no namespace gives "b".
    if (ref.IsDeclaration()) return ref.ns->prefix ? Chars(ref.ns->prefix) : "xmlns";
    const xmlNodePtr node = ref.node;
    if (node->type != XML_ELEMENT_NODE && node->type != XML_ATTRIBUTE_NODE) {
        return node->type == XML_PI_NODE || node->type == XML_ENTITY_REF_NODE ? Chars(node->name) : "";
    }
    std::string name = Chars(node->name);
    // A name made without a namespace may still be written with a prefix.
    const size_t colon = node->ns ? std::string::npos : name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::string Prefix(const NodeRef& ref)
{
    if (ref.IsDeclaration()) return ref.ns->prefix ? "xmlns" : "";
    const xmlNodePtr node = ref.node;
    if (node->type != XML_ELEMENT_NODE && node->type != XML_ATTRIBUTE_NODE) return "";
    if (node->ns) return Chars(node->ns->prefix);
    const std::string name = Chars(node->name);
    const size_t colon = name.find(':');
    // An unbound "a:b" yields "a", though NamespaceUri then gives the empty string.
    return colon == std::string::npos ? "" : name.substr(0, colon);
}

std::string NamespaceUri(const NodeRef& ref)
{
    if (ref.IsDeclaration()) return "http://www.w3.org/2000/xmlns/";
    const xmlNodePtr node = ref.node;
    if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) && node->ns) return Chars(node->ns->href);
    return "";
}

bool HasValue(const NodeRef& ref)
{
    return ref.IsDeclaration() || ref.node->type == XML_ATTRIBUTE_NODE || IsCharacterData(ref.node);
}

std::string TextOf(const NodeRef& ref)
{
    if (ref.IsDeclaration()) return Chars(ref.ns->href);
    if (ref.node->type == XML_DTD_NODE || ref.node->type == XML_DOCUMENT_TYPE_NODE) return "";
    // The result is an allocated copy, freed once read; for an element it joins the text of all
    // descendants.
    xmlChar* content = xmlNodeGetContent(ref.node);
    std::string text = Chars(content);
    xmlFree(content);
    return text;
}

xmlNodePtr FirstChild(xmlNodePtr node)
{
    return HasDomChildren(node) ? node->children : nullptr;
}

xmlNodePtr LastChild(xmlNodePtr node)
{
    return HasDomChildren(node) ? node->last : nullptr;
}

HRESULT SetText(Tree& tree, const NodeRef& ref, const std::string& text)
{
    if (ref.IsDeclaration()) return ChangeNamespaceUri(ref.node, ref.ns, text);
    xmlNodePtr node = ref.node;
    if (IsCharacterData(node)) {
        xmlNodeSetContent(node, reinterpret_cast<const xmlChar*>(text.c_str()));
        return S_OK;
    }
    if (node->type != XML_ELEMENT_NODE && node->type != XML_ATTRIBUTE_NODE) return E_FAIL;
    // The text node is made before anything is removed, so an allocation failure leaves the node
    // unchanged; empty text leaves no children at all.
    xmlNodePtr replacement = nullptr;
    if (!text.empty()) {
        replacement = xmlNewDocText(tree.Document(), reinterpret_cast<const xmlChar*>(text.c_str()));
        if (replacement == nullptr) return E_OUTOFMEMORY;
    }
    // Each DetachNode unlinks the first child, so node->children moves on until none is left.
    while (xmlNodePtr child = node->children)
        DetachNode(tree, child);
    if (replacement) LinkChild(node, replacement, nullptr);
    return S_OK;
}

HRESULT InsertChild(const NodeRef& parent, const NodeRef& child, xmlNodePtr before, xmlNodePtr replacing)
{
    if (child.tree != parent.tree || child.IsDeclaration() || parent.IsDeclaration()) return E_INVALIDARG;
    xmlNodePtr parentNode = parent.node;
    xmlNodePtr node = child.node;
    const bool toDocument = parentNode->type == XML_DOCUMENT_NODE;
    if (parentNode->type != XML_ELEMENT_NODE && !toDocument) return E_FAIL;
    // Elements, processing instructions and comments may go under an element or the document;
    // text, CDATA and entity references only under an element; any other kind is rejected.
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE: break;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
        if (toDocument) return E_FAIL;  // no text outside the document element
        break;
    default: return E_INVALIDARG;
    }
    if (before && before->parent != parentNode) return E_INVALIDARG;
    // A node cannot go into itself or one of its descendants.
    for (xmlNodePtr ancestor = parentNode; ancestor; ancestor = ancestor->parent) {
        // Example: moving A under its grandchild C finds A on C's ancestor chain.
        if (ancestor == node) return E_INVALIDARG;
    }
    if (toDocument && node->type == XML_ELEMENT_NODE) {
        for (xmlNodePtr sibling = parentNode->children; sibling; sibling = sibling->next) {
            // The node itself and the node being replaced are exempt, so moving or replacing the
            // root element passes.
            if (sibling->type == XML_ELEMENT_NODE && sibling != node && sibling != replacing) return E_FAIL;
        }
    }
    // Inserting a node before itself leaves it where it is.
    if (node == before) return S_OK;
    if (node->parent) xmlUnlinkNode(node);  // still kept: it goes straight back into the tree
    LinkChild(parentNode, node, before);
    // The namespaces the moved nodes use must be declared where they now are.
    if (node->type == XML_ELEMENT_NODE) xmlReconciliateNs(parent.tree->Document(), node);
    return S_OK;
}

// The node stays allocated until the tree is destroyed; recording it more than once is allowed,
// since the destructor skips duplicates.
void DetachNode(Tree& tree, xmlNodePtr node)
{
    xmlUnlinkNode(node);
    tree.KeepDetached(node);
}

std::vector<xmlNodePtr> ElementsByTagName(xmlNodePtr root, const std::string& name)
{
    std::vector<xmlNodePtr> found;
    const bool any = name == "*";
    ForEachElement(root, [&](xmlNodePtr element) {
        // Matches the qualified name, so "p:item" finds only elements written with prefix p.
        if (element != root && (any || NodeName({nullptr, element, nullptr}) == name)) found.push_back(element);
    });
    return found;
}

}  // namespace platform::xml::dom
