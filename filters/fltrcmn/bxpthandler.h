// Print-ticket questions asked in either the public keywords namespace or the maker's private
// one. With the private namespace the ticket is made to declare it (as "vkw") when it does not.
#pragma once

#include "pthandler.h"

class CBXPTHandler : public CPTHandler {
public:
    // Throws CXDException as CPSHandler does, and a plain HRESULT when the private namespace
    // cannot be declared or a prefix cannot be looked up.
    CBXPTHandler(IXMLDOMDocument2* ticket, BOOL usePrivateNamespace);

    virtual HRESULT EnsurePrivateNamespace();
    // Whether the document declares the private keywords namespace anywhere.
    virtual HRESULT HasPrivateNamespace(bool* present);
    // Declares the private namespace as "xmlns:vkw" on the root element: the ticket document
    // itself is changed.
    virtual HRESULT AddPrivateNamespace();
};
