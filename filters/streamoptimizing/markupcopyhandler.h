// The base of the two markup rewriters (page and remote resource dictionary): copies the markup
// element by element to an output stream, re-indented with tabs, and lets the derived handler
// rewrite the values of the attributes it cares about. Character data is not copied.
//
// Every attribute value is written escaped, so the copy stays well-formed whatever it holds; the
// namespace declarations, which the reader reports as attributes, are copied like any other.
// Elements are told apart by namespace URI and local name.
//
// The markup is copied in UTF-8: the reader hands the elements over in UTF-8 (ISAXUtf8ElementHandler),
// and only the attributes that may name a part are made UTF-16 for the derived handler. The UTF-16
// events give the same copy.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <filterpipeline.h>

#include "discardmanager.h"
#include "saxhandlerbase.h"
#include "utf8element.h"
#include "xpsmarkup.h"

class MarkupCopyHandler : public SaxHandlerBase, public ISAXUtf8ElementHandler {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return SaxHandlerBase::AddRef(); }
    ULONG Release() override { return SaxHandlerBase::Release(); }

    HRESULT startDocument() override;
    HRESULT startElement(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName, int localNameLength,
                         const WCHAR* qName, int qNameLength, ISAXAttributes* attributes) override;
    HRESULT endElement(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName, int localNameLength,
                       const WCHAR* qName, int qNameLength) override;
    HRESULT startElementUtf8(std::string_view namespaceUri, std::string_view localName, std::string_view qualifiedName,
                             const SaxUtf8Attribute* attributes, size_t attributeCount) override;
    HRESULT endElementUtf8(std::string_view namespaceUri, std::string_view localName, std::string_view qualifiedName) override;
    HRESULT charactersUtf8(std::string_view) override { return S_OK; }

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
    // Whether the attribute that names a part in this kind of element is rewritten the same for
    // the same value throughout the markup: then it is rewritten once per value, and the copy
    // writes what it wrote before.
    virtual bool RewritesByValue(XpsElement) const { return false; }

    IFixedPage* _page = nullptr;
    IPrintWriteStream* _output = nullptr;
    DiscardManager* _manager = nullptr;

private:
    const WCHAR* _startDocumentName;
    const WCHAR* _startElementName;
    const WCHAR* _endElementName;
    std::string _lastElement;
    LONG _openTag = 0;
    LONG _indent = 0;
    // The start and end tags written by both kinds of events. Failures are thrown.
    void CopyStartTag(std::string_view namespaceUri, std::string_view localName, std::string_view qualifiedName,
                      const SaxUtf8Attribute* attributes, size_t attributeCount);
    void CopyEndTag(std::string_view qualifiedName);
    // Appends the attribute's value, rewritten when the derived handler rewrites it, escaped.
    void AppendValue(XpsElement element, const SaxUtf8Attribute& attribute);
    // Writes _text to the output, whole or as a failure. Failures are thrown.
    void WriteText();

    // The markup of the element in hand, reused from element to element.
    std::string _text;
    // The UTF-16 forms of the name and value of an attribute looked at closer.
    std::u16string _name16, _value16;
    std::string _namespaceUri;  // the namespace of the last element
    bool _xpsNamespace = false;  // whether _namespaceUri is an XPS one
    // What the attribute that names a part was written as, escaped, by its value, for each kind of
    // element that RewritesByValue: a page names the same few resources over and over.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    using WrittenValues = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;
    WrittenValues _writtenValues[3];
    // The UTF-16 events made UTF-8.
    Utf8Element _element;
    std::string _endName;
};
