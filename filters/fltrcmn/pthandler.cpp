/*
 * Specialises the handler for a PrintTicket root, and the constructor also reads the keywords
 * prefix. Each question builds a query with PTXPathQuery and runs it through the base lookups, and
 * a miss (S_FALSE) is reported as E_ELEMENT_NOT_FOUND.
 */
#include "pthandler.h"

#include "heapwstring.h"
#include "printschemanamespaces.h"
#include "ptxpathquery.h"

// The result of the keywords-prefix lookup is dropped, so even an E_FAIL from a default
// declaration does not stop construction.
CPTHandler::CPTHandler(IXMLDOMDocument2* ticket) : CPSHandler(u"PrintTicket", ticket)
{
    // A ticket that does not declare the keywords namespace leaves the prefix null: names are then
    // matched without one.
    GetNamespacePrefix(kPrintSchemaKeywordsNamespace, &m_bstrKeywordPrefix);
}

HRESULT CPTHandler::GetScoredPropertyValue(const WCHAR* feature, const WCHAR* property, BSTR* value)
{
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    if (IsEmptyText(feature) || IsEmptyText(property)) return E_INVALIDARG;
    PTXPathQuery builder(m_bstrFrameworkPrefix);
    // With the prefixes "psf:" and "psk:", feature F and property P give //psf:Feature[@name =
    // "psk:F"]//psf:ScoredProperty[@name = "psk:P"], so the property may sit at any depth below
    // the feature.
    HRESULT hr = builder.AddFeature(m_bstrKeywordPrefix, feature);
    if (SUCCEEDED(hr)) hr = builder.AddScoredProperty(m_bstrKeywordPrefix, property);
    CComBSTR query;
    if (SUCCEEDED(hr)) hr = builder.GetQuery(&query);
    if (SUCCEEDED(hr)) hr = GetNodeValue(query, value);
    // A value that is found but empty gives S_OK with *value null.
    return hr == S_FALSE ? E_ELEMENT_NOT_FOUND : hr;
}

HRESULT CPTHandler::GetScoredPropertyIntValue(const WCHAR* feature, const WCHAR* property, LONG* value)
{
    if (value == nullptr) return E_POINTER;
    if (IsEmptyText(feature) || IsEmptyText(property)) return E_INVALIDARG;
    CComBSTR text;
    HRESULT hr = GetScoredPropertyValue(feature, property, &text);
    // wcstol stops at the first non-digit ("12mm" gives 12) and clamps out-of-range text to
    // LONG_MAX or LONG_MIN; a null text, from an empty value, gives 0.
    if (SUCCEEDED(hr)) *value = text.m_str ? wcstol(text.m_str, nullptr, 10) : 0;
    return hr;
}

HRESULT CPTHandler::GetOptionName(const WCHAR* feature, BSTR* option)
{
    if (option == nullptr) return E_POINTER;
    if (IsEmptyText(feature)) return E_INVALIDARG;
    PTXPathQuery builder(m_bstrFrameworkPrefix);
    HRESULT hr = builder.AddFeature(m_bstrKeywordPrefix, feature);
    if (SUCCEEDED(hr)) hr = builder.AddOption(m_bstrKeywordPrefix);
    CComBSTR query;
    if (SUCCEEDED(hr)) hr = builder.GetQuery(&query);
    if (FAILED(hr)) return hr;
    CComPtr<IXMLDOMNode> node;
    // Of the union's two branches, the first match in document order is taken.
    hr = SelectSingleNode(query, &node);
    if (FAILED(hr)) return hr;
    if (hr == S_FALSE || node == nullptr) return E_ELEMENT_NOT_FOUND;

    CComBSTR name;
    hr = GetAttributeValue(node, u"name", &name);
    if (FAILED(hr)) return hr;
    if (hr == S_FALSE) {
        // The node is the Value of an OptionName scored property.
        name.Empty();
        hr = GetTypedValueText(node, &name);
        if (FAILED(hr)) return hr;
    }
    // An empty typed value is returned as an empty string rather than null.
    if (name.m_str == nullptr) name = u"";
    hr = RemoveKeywordPrefix(&name);
    if (hr == E_INVALIDARG) hr = S_OK;  // an empty name has no prefix to take off
    if (FAILED(hr)) return hr;
    SysFreeString(*option);
    *option = name.Detach();
    return S_OK;
}

HRESULT CPTHandler::RemoveKeywordPrefix(BSTR* value)
{
    if (value == nullptr) return E_POINTER;
    if (IsEmptyText(*value)) return E_INVALIDARG;
    if (IsEmptyText(m_bstrKeywordPrefix)) return S_OK;
    try {
        const UINT prefixLength = SysStringLen(m_bstrKeywordPrefix);
        // The stored prefix includes its colon, so with "psk:" the value "psk:A4" becomes "A4",
        // while "other:A4" stays as it is. The comparison is case-sensitive.
        if (wcsncmp(*value, m_bstrKeywordPrefix, prefixLength) != 0) return S_OK;
        BSTR rest = SysAllocString(*value + prefixLength);
        if (rest == nullptr) return E_OUTOFMEMORY;
        SysFreeString(*value);
        *value = rest;
        return S_OK;
    } catch (const CXDException& e) {
        return e.GetHResult();
    }
}
