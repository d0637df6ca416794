// The poster filter's ticket reader: the grid a page asks for and the value of a named parameter.
#pragma once

#include "bxpthandler.h"

class PosterPTHandler : public CBXPTHandler {
public:
    explicit PosterPTHandler(IXMLDOMDocument2* ticket);
    // usePrivateNamespace selects the maker's private keywords.
    PosterPTHandler(IXMLDOMDocument2* ticket, BOOL usePrivateNamespace);
    ~PosterPTHandler() override;

    // The grid side from "PagePoster"/"SheetsPerPage": 4 sheets give 2, 9 give 3, 16 give 4,
    // anything else 1. *posterValue is 1 first, and stays 1 on failure.
    HRESULT GetData(LONG* posterValue);
    // The Value of the ParameterInit named with the keyword prefix and name; S_FALSE (and *value
    // untouched) when there is none.
    HRESULT GetParameterInitValue(const WCHAR* name, BSTR* value);
};
