/*
 * Keeps a stack of the open elements and the namespace declarations in scope as SAX events arrive,
 * and hands each element's start and end to the derived schema's rule. Every event runs inside
 * Guarded, so anything it throws becomes the event's HRESULT instead of leaving through the
 * reader.
 */
#include "baseprintticketschema.h"

#include <new>

namespace {

// A text and its length as the reader passes them, up to any embedded null character.
std::u16string TextOf(const WCHAR* text, int length)
{
    // A null text or a length of zero or less gives the empty string. The text is cut at its first
    // null character: "ab", a null and "c" with length 4 give "ab".
    if (text == nullptr || length <= 0) return {};
    std::u16string_view view(text, static_cast<std::size_t>(length));
    return std::u16string(view.substr(0, view.find(u'\0')));
}

// Runs one event, turning what it throws into its result.
template <typename Event>
HRESULT Guarded(Event&& event)
{
    try {
        return event();
    } catch (HRESULT hr) {
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

}  // namespace

BasePrintTicketSchema::BasePrintTicketSchema(IXFFactory* factory) : XFSaxContentHandlerBase(factory) {}

// Pops the elements from the top of the stack, so the innermost element is released first.
BasePrintTicketSchema::~BasePrintTicketSchema()
{
    while (!_elements.empty()) _elements.pop_back();
}

const SchemaElement* BasePrintTicketSchema::CurrentElement() const noexcept
{
    return _elements.empty() ? nullptr : _elements.back().get();
}

HRESULT BasePrintTicketSchema::startPrefixMapping(const WCHAR* prefix, int prefixLength, const WCHAR* uri, int uriLength)
{
    return Guarded([&] {
        _namespaces.Push(TextOf(prefix, prefixLength), TextOf(uri, uriLength));
        return S_OK;
    });
}

HRESULT BasePrintTicketSchema::endPrefixMapping(const WCHAR* prefix, int prefixLength)
{
    return Guarded([&] {
        _namespaces.Pop(TextOf(prefix, prefixLength));
        return S_OK;
    });
}

HRESULT BasePrintTicketSchema::startElement(const WCHAR* namespaceUri, int namespaceUriLength, const WCHAR* localName,
                                            int localNameLength, const WCHAR* qualifiedName, int qualifiedNameLength,
                                            ISAXAttributes* attributes)
{
    return Guarded([&] {
        // A null name or a null attribute list fails the event before anything is pushed.
        if (qualifiedName == nullptr || attributes == nullptr) return E_INVALIDARG;
        _elements.push_back(std::make_unique<SchemaElement>(TextOf(qualifiedName, qualifiedNameLength),
                                                            TextOf(namespaceUri, namespaceUriLength),
                                                            TextOf(localName, localNameLength), attributes));
        return ValidateStartElement();
    });
}

HRESULT BasePrintTicketSchema::endElement(const WCHAR*, int, const WCHAR*, int, const WCHAR*, int)
{
    return Guarded([&] {
        // The rule runs before the pop so that CurrentElement still names the closing element. The
        // pop happens even when the rule fails.
        HRESULT hr = ValidateEndElement();
        if (!_elements.empty()) _elements.pop_back();
        return hr;
    });
}
