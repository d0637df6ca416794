// Writes a blank pad page during one SAX pass over a held page: the XML declaration and the held
// page's FixedPage start tag, closed as an empty element.
#pragma once

#include "saxhandlerbase.h"

class PgOrderSaxHandler : public SaxHandlerBase {
public:
    // Takes a reference to stream; a null stream is thrown as CXDException E_POINTER.
    explicit PgOrderSaxHandler(IPrintWriteStream* stream);
    ~PgOrderSaxHandler() override;

    HRESULT startDocument() override;
    HRESULT startElement(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName, int localNameLength,
                         const WCHAR* qName, int qNameLength, ISAXAttributes* attributes) override;

    // Whether the page element was written: a template without one gives no page.
    bool WrotePage() const { return _wrotePage; }

private:
    IPrintWriteStream* _stream = nullptr;
    bool _wrotePage = false;
};
