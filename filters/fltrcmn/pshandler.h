// Access to a Print Schema document (a print ticket) by XPath: the prefixes that the document
// itself declares for the framework, XML Schema and keywords namespaces, node and attribute
// lookups, and values given directly or through a parameter reference.
#pragma once

#include <atlbase.h>
#include <msxml6.h>

#include "xdexception.h"

class CPSHandler {
public:
    // Keeps the document (with a reference of its own) and binds its framework prefix for
    // queries. Throws CXDException: E_PENDING for a null document, E_FAIL when the root does not
    // declare the framework namespace with a prefix, or the failure of a document call.
    CPSHandler(const WCHAR* rootName, IXMLDOMDocument2* document);
    CPSHandler(const CPSHandler&) = delete;
    CPSHandler& operator=(const CPSHandler&) = delete;
    virtual ~CPSHandler();

    // The prefix (with its colon) that the root element declares for uri into *prefix; the last
    // matching declaration wins. S_FALSE in every case that reaches the end (only *prefix tells
    // whether one was found); E_FAIL for a default declaration of uri.
    HRESULT GetNamespacePrefix(const WCHAR* uri, BSTR* prefix);
    // S_FALSE (and *node null) when nothing matches.
    HRESULT SelectSingleNode(const WCHAR* query, IXMLDOMNode** node);
    // Every element of the framework namespace with this local name, anywhere in the document.
    HRESULT SelectNodes(const WCHAR* localName, IXMLDOMNodeList** nodes);
    // The text of the node's attribute; S_FALSE when the node has no such attribute.
    HRESULT GetAttributeValue(IXMLDOMNode* node, const WCHAR* name, BSTR* value);
    // The Value of the node that query selects, or the value of the ParameterInit that its
    // ParameterRef names. S_FALSE when nothing is found; an empty value leaves *value null.
    HRESULT GetNodeValue(const WCHAR* query, BSTR* value);

protected:
    // The root element (//psf:rootName): S_OK with it, S_FALSE when there is none.
    HRESULT SelectRoot(CComPtr<IXMLDOMNode>& root);
    // GetNamespacePrefix on a root already found.
    static HRESULT PrefixOn(IXMLDOMNode* root, const WCHAR* uri, BSTR* prefix);
    // The typed value of node as text into *value (null when empty).
    static HRESULT GetTypedValueText(IXMLDOMNode* node, BSTR* value);

    CComPtr<IXMLDOMDocument2> m_pDOMDoc;
    CComBSTR m_bstrRootName;
    CComBSTR m_bstrXsdPrefix;
    CComBSTR m_bstrXsiPrefix;
    CComBSTR m_bstrFrameworkPrefix;
    CComBSTR m_bstrKeywordPrefix;
};
