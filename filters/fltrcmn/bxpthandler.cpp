/*
 * Prepares a print-ticket handler that asks its questions under one keyword prefix. When the
 * private namespace is wanted, the constructor first makes the ticket declare it, by checking the
 * document's namespaces and adding an xmlns attribute on the root if needed, and only then looks
 * up its prefix.
 */
#include "bxpthandler.h"

#include "heapwstring.h"
#include "printschemanamespaces.h"

CBXPTHandler::CBXPTHandler(IXMLDOMDocument2* ticket, BOOL usePrivateNamespace) : CPTHandler(ticket)
{
    HRESULT hr = S_OK;
    if (usePrivateNamespace) {
        hr = EnsurePrivateNamespace();
        // The failure is thrown before the prefix lookup, so the lookup runs only on a ticket that
        // declares the namespace.
        if (FAILED(hr)) throw hr;
        hr = GetNamespacePrefix(kPrivateKeywordsNamespace, &m_bstrKeywordPrefix);
    } else {
        hr = GetNamespacePrefix(kPrintSchemaKeywordsNamespace, &m_bstrKeywordPrefix);
    }
    if (FAILED(hr)) throw hr;
}

HRESULT CBXPTHandler::HasPrivateNamespace(bool* present)
{
    if (m_pDOMDoc == nullptr || present == nullptr) return E_POINTER;
    *present = false;
    CComPtr<IXMLDOMSchemaCollection> namespaces;
    HRESULT hr = m_pDOMDoc->get_namespaces(&namespaces);
    if (FAILED(hr)) return hr;
    if (namespaces == nullptr) return E_FAIL;
    LONG count = 0;
    hr = namespaces->get_length(&count);
    if (FAILED(hr)) return hr;
    // This is a linear search that stops at the first match, and a namespace without a URI is
    // skipped.
    for (LONG i = 0; i < count; ++i) {
        CComBSTR uri;
        hr = namespaces->get_namespaceURI(i, &uri);
        if (FAILED(hr)) return hr;
        if (uri.m_str != nullptr && wcscmp(uri, kPrivateKeywordsNamespace) == 0) {
            *present = true;
            break;
        }
    }
    return S_OK;
}

HRESULT CBXPTHandler::AddPrivateNamespace()
{
    if (m_pDOMDoc == nullptr) return E_POINTER;
    CComPtr<IXMLDOMElement> root;
    HRESULT hr = m_pDOMDoc->get_documentElement(&root);
    if (FAILED(hr)) return hr;
    if (root == nullptr) return E_FAIL;
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    // The VARIANT owns this copy, and VariantClear frees it on every path below.
    value.bstrVal = SysAllocString(kPrivateKeywordsNamespace);
    if (value.bstrVal == nullptr) return E_OUTOFMEMORY;
    try {
        CHeapWString name(u"xmlns:");
        name.Append(kPrivateKeywordsPrefix);
        hr = root->setAttribute(name, value);
    } catch (const CXDException& e) {
        hr = e.GetHResult();
    }
    VariantClear(&value);
    return hr;
}

HRESULT CBXPTHandler::EnsurePrivateNamespace()
{
    bool present = false;
    HRESULT hr = HasPrivateNamespace(&present);
    // This returns S_OK when the namespace is already declared, or the failure of the check as it
    // was.
    if (FAILED(hr) || present) return hr;
    return AddPrivateNamespace();
}
