/*
 * Copies a print-ticket item element from one libxml2 document into another, rebinding every
 * namespace to a declaration on the target's root element. A declaration already there is reused
 * by URI; a missing one is added there under the source prefix, or a generated prefix when that
 * one is taken. Qualified names held in text are rewritten the same way: a framework element's
 * unprefixed name attribute, xsi:type attributes, and the text of framework Value elements that
 * hold a qualified name. libxml2 allocation failures surface as std::bad_alloc through Made, and
 * OwnedNode frees a partly built copy.
 */
#include "platform/printticket/itemcopy.h"

#include <libxml/xmlstring.h>

#include <cstdio>
#include <memory>
#include <new>

#include "platform/printticket/printschemanames.h"
#include "platform/printticket/ticketitems.h"

namespace platform::printticket {

namespace {

template <typename T>
T* Made(T* made)
{
    // libxml2 creators return null when out of memory; throwing lets callers unwind while
    // OwnedNode frees what was built.
    if (made == nullptr) throw std::bad_alloc();
    return made;
}

struct NodeDeleter {
    void operator()(xmlNode* node) const noexcept { xmlFreeNode(node); }
};
using OwnedNode = std::unique_ptr<xmlNode, NodeDeleter>;

struct XmlCharsDeleter {
    void operator()(xmlChar* text) const noexcept { xmlFree(text); }
};
using XmlText = std::unique_ptr<xmlChar, XmlCharsDeleter>;

// Null text is viewed as empty.
std::string_view View(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

bool HasUri(const xmlNs* ns) { return ns != nullptr && ns->href != nullptr && ns->href[0] != '\0'; }

bool IsFrameworkElement(const xmlNode* element, const char* localName)
{
    return element->ns != nullptr && xmlStrEqual(element->ns->href, BAD_CAST kFrameworkNamespace) &&
           (localName == nullptr || xmlStrEqual(element->name, BAD_CAST localName));
}

bool IsSchemaTypeAttribute(const xmlAttr* attribute)
{
    return attribute->ns != nullptr && xmlStrEqual(attribute->ns->href, BAD_CAST kSchemaInstanceNamespace) &&
           xmlStrEqual(attribute->name, BAD_CAST "type");
}

}  // namespace

ItemCopier::ItemCopier(xmlDoc* source, xmlDoc* target)
    : target(target), targetRoot(xmlDocGetRootElement(target)), sourceNamespaces(source)
{
    // Only the root's own declarations are collected; the default namespace is kept apart because
    // it has no prefix, and for a URI declared twice the first declaration is the one used.
    for (xmlNs* ns = targetRoot->nsDef; ns != nullptr; ns = ns->next) {
        if (ns->prefix == nullptr) {
            targetHasDefaultNamespace = HasUri(ns);
            continue;
        }
        targetPrefixes.emplace(View(ns->prefix));
        targetDeclarations.emplace(View(ns->href), ns);
    }
}

xmlNode* ItemCopier::Copy(xmlNode* item)
{
    OwnedNode copy(CopyElement(item));
    // The copy relies on no default namespace: its elements carry prefixes and its unprefixed
    // names mean no namespace, so a default namespace of the target's root is undeclared on it.
    if (targetHasDefaultNamespace) Made(xmlNewNs(copy.get(), BAD_CAST "", nullptr));
    return copy.release();
}

xmlNode* ItemCopier::CopyElement(xmlNode* element)
{
    // An element with no namespace or an empty URI is made with none, which Copy keeps meaning no
    // namespace by undeclaring any default.
    xmlNs* ns = HasUri(element->ns) ? TargetNamespace(element->ns->href, element->ns->prefix) : nullptr;
    OwnedNode copy(Made(xmlNewDocNode(target, ns, element->name, nullptr)));
    CopyAttributes(element, copy.get());
    CopyChildren(element, copy.get());
    return copy.release();
}

void ItemCopier::CopyAttributes(xmlNode* element, xmlNode* copy)
{
    const bool frameworkElement = IsFrameworkElement(element, nullptr);
    for (xmlAttr* attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
        xmlNs* ns = HasUri(attribute->ns) ? TargetNamespace(attribute->ns->href, attribute->ns->prefix) : nullptr;
        XmlText value(xmlNodeGetContent(reinterpret_cast<xmlNode*>(attribute)));
        std::string text(View(value.get()));
        // These attribute values are qualified names written with source prefixes; for example
        // "psk:Letter" becomes "p:Letter" when the target binds that URI to "p".
        if ((frameworkElement && attribute->ns == nullptr && xmlStrEqual(attribute->name, BAD_CAST "name")) ||
            IsSchemaTypeAttribute(attribute))
            text = TargetQualifiedName(element, text);
        Made(xmlNewNsProp(copy, ns, attribute->name, BAD_CAST text.c_str()));
    }
}

void ItemCopier::CopyChildren(xmlNode* element, xmlNode* copy)
{
    std::string valueText;
    // A Value holding a qualified name gets one rewritten text node in place of its text children.
    if (QualifiedValueText(element, valueText)) {
        Made(xmlAddChild(copy, Made(xmlNewDocTextLen(target, BAD_CAST valueText.data(), static_cast<int>(valueText.size())))));
        return;
    }
    for (xmlNode* child = element->children; child != nullptr; child = child->next) {
        xmlNode* made = nullptr;
        switch (child->type) {
        case XML_ELEMENT_NODE: made = CopyElement(child); break;
        case XML_TEXT_NODE: made = Made(xmlNewDocText(target, child->content)); break;
        case XML_CDATA_SECTION_NODE:
            made = Made(xmlNewCDataBlock(target, child->content, xmlStrlen(child->content)));
            break;
        case XML_COMMENT_NODE: made = Made(xmlNewDocComment(target, child->content)); break;
        case XML_PI_NODE: made = Made(xmlNewDocPI(target, child->name, child->content)); break;
        default: continue;  // nothing else occurs in a ticket parsed without a DTD
        }
        // Until it is added, `made` belongs to no tree, so it is freed here.
        if (xmlAddChild(copy, made) == nullptr) {
            xmlFreeNode(made);
            throw std::bad_alloc();
        }
    }
}

bool ItemCopier::QualifiedValueText(xmlNode* element, std::string& text)
{
    // Empty Values, or Values with anything but text in them, are copied node by node.
    if (!IsFrameworkElement(element, "Value") || element->children == nullptr) return false;
    for (const xmlNode* child = element->children; child != nullptr; child = child->next)
        if (child->type != XML_TEXT_NODE) return false;
    XmlText content(xmlNodeGetContent(element));
    const std::string_view written = TrimXmlSpace(View(content.get()));
    // A prefixed text whose prefix the source declares is a qualified name whatever the declared
    // type (tickets write keyword values as xsd:string too); an unprefixed one only when the type
    // says so.
    bool qualified = written.find(':') != std::string_view::npos;
    if (!qualified) {
        XmlText type(xmlGetNsProp(element, BAD_CAST "type", BAD_CAST kSchemaInstanceNamespace));
        ExpandedName typeName;
        qualified = type && ResolveQualifiedName(sourceNamespaces, element, View(type.get()), typeName) &&
                    typeName == ExpandedName{kSchemaNamespace, "QName"};
    }
    if (!qualified) return false;
    text = TargetQualifiedName(element, written);
    return true;
}

std::string ItemCopier::TargetQualifiedName(xmlNode* context, std::string_view value)
{
    const std::string_view written = TrimXmlSpace(value);
    ExpandedName name;
    // A name that does not resolve is returned unchanged and untrimmed.
    if (!ResolveQualifiedName(sourceNamespaces, context, written, name)) return std::string(value);
    const size_t colon = written.find(':');
    // A name in no namespace stays a bare local name, which the copy reads as no namespace.
    if (name.namespaceUri.empty()) return name.localName;
    // An unprefixed name in a namespace passes no prefix, so TargetNamespace uses an existing
    // declaration or generates a prefix, since the copy has no default namespace.
    const std::string prefix(colon == std::string_view::npos ? std::string_view() : written.substr(0, colon));
    const xmlNs* ns = TargetNamespace(BAD_CAST name.namespaceUri.c_str(), prefix.empty() ? nullptr : BAD_CAST prefix.c_str());
    return std::string(View(ns->prefix)) + ":" + name.localName;
}

xmlNs* ItemCopier::TargetNamespace(const xmlChar* uri, const xmlChar* sourcePrefix)
{
    // The xml namespace is never declared; its built-in binding is looked up instead.
    if (xmlStrEqual(uri, XML_XML_NAMESPACE)) return Made(xmlSearchNs(target, targetRoot, BAD_CAST "xml"));
    const auto declared = targetDeclarations.find(std::string(View(uri)));
    if (declared != targetDeclarations.end()) return declared->second;
    std::string prefix(View(sourcePrefix));
    // For example, with "psk" already taken and `nextNewPrefix` at 0, the prefix becomes "ns0000";
    // the counter only grows, so a taken generated prefix is skipped too.
    while (prefix.empty() || PrefixTaken(prefix)) {
        char made[16];
        std::snprintf(made, sizeof made, "ns%04u", nextNewPrefix++);
        prefix = made;
    }
    // Declared on the root so that later copied items share it, and registered so that the next
    // lookup by URI finds it.
    xmlNs* ns = Made(xmlNewNs(targetRoot, uri, BAD_CAST prefix.c_str()));
    targetPrefixes.insert(prefix);
    targetDeclarations.emplace(std::string(View(uri)), ns);
    return ns;
}

bool ItemCopier::PrefixTaken(std::string_view prefix) const
{
    // "xml" and "xmlns" are reserved and never handed out.
    return prefix == "xml" || prefix == "xmlns" || targetPrefixes.count(std::string(prefix)) != 0;
}

}  // namespace platform::printticket
