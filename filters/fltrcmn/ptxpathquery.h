// Builds the XPath queries that find features, scored properties and options in a print ticket,
// with the ticket's own framework prefix and a keyword prefix in front of the names.
#pragma once

#include <objbase.h>

class PTXPathQuery {
public:
    // The framework prefix with its colon ("psf:"). An empty one makes every operation E_FAIL.
    explicit PTXPathQuery(const WCHAR* frameworkPrefix);
    PTXPathQuery(const PTXPathQuery&) = delete;
    PTXPathQuery& operator=(const PTXPathQuery&) = delete;
    virtual ~PTXPathQuery();

    // Appends: //psf:Feature[@name = "<keywordPrefix><name>"]
    HRESULT AddFeature(const WCHAR* keywordPrefix, const WCHAR* name);
    // Appends: //psf:ScoredProperty[@name = "<keywordPrefix><name>"]
    HRESULT AddScoredProperty(const WCHAR* keywordPrefix, const WCHAR* name);
    // Turns the feature query Q into "Q/psf:Option | Q/psf:ScoredProperty[@name = "<k>OptionName"]/psf:Value".
    HRESULT AddOption(const WCHAR* keywordPrefix);
    // A copy of the query (null while it is empty); frees what *query held.
    HRESULT GetQuery(BSTR* query);

private:
    HRESULT Append(const WCHAR* format, const WCHAR* keywordPrefix, const WCHAR* name);

    BSTR m_bstrQuery = nullptr;
    BSTR m_bstrFrameworkPrefix = nullptr;
};
