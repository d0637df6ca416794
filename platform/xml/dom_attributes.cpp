/*
 * Shows an element's attributes as a single index range. Namespace declarations from nsDef come
 * first, then the properties list. AttributeAt walks both lists to a given index, and both Find
 * functions try each index in turn through it, so every lookup starts again from the first
 * declaration. SetAttribute sends "xmlns" names to DeclareNamespace, updates an existing attribute
 * through SetText, and otherwise creates a new one. AttachAttribute links a detached attribute
 * node by hand at the end of the properties list, after taking off any attribute with the same
 * qualified name.
 */
#include "platform/xml/dom_attributes.h"

#include "platform/xml/dom_namespaces.h"
#include "platform/xml/libxml_support.h"

namespace platform::xml::dom {

size_t AttributeCount(xmlNodePtr element)
{
    // Declarations and ordinary attributes are counted together, matching the index range
    // AttributeAt walks.
    size_t count = 0;
    for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next)
        ++count;
    for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next)
        ++count;
    return count;
}

bool AttributeAt(const TreePtr& tree, xmlNodePtr element, size_t index, NodeRef& attribute)
{
    for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next) {
        // index counts down across both lists. With one declaration and two properties, index 2
        // passes the declaration (1 left) and the first property (0 left), then returns the second
        // property.
        if (index-- == 0) {
            // A declaration is a reference to the element with ns set, while an ordinary attribute
            // has its own node and a null ns.
            attribute = {tree, element, ns};
            return true;
        }
    }
    for (xmlAttrPtr property = element->properties; property; property = property->next) {
        if (index-- == 0) {
            attribute = {tree, reinterpret_cast<xmlNodePtr>(property), nullptr};
            return true;
        }
    }
    return false;
}

bool FindAttribute(const TreePtr& tree, xmlNodePtr element, const std::string& qualifiedName, NodeRef& attribute)
{
    const size_t count = AttributeCount(element);
    for (size_t i = 0; i < count; ++i) {
        NodeRef candidate;
        if (AttributeAt(tree, element, i, candidate) && NodeName(candidate) == qualifiedName) {
            attribute = candidate;
            return true;
        }
    }
    return false;
}

bool FindQualifiedAttribute(
    const TreePtr& tree, xmlNodePtr element, const std::string& localName, const std::string& uri, NodeRef& attribute)
{
    const size_t count = AttributeCount(element);
    for (size_t i = 0; i < count; ++i) {
        NodeRef candidate;
        if (AttributeAt(tree, element, i, candidate) && LocalName(candidate) == localName &&
            NamespaceUri(candidate) == uri) {
            attribute = candidate;
            return true;
        }
    }
    return false;
}

HRESULT SetAttribute(Tree& tree, xmlNodePtr element, const std::string& qualifiedName, const std::string& value)
{
    if (qualifiedName.empty()) return E_INVALIDARG;
    if (qualifiedName == "xmlns") return DeclareNamespace(element, "", value);
    // The prefix is what follows the six characters of "xmlns:", so "xmlns:p" gives "p". "xmlns:"
    // alone and "xmlns:a:b" are refused.
    if (qualifiedName.rfind("xmlns:", 0) == 0) {
        const std::string prefix = qualifiedName.substr(6);
        if (prefix.empty() || prefix.find(':') != std::string::npos) return E_INVALIDARG;
        return DeclareNamespace(element, prefix, value);
    }
    if (xmlValidateQName(XmlChars(qualifiedName), 0) != 0) return E_INVALIDARG;
    NodeRef existing;
    // The lookup needs no tree. The found attribute's value is replaced through SetText with the
    // tree given here.
    if (FindAttribute(nullptr, element, qualifiedName, existing)) return SetText(tree, existing, value);

    // xmlNewProp and xmlNewNsProp take the value as text (no references are parsed in it).
    xmlAttrPtr created = nullptr;
    const size_t colon = qualifiedName.find(':');
    xmlNsPtr ns = nullptr;
    // The prefix must be declared in scope at the element. When it is not, xmlNewProp below makes
    // an attribute with no namespace whose name still holds the colon.
    if (colon != std::string::npos) ns = xmlSearchNs(element->doc, element, XmlChars(qualifiedName.substr(0, colon)));
    if (ns)
        created = xmlNewNsProp(element, ns, XmlChars(qualifiedName.substr(colon + 1)), XmlChars(value));
    else
        created = xmlNewProp(element, XmlChars(qualifiedName), XmlChars(value));
    return created ? S_OK : E_OUTOFMEMORY;
}

HRESULT RemoveAttribute(Tree& tree, const NodeRef& attribute)
{
    // A declaration reference carries the element as its node, so it goes to
    // RemoveNamespaceDeclaration with the element and the declaration.
    if (attribute.IsDeclaration()) return RemoveNamespaceDeclaration(tree, attribute.node, attribute.ns);
    // Only an attribute node that is still on an element can be taken off.
    if (attribute.node->type != XML_ATTRIBUTE_NODE || attribute.node->parent == nullptr) return E_INVALIDARG;
    DetachNode(tree, attribute.node);
    return S_OK;
}

HRESULT AttachAttribute(const NodeRef& element, const NodeRef& attribute, NodeRef& replaced)
{
    replaced = {};
    if (attribute.tree != element.tree || attribute.IsDeclaration() || element.node->type != XML_ELEMENT_NODE)
        return E_INVALIDARG;
    xmlNodePtr node = attribute.node;
    if (node->type != XML_ATTRIBUTE_NODE) return E_INVALIDARG;
    // Already on this element: nothing changes, and replaced stays empty.
    if (node->parent == element.node) return S_OK;
    if (node->parent != nullptr) return E_FAIL;  // still on another element
    NodeRef existing;
    // The attribute with the same name comes off before the new one is linked, so the element
    // never holds two attributes of one name. If removal fails, the new attribute is not attached.
    if (FindAttribute(element.tree, element.node, NodeName(attribute), existing)) {
        HRESULT hr = RemoveAttribute(*element.tree, existing);
        if (FAILED(hr)) return hr;
        replaced = existing;
    }
    xmlAttrPtr property = reinterpret_cast<xmlAttrPtr>(node);
    // The new attribute goes last in the properties list, keeping the others in document order.
    xmlAttrPtr last = element.node->properties;
    while (last && last->next)
        last = last->next;
    property->parent = element.node;
    property->prev = last;
    property->next = nullptr;
    if (last)
        last->next = property;
    else
        element.node->properties = property;
    // Declares the attribute's namespace in scope of the element when needed, for example one made
    // by createNode without a declaration.
    if (property->ns) xmlReconciliateNs(element.tree->Document(), element.node);
    return S_OK;
}

}  // namespace platform::xml::dom
