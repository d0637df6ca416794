// The SAX handler base of the ticket schemas: it keeps the stack of open elements and the
// namespaces in scope, and asks the scope's rule about every element as it starts.
#pragma once

#include <deque>
#include <memory>

#include "namespacebindings.h"
#include "schemaelement.h"
#include "xfsaxcontenthandlerbase.h"

class BasePrintTicketSchema : public XFSaxContentHandlerBase {
public:
    explicit BasePrintTicketSchema(IXFFactory* factory);
    ~BasePrintTicketSchema() override;

    HRESULT startPrefixMapping(const WCHAR* prefix, int prefixLength, const WCHAR* uri, int uriLength) override;
    HRESULT endPrefixMapping(const WCHAR* prefix, int prefixLength) override;
    // Pushes the element, then answers what the scope's rule says of it.
    HRESULT startElement(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName, int localNameLength,
                         const WCHAR* qualifiedName, int qualifiedNameLength, ISAXAttributes* attributes) override;
    // Asks the scope's rule, then pops the element.
    HRESULT endElement(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName, int localNameLength,
                       const WCHAR* qualifiedName, int qualifiedNameLength) override;

    // The scope's rule for the element on top of the stack.
    virtual HRESULT ValidateStartElement() = 0;
    virtual HRESULT ValidateEndElement() = 0;

protected:
    // The element just started; null while none is open.
    const SchemaElement* CurrentElement() const noexcept;
    const NamespaceBindings& Namespaces() const noexcept { return _namespaces; }

private:
    std::deque<std::unique_ptr<SchemaElement>> _elements;
    NamespaceBindings _namespaces;
};
