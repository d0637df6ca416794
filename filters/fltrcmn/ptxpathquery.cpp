/*
 * Accumulates an XPath query in m_bstrQuery one formatted segment at a time, using the framework
 * prefix given at construction. Each step builds the whole new string and swaps it in only once
 * the copy succeeds, so a failed step keeps the earlier query. The destructor frees both strings.
 */
#include "ptxpathquery.h"

#include "heapwstring.h"

// A failed copy leaves the prefix null, which Append and AddOption treat as empty.
PTXPathQuery::PTXPathQuery(const WCHAR* frameworkPrefix)
    : m_bstrFrameworkPrefix(frameworkPrefix ? SysAllocString(frameworkPrefix) : nullptr)
{
}

PTXPathQuery::~PTXPathQuery()
{
    SysFreeString(m_bstrQuery);
    SysFreeString(m_bstrFrameworkPrefix);
}

HRESULT PTXPathQuery::Append(const WCHAR* format, const WCHAR* keywordPrefix, const WCHAR* name)
{
    try {
        if (IsEmptyText(m_bstrFrameworkPrefix)) return E_FAIL;
        CHeapWString keywordName(IsEmptyText(keywordPrefix) ? u"" : keywordPrefix);
        // The keyword prefix and the name are joined first, so "psk:" and "F" give "psk:F"; a null
        // name adds nothing.
        keywordName.Append(name ? name : u"");
        CHeapWString part;
        part.Format(format, m_bstrFrameworkPrefix, keywordName.GetString());
        CHeapWString query(m_bstrQuery ? m_bstrQuery : u"");
        query.Append(part);
        BSTR copy = SysAllocString(query.GetString());
        if (copy == nullptr) return E_OUTOFMEMORY;
        SysFreeString(m_bstrQuery);
        m_bstrQuery = copy;
        return S_OK;
    } catch (const CXDException& e) {
        return e.GetHResult();
    }
}

HRESULT PTXPathQuery::AddFeature(const WCHAR* keywordPrefix, const WCHAR* name)
{
    return Append(u"//%sFeature[@name = \"%s\"]", keywordPrefix, name);
}

HRESULT PTXPathQuery::AddScoredProperty(const WCHAR* keywordPrefix, const WCHAR* name)
{
    return Append(u"//%sScoredProperty[@name = \"%s\"]", keywordPrefix, name);
}

HRESULT PTXPathQuery::AddOption(const WCHAR* keywordPrefix)
{
    try {
        if (IsEmptyText(m_bstrFrameworkPrefix)) return E_FAIL;
        const WCHAR* feature = m_bstrQuery ? m_bstrQuery : u"";
        const WCHAR* keyword = IsEmptyText(keywordPrefix) ? u"" : keywordPrefix;
        CHeapWString query;
        // The current query is repeated in both branches of the union, and "/" takes only the
        // direct children of the matched feature. With nothing added yet, both branches are
        // absolute paths from the document node.
        query.Format(u"%s/%sOption | %s/%sScoredProperty[@name = \"%sOptionName\"]/%sValue", feature,
                     m_bstrFrameworkPrefix, feature, m_bstrFrameworkPrefix, keyword, m_bstrFrameworkPrefix);
        BSTR copy = SysAllocString(query.GetString());
        if (copy == nullptr) return E_OUTOFMEMORY;
        SysFreeString(m_bstrQuery);
        m_bstrQuery = copy;
        return S_OK;
    } catch (const CXDException& e) {
        return e.GetHResult();
    }
}

HRESULT PTXPathQuery::GetQuery(BSTR* query)
{
    if (query == nullptr) return E_POINTER;
    SysFreeString(*query);
    *query = nullptr;
    // An empty query gives S_OK with *query null, which GetNodeValue later refuses as
    // E_INVALIDARG.
    if (IsEmptyText(m_bstrQuery)) return S_OK;
    *query = SysAllocString(m_bstrQuery);
    return *query == nullptr ? E_OUTOFMEMORY : S_OK;
}
