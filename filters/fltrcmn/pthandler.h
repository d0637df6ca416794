// Print-ticket questions: the selected option of a feature and the value of a scored property,
// with feature, property and option names in the keywords namespace whose prefix the ticket
// declares. "Not found" is E_ELEMENT_NOT_FOUND (0x80070490) at this level.
#pragma once

#include "pshandler.h"

class CPTHandler : public CPSHandler {
public:
    // Throws CXDException as CPSHandler does.
    explicit CPTHandler(IXMLDOMDocument2* ticket);

    // The value of the feature's scored property into *value.
    HRESULT GetScoredPropertyValue(const WCHAR* feature, const WCHAR* property, BSTR* value);
    // The same read as a decimal integer (leading white space, an optional sign, digits; text
    // without digits gives 0). *value is written only on success.
    HRESULT GetScoredPropertyIntValue(const WCHAR* feature, const WCHAR* property, LONG* value);
    // The feature's selected option (or its OptionName scored property) without the keyword prefix.
    HRESULT GetOptionName(const WCHAR* feature, BSTR* option);
    // Takes the keyword prefix off the front of *value; a value that does not begin with it is
    // left as it is.
    HRESULT RemoveKeywordPrefix(BSTR* value);
};
