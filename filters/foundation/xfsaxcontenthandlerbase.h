// A framework object that receives SAX events through its ISAXContentHandler proxy. Every event
// answers S_OK and does nothing until a subclass overrides it.
#pragma once

#include "xfbaseclass.h"

// Subclasses override only the events they need; callers reach the object as ISAXContentHandler
// through QueryInterface.
class XFSaxContentHandlerBase : public XFBaseClass {
public:
    // Builds the handler proxy from this; no reference is taken here.
    explicit XFSaxContentHandlerBase(IXFFactory* factory);
    ~XFSaxContentHandlerBase() override;

    // ISAXContentHandler, then what XFUnknown answers.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;

    // The default keeps no locator.
    virtual HRESULT putDocumentLocator(ISAXLocator* locator);
    virtual HRESULT startDocument();
    virtual HRESULT endDocument();
    virtual HRESULT startPrefixMapping(const WCHAR* prefix, int prefixLength, const WCHAR* uri, int uriLength);
    virtual HRESULT endPrefixMapping(const WCHAR* prefix, int prefixLength);
    // Names arrive as pointer-and-length pairs; the default ignores them, and the attributes too.
    virtual HRESULT startElement(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName, int localNameLength,
                                 const WCHAR* qualifiedName, int qualifiedNameLength, ISAXAttributes* attributes);
    virtual HRESULT endElement(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName, int localNameLength,
                               const WCHAR* qualifiedName, int qualifiedNameLength);
    virtual HRESULT characters(const WCHAR* chars, int length);
    virtual HRESULT ignorableWhitespace(const WCHAR* chars, int length);
    virtual HRESULT processingInstruction(const WCHAR* target, int targetLength, const WCHAR* data, int dataLength);
    virtual HRESULT skippedEntity(const WCHAR* name, int length);

private:
    // Owned here and destroyed with the object; QueryInterface hands out this pointer.
    std::unique_ptr<ISAXContentHandlerProxy<XFSaxContentHandlerBase>> _handlerProxy;
};
