// The base of every markup-rewriting SAX handler: all content events answer S_OK, so a handler
// overrides only what it needs; plus writing UTF-8 to a part's write stream and escaping text.
#pragma once

#include <filterpipeline.h>
#include <msxml6.h>

#include "heapwstring.h"

class SaxHandlerBase : public ISAXContentHandler {
public:
    SaxHandlerBase() = default;
    virtual ~SaxHandlerBase() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT putDocumentLocator(ISAXLocator* locator) override;
    HRESULT startDocument() override;
    HRESULT endDocument() override;
    HRESULT startPrefixMapping(const WCHAR* prefix, int prefixLength, const WCHAR* uri, int uriLength) override;
    HRESULT endPrefixMapping(const WCHAR* prefix, int prefixLength) override;
    HRESULT startElement(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName, int localNameLength,
                         const WCHAR* qName, int qNameLength, ISAXAttributes* attributes) override;
    HRESULT endElement(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName, int localNameLength,
                       const WCHAR* qName, int qNameLength) override;
    HRESULT characters(const WCHAR* chars, int length) override;
    HRESULT ignorableWhitespace(const WCHAR* chars, int length) override;
    HRESULT processingInstruction(const WCHAR* target, int targetLength, const WCHAR* data, int dataLength) override;
    HRESULT skippedEntity(const WCHAR* name, int nameLength) override;

    // Writes the whole text as UTF-8 with one WriteBytes call. An empty text answers E_FAIL and
    // writes nothing.
    static HRESULT WriteToPrintStream(const CHeapWString* text, IPrintWriteStream* stream);
    // The same for text already made UTF-8, so that one conversion serves several streams.
    static HRESULT WriteToPrintStream(const char* bytes, ULONG length, IPrintWriteStream* stream);
    // Replaces the BSTR by its markup-escaped form (& < > " '); an empty BSTR is left as it is.
    static HRESULT EscapeEntity(BSTR* text);

private:
    LONG _refCount = 1;
};
