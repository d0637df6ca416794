/*
 * Edits the libxml namespace declarations (nsDef lists) on elements and lists the declared URIs.
 * Each edit first asks InUse whether any element or attribute in the element's subtree is bound to
 * the affected xmlNs. If so, it refuses with E_FAIL, since the change would put those nodes in
 * another namespace. Removed declarations go to the Tree instead of being freed.
 */
#include "platform/xml/dom_namespaces.h"

#include <algorithm>

#include "platform/xml/libxml_support.h"

namespace platform::xml::dom {

namespace {

bool InUse(xmlNodePtr subtree, xmlNsPtr ns)
{
    bool used = false;
    ForEachElement(subtree, [&](xmlNodePtr element) {
        // Matches by pointer, so nodes bound to another declaration with the same URI do not
        // count.
        if (element->ns == ns) used = true;
        for (xmlAttrPtr attribute = element->properties; attribute && !used; attribute = attribute->next) {
            if (attribute->ns == ns) used = true;
        }
    });
    return used;
}

}  // namespace

HRESULT DeclareNamespace(xmlNodePtr element, const std::string& prefix, const std::string& uri)
{
    if (prefix == "xml" || prefix == "xmlns") return E_INVALIDARG;
    if (!prefix.empty() && uri.empty()) return E_INVALIDARG;  // a prefix cannot be undeclared
    // An empty prefix becomes null, the prefix libxml gives a default declaration, so xmlStrEqual
    // matches an existing default one.
    const xmlChar* prefixChars = prefix.empty() ? nullptr : XmlChars(prefix);
    for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next) {
        if (xmlStrEqual(ns->prefix, prefixChars)) return ChangeNamespaceUri(element, ns, uri);
    }
    // A new declaration rebinds the prefix for the whole subtree.
    xmlNsPtr inScope = xmlSearchNs(element->doc, element, prefixChars);
    if (inScope && !xmlStrEqual(inScope->href, XmlChars(uri)) && InUse(element, inScope)) return E_FAIL;
    return xmlNewNs(element, XmlChars(uri), prefixChars) ? S_OK : E_OUTOFMEMORY;
}

HRESULT ChangeNamespaceUri(xmlNodePtr element, xmlNsPtr ns, const std::string& uri)
{
    if (xmlStrEqual(ns->href, XmlChars(uri))) return S_OK;
    // Only the default namespace may be set to the empty URI.
    if (ns->prefix && uri.empty()) return E_INVALIDARG;
    if (InUse(element, ns)) return E_FAIL;
    // The URI is copied before the old href is freed, so a failed allocation leaves the
    // declaration as it was.
    xmlChar* copy = xmlStrdup(XmlChars(uri));
    if (copy == nullptr) return E_OUTOFMEMORY;
    xmlFree(const_cast<xmlChar*>(ns->href));
    ns->href = copy;
    return S_OK;
}

HRESULT RemoveNamespaceDeclaration(Tree& tree, xmlNodePtr element, xmlNsPtr ns)
{
    if (InUse(element, ns)) return E_FAIL;
    for (xmlNsPtr* link = &element->nsDef; *link; link = &(*link)->next) {
        if (*link == ns) {
            *link = ns->next;
            ns->next = nullptr;
            tree.KeepDetachedNamespace(ns);
            return S_OK;
        }
    }
    return S_FALSE;
}

std::vector<std::string> DeclaredNamespaceUris(xmlDocPtr document)
{
    std::vector<std::string> uris;
    ForEachElement(xmlDocGetRootElement(document), [&](xmlNodePtr element) {
        for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next) {
            const std::string uri = ns->href ? reinterpret_cast<const char*>(ns->href) : "";
            if (!uri.empty() && std::find(uris.begin(), uris.end(), uri) == uris.end()) uris.push_back(uri);
        }
    });
    return uris;
}

}  // namespace platform::xml::dom
