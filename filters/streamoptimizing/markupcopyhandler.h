// The base of the two markup rewriters (page and remote resource dictionary): copies the markup
// element by element to an output stream, re-indented with tabs, and lets the derived handler
// rewrite the values of the attributes it cares about. Character data is not copied.
//
// Every attribute value is written escaped, so the copy stays well-formed whatever it holds; the
// namespace declarations, which the reader reports as attributes, are copied like any other.
// Elements are told apart by namespace URI and local name.
#pragma once

#include <filterpipeline.h>

#include "saxhandlerbase.h"
#include "xpsmarkup.h"

class MarkupCopyHandler : public SaxHandlerBase {
public:
    HRESULT startDocument() override;
    HRESULT startElement(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName, int localNameLength,
                         const WCHAR* qName, int qNameLength, ISAXAttributes* attributes) override;
    HRESULT endElement(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName, int localNameLength,
                       const WCHAR* qName, int qNameLength) override;

    virtual HRESULT IncrementIndent();
    virtual HRESULT DecrementIndent();
    // One tab per indent level.
    virtual HRESULT AddIndent(CHeapWString* text);

protected:
    // output may be null here; startDocument then fails. The names are the handler's own, for
    // its log lines ("Class::startElement"...).
    MarkupCopyHandler(IPrintWriteStream* output, const WCHAR* startDocumentName, const WCHAR* startElementName,
                      const WCHAR* endElementName);
    ~MarkupCopyHandler() override;

    // The value to write for an attribute (given without namespace when it has none); value holds
    // the value as read and receives the rewritten one. Failures are thrown.
    virtual void RewriteAttribute(XpsElement element, const WCHAR* attributeNamespace, int attributeNamespaceLength,
                                  const WCHAR* localName, int localNameLength, CHeapWString& value) = 0;

    IPrintWriteStream* _output = nullptr;

private:
    const WCHAR* _startDocumentName;
    const WCHAR* _startElementName;
    const WCHAR* _endElementName;
    CHeapWString _lastElement;
    LONG _openTag = 0;
    LONG _indent = 0;
};
