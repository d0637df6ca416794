/*
 * Reads the poster options out of a print ticket on top of CBXPTHandler's XPath helpers and
 * prefixes. GetData turns the "PagePoster" feature's "SheetsPerPage" count into a grid side.
 * GetParameterInitValue builds an XPath query from the framework and keyword prefixes to fetch the
 * Value text of a named ParameterInit, such as the poster overlap.
 */
#include "posterpthandler.h"

#include "heapwstring.h"
#include "methodlog.h"

// The one-argument form always uses the public keywords.
PosterPTHandler::PosterPTHandler(IXMLDOMDocument2* ticket) : PosterPTHandler(ticket, FALSE) {}

PosterPTHandler::PosterPTHandler(IXMLDOMDocument2* ticket, BOOL usePrivateNamespace) : CBXPTHandler(ticket, usePrivateNamespace)
{
    LogMethodEntry(u"PosterPTHandler::PosterPTHandler");
    ModuleLogger->LogExit(u"PosterPTHandler::PosterPTHandler", u"returning");
}

PosterPTHandler::~PosterPTHandler()
{
    LogMethodEntry(u"PosterPTHandler::~PosterPTHandler");
    ModuleLogger->LogExit(u"PosterPTHandler::~PosterPTHandler", u"returning");
}

HRESULT PosterPTHandler::GetData(LONG* posterValue)
{
    constexpr const WCHAR* kName = u"PosterPTHandler::GetData";
    LogMethodEntry(kName);
    if (posterValue == nullptr) return LogMethodExit(kName, E_POINTER);
    *posterValue = 1;
    CComBSTR text;
    // A missing feature, E_ELEMENT_NOT_FOUND, is returned like any other failure. Callers that
    // ignore the result still see 1.
    HRESULT hr = GetScoredPropertyValue(u"PagePoster", u"SheetsPerPage", &text);
    if (FAILED(hr)) {
        if (hr == E_ELEMENT_NOT_FOUND) ModuleLogger->LogTrace(kName, u"Error ,Element not Found.");
        ModuleLogger->LogExit(kName, u"return code 0x%08X,Error in Getting ScoredProperty [%s], Feature [%s]", hr, u"SheetsPerPage",
                              u"PagePoster");
        return hr;
    }
    const WCHAR* value = text.m_str ? text.m_str : u"";
    ModuleLogger->LogTrace(kName, u"After succfully getting value, bstrValue[%s].", value);
    // Only exact counts map to a grid. "9" gives 9 and so side 3, while "6", an empty value or
    // non-digits give 0 or another count, and so side 1.
    const long sheets = wcstol(value, nullptr, 10);
    const LONG side = sheets == 4 ? 2 : sheets == 9 ? 3 : sheets == 16 ? 4 : 1;
    ModuleLogger->LogTrace(kName, u"nSheetsPerPage[%d], bstrValue[%s]", int(side), value);
    *posterValue = side;
    ModuleLogger->LogExit(kName, u"return code 0x%08X, *pnPosterValue[%d]", hr, int(side));
    return hr;
}

HRESULT PosterPTHandler::GetParameterInitValue(const WCHAR* name, BSTR* value)
{
    constexpr const WCHAR* kName = u"PosterPTHandler::GetParameterInitValue";
    LogMethodEntry(kName);
    if (name == nullptr || value == nullptr) return LogMethodExit(kName, E_POINTER);
    HRESULT hr = S_OK;
    try {
        // The parameter's name carries the keyword prefix while the element names carry the
        // framework prefix, giving //<framework>ParameterInit[@name =
        // "<keyword>PagePosterOverlap"].
        CHeapWString keywordName(m_bstrKeywordPrefix.m_str ? m_bstrKeywordPrefix.m_str : u"");
        keywordName.Append(name);
        CHeapWString query;
        query.Format(u"//%sParameterInit[@name = \"%s\"]", m_bstrFrameworkPrefix.m_str ? m_bstrFrameworkPrefix.m_str : u"",
                     keywordName.GetString());
        ModuleLogger->LogTrace(kName, u"Now it will call GetNode, Query[%s], hr[0x%08X]\n", query.GetString(), S_OK);
        CComPtr<IXMLDOMNode> node;
        hr = SelectSingleNode(query, &node);
        // When no ParameterInit matches, SelectSingleNode's own result is returned and *value is
        // left alone.
        if (hr == S_OK && node != nullptr) {
            CHeapWString child(m_bstrFrameworkPrefix.m_str ? m_bstrFrameworkPrefix.m_str : u"");
            child.Append(u"Value");
            CComPtr<IXMLDOMNode> valueNode;
            hr = node->selectSingleNode(child, &valueNode);
            if (hr == S_OK && valueNode != nullptr) {
                CComBSTR text;
                hr = GetTypedValueText(valueNode, &text);
                if (SUCCEEDED(hr)) {
                    // Frees what *value held, so the caller must pass null or a string it owns and
                    // no longer needs.
                    SysFreeString(*value);
                    *value = text.Detach();
                    // An empty Value becomes an empty string rather than null, so a success always
                    // yields a string.
                    if (*value == nullptr) *value = SysAllocString(u"");
                }
            } else if (SUCCEEDED(hr)) {
                // A ParameterInit without a Value child counts as no parameter.
                hr = S_FALSE;
            }
        }
    } catch (const CXDException& e) {
        ModuleLogger->LogException(kName, u"Exception in the function\n");
        hr = e.GetHResult();
    }
    ModuleLogger->LogExit(kName, u"Returning HRESULT 0x%08X\n", hr);
    return hr;
}
