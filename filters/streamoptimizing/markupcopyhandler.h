// The base of the two markup rewriters (page and remote resource dictionary): copies the markup
// element by element to an output stream, re-indented with tabs, and lets the derived handler
// rewrite the values of the attributes it cares about. Character data is not copied.
//
// Every attribute value is written escaped, so the copy stays well-formed whatever it holds; the
// namespace declarations, which the reader reports as attributes, are copied like any other.
// Elements are told apart by namespace URI and local name.
#pragma once

#include <string>

#include <filterpipeline.h>

#include "discardmanager.h"
#include "saxhandlerbase.h"
#include "xpsmarkup.h"

class MarkupCopyHandler : public SaxHandlerBase {
public:
    HRESULT startDocument() override;
    HRESULT startElement(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName, int localNameLength,
                         const WCHAR* qName, int qNameLength, ISAXAttributes* attributes) override;
    HRESULT endElement(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName, int localNameLength,
                       const WCHAR* qName, int qNameLength) override;

    // Replaces the discard manager asked about references; null is E_POINTER.
    virtual HRESULT SetDiscardManager(DiscardManager* manager);
    virtual HRESULT IncrementIndent();
    virtual HRESULT DecrementIndent();
    // One tab per indent level, up to 64.
    virtual HRESULT AddIndent(CHeapWString* text);

protected:
    // Keeps a reference to each of page (the page whose resources are asked about), output and
    // manager; any of them null is thrown as E_POINTER. The names are the handler's own, for its
    // log lines ("Class::startElement"...).
    MarkupCopyHandler(IFixedPage* page, IPrintWriteStream* output, DiscardManager* manager, const WCHAR* startDocumentName,
                      const WCHAR* startElementName, const WCHAR* endElementName);
    ~MarkupCopyHandler() override;

    // Whether the derived handler rewrites this attribute (given without namespace when it has
    // none); when it does, rewritten receives the value to write instead of value. Failures are
    // thrown.
    virtual bool RewriteAttribute(XpsElement element, const WCHAR* attributeNamespace, int attributeNamespaceLength,
                                  const WCHAR* localName, int localNameLength, const CHeapWString& value,
                                  CHeapWString& rewritten) = 0;

    IFixedPage* _page = nullptr;
    IPrintWriteStream* _output = nullptr;
    DiscardManager* _manager = nullptr;

private:
    const WCHAR* _startDocumentName;
    const WCHAR* _startElementName;
    const WCHAR* _endElementName;
    std::u16string _lastElement;
    LONG _openTag = 0;
    LONG _indent = 0;
    // Writes _text to the output as UTF-8, whole or as a failure. Failures are thrown.
    void WriteText();

    // The markup of the element in hand and its UTF-8 form, reused from element to element.
    std::u16string _text;
    std::string _bytes;
};
