#include "platform/xml/dom_xpath.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>

namespace platform::xml::dom {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Errors of a query are its answer; nothing is printed.
void IgnoreError(void*, xmlErrorPtr) { }

// A new context registers every XPath function into a table of its own, which costs more than
// most of the short queries asked of print tickets. So each thread keeps one context and sets it
// up afresh for every query: document, context node, namespace bindings and the state an
// evaluation leaves behind. Nothing in an evaluation calls back into this code, so a query never
// finds the context of its thread in use.
class ThreadXPathContext {
public:
    ~ThreadXPathContext()
    {
        if (_context) xmlXPathFreeContext(_context);
    }

    // The thread's context set up for a query on document with node as its context node; null
    // when it cannot be made.
    xmlXPathContextPtr For(xmlDocPtr document, xmlNodePtr node)
    {
        if (_context == nullptr) _context = xmlXPathNewContext(document);
        if (_context == nullptr) return nullptr;
        xmlXPathContextPtr context = _context;
        context->doc = document;
        context->node = node;
        context->namespaces = nullptr;
        context->nsNr = 0;
        context->contextSize = -1;
        context->proximityPosition = -1;
        context->xptr = 0;
        context->here = nullptr;
        context->origin = nullptr;
        context->depth = 0;
        context->opCount = 0;
        context->error = IgnoreError;
        xmlResetError(&context->lastError);
        xmlXPathRegisteredNsCleanup(context);
        return context;
    }

private:
    xmlXPathContextPtr _context = nullptr;
};

struct XPathResult {
    ~XPathResult()
    {
        if (object) xmlXPathFreeObject(object);
    }
    xmlXPathObjectPtr object = nullptr;
};

// The declaration that a namespace node of a result stands for: on the element the node belongs
// to or the nearest ancestor declaring the same prefix.
bool DeclarationOf(const TreePtr& tree, xmlNsPtr namespaceNode, NodeRef& declaration)
{
    // libxml2 keeps the element of a namespace node in its next field.
    auto element = reinterpret_cast<xmlNodePtr>(namespaceNode->next);
    for (xmlNodePtr node = element; node && node->type == XML_ELEMENT_NODE; node = node->parent) {
        for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next) {
            if (xmlStrEqual(ns->prefix, namespaceNode->prefix)) {
                if (!xmlStrEqual(ns->href, namespaceNode->href)) return false;
                declaration = {tree, node, ns};
                return true;
            }
        }
    }
    return false;  // the xml prefix, which nothing declares
}

}  // namespace

HRESULT SelectionNamespaces::Set(const std::string& declarations)
{
    std::vector<std::pair<std::string, std::string>> parsed;
    size_t i = 0;
    const size_t n = declarations.size();
    auto skipSpace = [&] {
        while (i < n && IsSpace(declarations[i]))
            ++i;
    };
    skipSpace();
    if (i == n) {
        _bindings.clear();
        return S_OK;
    }
    while (i < n) {
        if (declarations.compare(i, 5, "xmlns") != 0) return E_INVALIDARG;
        i += 5;
        std::string prefix;
        bool isDefault = true;
        if (i < n && declarations[i] == ':') {
            isDefault = false;
            ++i;
            while (i < n && !IsSpace(declarations[i]) && declarations[i] != '=' && declarations[i] != ':' &&
                declarations[i] != '\'' && declarations[i] != '"')
                prefix += declarations[i++];
            if (prefix.empty() || prefix == "xmlns") return E_INVALIDARG;
        }
        skipSpace();
        if (i == n || declarations[i] != '=') return E_INVALIDARG;
        ++i;
        skipSpace();
        if (i == n || (declarations[i] != '\'' && declarations[i] != '"')) return E_INVALIDARG;
        const char quote = declarations[i++];
        const size_t close = declarations.find(quote, i);
        if (close == std::string::npos) return E_INVALIDARG;
        std::string uri = declarations.substr(i, close - i);
        i = close + 1;
        if (i < n && !IsSpace(declarations[i])) return E_INVALIDARG;
        skipSpace();
        if (!isDefault) {
            if (uri.empty()) return E_INVALIDARG;
            parsed.emplace_back(std::move(prefix), std::move(uri));
        }
    }
    for (auto& binding : parsed) {
        auto same = std::find_if(
            _bindings.begin(), _bindings.end(), [&](const auto& existing) { return existing.first == binding.first; });
        if (same != _bindings.end())
            same->second = std::move(binding.second);
        else
            _bindings.push_back(std::move(binding));
    }
    return S_OK;
}

std::string SelectionNamespaces::Text() const
{
    std::string text;
    for (const auto& [prefix, uri] : _bindings) {
        if (!text.empty()) text += ' ';
        const char quote = uri.find('\'') == std::string::npos ? '\'' : '"';
        text += "xmlns:" + prefix + "=" + quote + uri + quote;
    }
    return text;
}

HRESULT Select(const NodeRef& context, const std::string& query, const SelectionNamespaces& namespaces,
    std::vector<NodeRef>& nodes)
{
    nodes.clear();
    thread_local ThreadXPathContext threadContext;
    // A declaration's element stands in for it as the context node.
    xmlXPathContextPtr xpath = threadContext.For(context.tree->Document(), context.node);
    if (xpath == nullptr) return E_OUTOFMEMORY;
    for (const auto& [prefix, uri] : namespaces.Bindings()) {
        if (xmlXPathRegisterNs(
                xpath, reinterpret_cast<const xmlChar*>(prefix.c_str()), reinterpret_cast<const xmlChar*>(uri.c_str())) != 0)
            return E_OUTOFMEMORY;
    }
    XPathResult result;
    result.object = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(query.c_str()), xpath);
    if (result.object == nullptr || result.object->type != XPATH_NODESET) return E_INVALIDARG;
    xmlNodeSetPtr set = result.object->nodesetval;
    if (set == nullptr) return S_OK;
    xmlXPathNodeSetSort(set);
    for (int i = 0; i < set->nodeNr; ++i) {
        xmlNodePtr node = set->nodeTab[i];
        if (node->type == XML_NAMESPACE_DECL) {
            NodeRef declaration;
            if (DeclarationOf(context.tree, reinterpret_cast<xmlNsPtr>(node), declaration) &&
                std::find(nodes.begin(), nodes.end(), declaration) == nodes.end())
                nodes.push_back(declaration);
        } else {
            nodes.push_back({context.tree, node, nullptr});
        }
    }
    return S_OK;
}

}  // namespace platform::xml::dom
