// The SAX reader: libxml2's SAX2 push parser fed from a stream, a text or a file, with its events
// turned into ISAXContentHandler calls in UTF-16 (elements and text in UTF-8 for a handler that
// answers ISAXUtf8ElementHandler).
#include <libxml/SAX2.h>
#include <libxml/entities.h>

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "platform/text/wide.h"
#include "platform/xml/attribute_value.h"
#include "platform/xml/libxml_support.h"
#include "platform/xml/push_parser.h"
#include "platform/xml/sax_attributes.h"
#include "platform/xml/xml_classes.h"

namespace platform::xml {

namespace {

// The namespace URI reported for each xmlns declaration that is passed on as an attribute, here in
// UTF-16 and below in UTF-8.
constexpr std::u16string_view kXmlnsUri = u"http://www.w3.org/2000/xmlns/";
constexpr std::string_view kXmlnsUri8 = "http://www.w3.org/2000/xmlns/";

// libxml2 passes null for an absent name, such as a missing prefix or namespace, and this turns it
// into an empty view.
std::string_view Utf8View(const xmlChar* text)
{
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// Where the parse is; it keeps answering the last position after the parse ended.
class SaxLocator final : public ISAXLocator {
public:
    static SaxLocator* Create() { return new (std::nothrow) SaxLocator(); }

    // Resets the cached position so that a reused locator does not report the previous document's
    // last position before its first Refresh.
    void Begin(PushParser* parser, std::u16string systemId)
    {
        _parser = parser;
        _systemId = std::move(systemId);
        _line = _column = 0;
    }
    void End()
    {
        // Refreshes before dropping the parser, so the cached line and column hold the final
        // position once the parser is gone.
        Refresh();
        _parser = nullptr;
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISAXLocator)) {
            *ppv = static_cast<ISAXLocator*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++_references; }
    ULONG Release() override
    {
        ULONG count = --_references;
        if (count == 0) delete this;
        return count;
    }

    HRESULT getColumnNumber(int* pnColumn) override
    {
        if (pnColumn == nullptr) return E_POINTER;
        Refresh();
        *pnColumn = _column;
        return S_OK;
    }
    HRESULT getLineNumber(int* pnLine) override
    {
        if (pnLine == nullptr) return E_POINTER;
        Refresh();
        *pnLine = _line;
        return S_OK;
    }
    HRESULT getPublicId(const WCHAR** ppwchPublicId) override
    {
        if (ppwchPublicId == nullptr) return E_POINTER;
        *ppwchPublicId = nullptr;
        return S_OK;
    }
    HRESULT getSystemId(const WCHAR** ppwchSystemId) override
    {
        if (ppwchSystemId == nullptr) return E_POINTER;
        *ppwchSystemId = _systemId.empty() ? nullptr : _systemId.c_str();
        return S_OK;
    }

private:
    SaxLocator() = default;
    ~SaxLocator() = default;

    void Refresh()
    {
        // Without a live parser and input, the cached values stay as they are, which lets the
        // locator keep answering after End.
        if (_parser == nullptr || _parser->Context() == nullptr || _parser->Context()->input == nullptr) return;
        _line = _parser->Context()->input->line;
        _column = _parser->Context()->input->col;
    }

    std::atomic<ULONG> _references{1};
    PushParser* _parser = nullptr;
    std::u16string _systemId;
    int _line = 0;
    int _column = 0;
};

// The names of an open element, kept from its start to its end.
struct OpenElement {
    std::u16string uri;
    std::u16string localName;
    std::u16string qualifiedName;
    // The prefixes declared on this element, in declaration order, with an empty string for a
    // default declaration. They are ended after the element's end event.
    std::vector<std::u16string> prefixes;
};

class SaxReader final : public ISAXXMLReader {
public:
    SaxReader() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISAXXMLReader)) {
            *ppv = static_cast<ISAXXMLReader*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++_references; }
    ULONG Release() override
    {
        ULONG count = --_references;
        if (count == 0) delete this;
        return count;
    }

    HRESULT getFeature(const WCHAR* pwchName, VARIANT_BOOL* pvfValue) override
    {
        if (pvfValue == nullptr) return E_POINTER;
        bool value = false;
        if (!FixedFeature(pwchName, value)) return E_INVALIDARG;
        *pvfValue = value ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT putFeature(const WCHAR* pwchName, VARIANT_BOOL vfValue) override
    {
        bool value = false;
        if (!FixedFeature(pwchName, value)) return E_INVALIDARG;
        // A fixed feature may be set only to the value it already has. Asking for the other value
        // gives E_NOTIMPL, and an unknown name gives E_INVALIDARG.
        return (vfValue != VARIANT_FALSE) == value ? S_OK : E_NOTIMPL;
    }
    // No property is supported. With an output pointer the answer is E_INVALIDARG, and without one
    // it is E_POINTER.
    HRESULT getProperty(const WCHAR*, VARIANT* pvarValue) override { return pvarValue ? E_INVALIDARG : E_POINTER; }
    HRESULT putProperty(const WCHAR*, VARIANT) override { return E_INVALIDARG; }

    HRESULT getContentHandler(ISAXContentHandler** ppHandler) override { return _contentHandler.CopyTo(ppHandler); }
    HRESULT putContentHandler(ISAXContentHandler* pHandler) override
    {
        _contentHandler = pHandler;
        return S_OK;
    }
    HRESULT getErrorHandler(ISAXErrorHandler** ppHandler) override { return _errorHandler.CopyTo(ppHandler); }
    HRESULT putErrorHandler(ISAXErrorHandler* pHandler) override
    {
        _errorHandler = pHandler;
        return S_OK;
    }

    HRESULT parse(VARIANT varInput) override
    {
        std::unique_ptr<InputSource> source;
        // A BSTR is parsed as the document text itself. Any other variant must yield a stream, and
        // a failure there returns before any handler is called.
        if (varInput.vt == VT_BSTR) {
            source = TextSource(varInput.bstrVal);
        } else {
            HRESULT hr = StreamSourceFromVariant(varInput, source);
            if (FAILED(hr)) return hr;
        }
        return Parse(*source, u"");
    }

    HRESULT parseURL(const WCHAR* pwchUrl) override
    {
        std::string path;
        // The URL is turned into a local path first, and a failure there ends the call. The URL as
        // given, not the path, becomes the locator's system id.
        HRESULT hr = LocalFilePath(pwchUrl, path);
        if (FAILED(hr)) return hr;
        std::unique_ptr<InputSource> source;
        hr = FileSource(path, source);
        if (FAILED(hr)) return hr;
        return Parse(*source, pwchUrl);
    }

private:
    ~SaxReader() = default;

    static bool FixedFeature(const WCHAR* name, bool& value)
    {
        static const struct {
            const WCHAR* name;
            bool value;
        } kFeatures[] = {
            {u"http://xml.org/sax/features/namespaces", true},
            {u"http://xml.org/sax/features/namespace-prefixes", true},
            {u"http://xml.org/sax/features/external-general-entities", false},
            {u"http://xml.org/sax/features/external-parameter-entities", false},
        };
        // A null name counts as unknown, which gives E_INVALIDARG to both feature calls.
        if (name == nullptr) return false;
        for (const auto& feature : kFeatures) {
            if (wcscmp(name, feature.name) == 0) {
                value = feature.value;
                return true;
            }
        }
        return false;
    }

    HRESULT Parse(InputSource& source, std::u16string systemId)
    {
        // A parse started from a handler callback during another parse is refused, because the
        // per-parse state below is shared.
        if (_parsing) return E_UNEXPECTED;
        _parsing = true;
        _handlerResult = S_OK;
        _depth = 0;
        if (!_locator) _locator.Attach(SaxLocator::Create());
        // The locator and attribute list are created once and reused by later parses of the same
        // reader.
        if (!_attributes) _attributes.Attach(SaxAttributes::Create());
        if (!_locator || !_attributes) {
            _parsing = false;
            return E_OUTOFMEMORY;
        }
        // Held for the parse, so that a handler that drops the last outside reference does no harm.
        CComPtr<ISAXContentHandler> handler = _contentHandler;
        CComPtr<ISAXErrorHandler> errorHandler = _errorHandler;
        CComPtr<ISAXUtf8ElementHandler> utf8;
        // The UTF-8 interface is optional. When the handler does not answer it, utf8 stays null
        // and all events go out in UTF-16.
        if (handler) handler->QueryInterface(IID_ISAXUtf8ElementHandler, reinterpret_cast<void**>(&utf8));
        // The callbacks use raw pointers borrowed from these locals, which keep the handlers alive
        // until Parse returns.
        _handler = handler;
        _utf8 = utf8;

        // The reader is registered as the parser's owner, so that From can find it in each libxml2
        // callback.
        PushParser parser(Handlers(), this);
        _locator->Begin(&parser, std::move(systemId));
        HRESULT hr = S_OK;
        // The locator is handed over before any parse event. If the handler fails here, the
        // document is not parsed at all.
        if (handler) hr = handler->putDocumentLocator(_locator);
        if (SUCCEEDED(hr)) {
            hr = parser.Run(source);
            // A handler's failure takes precedence over the parser's own result, because Check
            // stopped the parse for it.
            if (FAILED(_handlerResult)) {
                hr = _handlerResult;
            } else if (hr == XML_E_PARSEERROR && errorHandler) {
                // Only a parse error goes to the error handler, together with the failure's reason
                // and the locator at its final position. The handler's return value is ignored and
                // hr is still returned.
                errorHandler->fatalError(_locator, parser.Failure().reason.c_str(), hr);
            } else if (SUCCEEDED(hr)) {
                // Any success code from the run is reported as plain S_OK.
                hr = S_OK;
            }
        }
        // This clean-up runs on every path once the parser was built, so a later parse finds
        // _parsing false and no borrowed handler pointers left over.
        _locator->End();
        _handler = nullptr;
        _utf8 = nullptr;
        _parsing = false;
        return hr;
    }

    static xmlSAXHandler Handlers()
    {
        xmlSAXHandler handlers;
        // Starts from libxml2's default SAX2 handlers. The callbacks not replaced here keep
        // building the document, including the entity declarations that OnReference looks up in
        // myDoc.
        xmlSAXVersion(&handlers, 2);
        handlers.startDocument = OnStartDocument;
        handlers.endDocument = OnEndDocument;
        // The SAX1 element callbacks are cleared so that only the namespace-aware ones fire.
        handlers.startElement = nullptr;
        handlers.endElement = nullptr;
        handlers.startElementNs = OnStartElement;
        handlers.endElementNs = OnEndElement;
        handlers.characters = OnCharacters;
        // CDATA sections and ignorable whitespace reach the handler as ordinary characters.
        handlers.cdataBlock = OnCharacters;
        handlers.ignorableWhitespace = OnCharacters;
        handlers.processingInstruction = OnProcessingInstruction;
        handlers.reference = OnReference;
        // Comments are not reported to the handler.
        handlers.comment = nullptr;
        return handlers;
    }

    // The reader behind a callback, or null once the parse was stopped.
    static SaxReader* From(void* context)
    {
        PushParser* parser = PushParser::From(context);
        // After a Stop, every later callback finds null here and calls no handler.
        if (parser == nullptr || parser->Stopped()) return nullptr;
        return static_cast<SaxReader*>(parser->Owner());
    }

    // False when the handler failed: its result ends the parse.
    bool Check(void* context, HRESULT hr)
    {
        if (SUCCEEDED(hr)) return true;
        _handlerResult = hr;
        // Stopping makes From return null in later callbacks, so no further handler call follows
        // this failure.
        PushParser::From(context)->Stop();
        return false;
    }

    // What the events of an entity's content carry counts against the expansion bounds (libxml2
    // parses that content in a context of its own). False when the parse was failed for it.
    static bool WithinBounds(void* context, size_t bytes)
    {
        PushParser* parser = PushParser::From(context);
        auto* current = static_cast<xmlParserCtxtPtr>(context);
        // Events raised in the document's own context are always within bounds. Only those raised
        // in an entity's separate context are charged to the parser's expansion total.
        return current == parser->Context() || parser->AddExpansion(bytes);
    }
    static constexpr size_t kEventCost = 16;  // so that many empty events count too

    static void OnStartDocument(void* context)
    {
        // Called first and whether or not there is a handler, so that myDoc exists before any
        // declaration is parsed.
        xmlSAX2StartDocument(context);  // the document that keeps the entity declarations
        if (SaxReader* reader = From(context); reader && reader->_handler)
            reader->Check(context, reader->_handler->startDocument());
    }

    static void OnEndDocument(void* context)
    {
        // Runs even when no reader is found, so libxml2's own document handling also finishes
        // after a stop.
        xmlSAX2EndDocument(context);
        if (SaxReader* reader = From(context); reader && reader->_handler)
            reader->Check(context, reader->_handler->endDocument());
    }

    static void OnStartElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
        int namespaceCount, const xmlChar** namespaces, int attributeCount, int, const xmlChar** attributes)
    {
        // StartElement charges its own cost, which depends on the attributes, so this wrapper does
        // not call WithinBounds.
        if (SaxReader* reader = From(context))
            reader->StartElement(
                context, localName, prefix, uri, namespaceCount, namespaces, attributeCount, attributes);
    }

    static void OnEndElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri)
    {
        SaxReader* reader = From(context);
        // Each end tag costs kEventCost. After a stop, nothing is charged and no event is sent.
        if (reader && WithinBounds(context, kEventCost)) reader->EndElement(context, localName, prefix, uri);
    }

    static void OnCharacters(void* context, const xmlChar* text, int length)
    {
        SaxReader* reader = From(context);
        // Empty runs are dropped. Each byte of text counts once toward the bounds, so a 100-byte
        // run costs 100.
        if (reader == nullptr || length <= 0 || !WithinBounds(context, static_cast<size_t>(length))) return;
        if (reader->_handler == nullptr) return;
        // A UTF-8 handler gets libxml2's bytes exactly as they are, with no conversion.
        if (reader->_utf8) {
            reader->Check(context,
                reader->_utf8->charactersUtf8(std::string_view(reinterpret_cast<const char*>(text), size_t(length))));
            return;
        }
        // _text is reused across calls to keep its capacity. The pointer handed to the handler
        // points into it and changes with the next characters event.
        reader->_text.clear();
        AppendUtf16(reader->_text, text, static_cast<size_t>(length));
        reader->Check(
            context, reader->_handler->characters(reader->_text.c_str(), static_cast<int>(reader->_text.size())));
    }

    static void OnProcessingInstruction(void* context, const xmlChar* target, const xmlChar* data)
    {
        SaxReader* reader = From(context);
        // A processing instruction costs kEventCost plus the lengths of its target and data. A
        // 3-byte target with 10 bytes of data costs 16 + 3 + 10 = 29.
        if (reader == nullptr || !WithinBounds(context, kEventCost + xmlStrlen(target) + xmlStrlen(data))) return;
        if (reader->_handler == nullptr) return;
        const std::u16string targetText = ToUtf16(target);
        const std::u16string dataText = ToUtf16(data);
        reader->Check(context,
            reader->_handler->processingInstruction(targetText.c_str(), static_cast<int>(targetText.size()),
                dataText.c_str(), static_cast<int>(dataText.size())));
    }

    // libxml2 reports every entity reference here after delivering the content of the internal
    // ones; only references whose content was not delivered are skipped entities.
    static void OnReference(void* context, const xmlChar* name)
    {
        SaxReader* reader = From(context);
        if (reader == nullptr || reader->_handler == nullptr) return;
        auto* parserContext = static_cast<xmlParserCtxtPtr>(context);
        // The entity is looked up in the document that xmlSAX2StartDocument created. A name that
        // is not found there is also reported as skipped.
        xmlEntityPtr entity = xmlGetDocEntity(parserContext->myDoc, name);
        // The content of internal entities, predefined ones included, was already delivered as
        // events, so reporting them as skipped would be wrong.
        if (entity && (entity->etype == XML_INTERNAL_GENERAL_ENTITY || entity->etype == XML_INTERNAL_PREDEFINED_ENTITY))
            return;
        const std::u16string nameText = ToUtf16(name);
        reader->Check(context, reader->_handler->skippedEntity(nameText.c_str(), static_cast<int>(nameText.size())));
    }

    void StartElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
        int namespaceCount, const xmlChar** namespaces, int attributeCount, const xmlChar** attributes)
    {
        // The cost is kEventCost plus the local name's length, then kEventCost plus the raw value
        // length per attribute. A 4-byte name with values of 5 and 7 bytes gives 20 + 21 + 23 =
        // 64.
        size_t size = kEventCost + xmlStrlen(localName);
        for (int i = 0; i < attributeCount; ++i)
            size += kEventCost + static_cast<size_t>(attributes[5 * i + 4] - attributes[5 * i + 3]);
        if (!WithinBounds(context, size)) return;
        // _open grows only when nesting goes deeper than before. Shallower levels reuse existing
        // entries and the capacity of their strings.
        if (_depth == _open.size()) _open.emplace_back();
        // The element is pushed even when there is no handler, so that EndElement's pop stays
        // balanced.
        OpenElement& element = _open[_depth++];
        if (_utf8) {
            StartElementUtf8(context, element, localName, prefix, uri, namespaceCount, namespaces, attributeCount,
                attributes);
            return;
        }
        // Refilled in place: the strings keep their room from element to element.
        element.uri.clear();
        AppendUtf16(element.uri, uri);
        element.localName.clear();
        AppendUtf16(element.localName, localName);
        element.qualifiedName.clear();
        if (prefix) {
            AppendUtf16(element.qualifiedName, prefix);
            element.qualifiedName.push_back(u':');
        }
        element.qualifiedName += element.localName;
        element.prefixes.clear();
        // Without a handler, only the element's names are kept and no attribute work is done.
        if (_handler == nullptr) return;

        // A handler that kept the previous list keeps it as it was.
        if (_attributes->IsHeldElsewhere()) {
            // A new list replaces the held one. Attach takes over Create's reference and releases
            // this reader's reference to the old list, which stays with its other holders.
            SaxAttributes* fresh = SaxAttributes::Create();
            if (fresh == nullptr) {
                Check(context, E_OUTOFMEMORY);
                return;
            }
            _attributes.Attach(fresh);
        }
        _attributes->Clear();

        // Namespace declarations come first in the list, as attributes named xmlns or
        // xmlns:prefix. The ordinary attributes follow in libxml2's order.
        for (int i = 0; i < namespaceCount; ++i) {
            const xmlChar* declaredPrefix = namespaces[2 * i];
            const std::u16string prefixText = ToUtf16(declaredPrefix);
            const std::u16string uriText = ToUtf16(namespaces[2 * i + 1]);
            std::u16string qualifiedName = u"xmlns";
            // A default declaration has a null prefix, so its local name is xmlns and it records
            // an empty prefix. For xmlns:a the local name is a and the qualified name is xmlns:a.
            if (declaredPrefix) qualifiedName += u":" + prefixText;
            _attributes->Add(
                kXmlnsUri, declaredPrefix ? std::u16string_view(prefixText) : u"xmlns", qualifiedName, uriText);
            element.prefixes.push_back(prefixText);
        }
        for (int i = 0; i < attributeCount; ++i) {
            const xmlChar** attribute = attributes + 5 * i;  // local name, prefix, URI, value, value end
            _attributeName.clear();
            if (attribute[1]) {
                AppendUtf16(_attributeName, attribute[1]);
                _attributeName.push_back(u':');
            }
            // The local name starts after the prefix and its colon. For x:id the prefix part takes
            // 2 units, and the local name is the view from offset 2.
            const size_t localStart = _attributeName.size();
            AppendUtf16(_attributeName, attribute[0]);
            _attributeUri.clear();
            AppendUtf16(_attributeUri, attribute[2]);
            const auto valueLength = static_cast<size_t>(attribute[4] - attribute[3]);
            // A failed expansion stops the element here. No prefix mapping or startElement is sent
            // for it.
            if (!ReadAttributeValue(context, attribute[3], valueLength)) return;
            _attributes->Add(_attributeUri, std::u16string_view(_attributeName).substr(localStart), _attributeName, _value);
        }

        // Prefix mappings start only after the whole list is built and before startElement, so the
        // handler has them in scope when the element arrives.
        if (!StartPrefixMappings(context, element, namespaces)) return;
        Check(context,
            _handler->startElement(element.uri.c_str(), static_cast<int>(element.uri.size()), element.localName.c_str(),
                static_cast<int>(element.localName.size()), element.qualifiedName.c_str(),
                static_cast<int>(element.qualifiedName.size()), _attributes));
    }

    bool StartPrefixMappings(void* context, const OpenElement& element, const xmlChar** namespaces)
    {
        for (size_t i = 0; i < element.prefixes.size(); ++i) {
            // prefixes[i] was taken from namespaces[2 * i], so index i in both still names the
            // same declaration.
            const std::u16string uriText = ToUtf16(namespaces[2 * i + 1]);
            if (!Check(context,
                    _handler->startPrefixMapping(element.prefixes[i].c_str(),
                        static_cast<int>(element.prefixes[i].size()), uriText.c_str(),
                        static_cast<int>(uriText.size()))))
                return false;
        }
        return true;
    }

    // The same events for a handler that takes its elements in UTF-8: the names and values are
    // handed on as libxml2 has them; only what is composed (qualified names, expanded values) is
    // written into _utf8Text.
    void StartElementUtf8(void* context, OpenElement& element, const xmlChar* localName, const xmlChar* prefix,
        const xmlChar* uri, int namespaceCount, const xmlChar** namespaces, int attributeCount,
        const xmlChar** attributes)
    {
        // No element names are stored here, because for a UTF-8 handler EndElement takes them from
        // libxml2's arguments.
        element.prefixes.clear();
        if (_handler == nullptr) return;
        _utf8Text.clear();
        _utf8Attributes.clear();
        _utf8Composed.clear();
        // Views into _utf8Text are made once it is complete, since it may move as it grows.
        auto compose = [this](std::initializer_list<std::string_view> pieces) {
            // Appends the pieces as one text and records its offset and length. It returns the
            // record's index rather than a view, because the buffer's address is not yet fixed.
            const size_t offset = _utf8Text.size();
            for (std::string_view piece : pieces) _utf8Text.append(piece);
            _utf8Composed.push_back({offset, _utf8Text.size() - offset});
            return _utf8Composed.size() - 1;
        };
        constexpr size_t kNone = size_t(-1);
        _utf8Pending.clear();  // per attribute: its composed qualified name and value, or kNone
        for (int i = 0; i < namespaceCount; ++i) {
            const xmlChar* declaredPrefix = namespaces[2 * i];
            // The qualified name xmlns is correct for a default declaration. A prefixed
            // declaration gets xmlns:prefix composed here and patched in below.
            SaxUtf8Attribute attribute{kXmlnsUri8, declaredPrefix ? Utf8View(declaredPrefix) : "xmlns", "xmlns",
                Utf8View(namespaces[2 * i + 1])};
            _utf8Attributes.push_back(attribute);
            _utf8Pending.push_back({declaredPrefix ? compose({"xmlns:", Utf8View(declaredPrefix)}) : kNone, kNone});
            element.prefixes.push_back(ToUtf16(declaredPrefix));
        }
        for (int i = 0; i < attributeCount; ++i) {
            const xmlChar** given = attributes + 5 * i;  // local name, prefix, URI, value, value end
            // The qualified name starts out as the local name and is replaced below when the
            // attribute has a prefix.
            SaxUtf8Attribute attribute{Utf8View(given[2]), Utf8View(given[0]), Utf8View(given[0]), {}};
            std::pair<size_t, size_t> pending{kNone, kNone};
            if (given[1]) pending.first = compose({Utf8View(given[1]), ":", attribute.localName});
            const auto valueLength = static_cast<size_t>(given[4] - given[3]);
            // A value with no & is handed on in place. Only a value with references is expanded
            // and copied into _utf8Text.
            if (std::memchr(given[3], '&', valueLength) == nullptr) {
                attribute.value = std::string_view(reinterpret_cast<const char*>(given[3]), valueLength);
            } else {
                if (!ExpandValue(context, given[3], valueLength)) return;
                // _expanded is copied now because the next attribute's expansion overwrites it.
                pending.second = compose({_expanded});
            }
            _utf8Attributes.push_back(attribute);
            _utf8Pending.push_back(pending);
        }
        auto composed = [this](size_t index) {
            return std::string_view(_utf8Text).substr(_utf8Composed[index].first, _utf8Composed[index].second);
        };
        // Views into _utf8Text are taken only now that it is complete. Taken earlier, a later
        // append could have moved the buffer under them.
        for (size_t i = 0; i < _utf8Attributes.size(); ++i) {
            if (_utf8Pending[i].first != kNone) _utf8Attributes[i].qualifiedName = composed(_utf8Pending[i].first);
            if (_utf8Pending[i].second != kNone) _utf8Attributes[i].value = composed(_utf8Pending[i].second);
        }
        if (!StartPrefixMappings(context, element, namespaces)) return;
        // The next QualifiedUtf8 call overwrites _utf8Name, so this view is used straight away.
        const std::string_view qualifiedName = QualifiedUtf8(localName, prefix);
        Check(context,
            _utf8->startElementUtf8(Utf8View(uri), Utf8View(localName), qualifiedName, _utf8Attributes.data(),
                _utf8Attributes.size()));
    }

    // The element's qualified name, composed in _utf8Name when it has a prefix.
    std::string_view QualifiedUtf8(const xmlChar* localName, const xmlChar* prefix)
    {
        if (prefix == nullptr) return Utf8View(localName);
        _utf8Name.assign(Utf8View(prefix));
        _utf8Name.push_back(':');
        _utf8Name.append(Utf8View(localName));
        return _utf8Name;
    }

    // An attribute value with references expanded into _expanded; false when the parse was failed
    // for it.
    bool ExpandValue(void* context, const xmlChar* value, size_t length)
    {
        auto* current = static_cast<xmlParserCtxtPtr>(context);
        PushParser* parser = PushParser::From(context);
        // A failed expansion fails the whole parse with this message, rather than being recorded
        // as a handler result.
        if (!ExpandAttributeValue(value, length, current->myDoc, _expanded)) {
            parser->Fail(u"An attribute value expands beyond the limits for a text.");
            return false;
        }
        // Only growth beyond the raw text counts toward the bounds. 10 raw bytes expanding to 50
        // add 40, and a value that shrinks adds nothing.
        return _expanded.size() <= length || parser->AddExpansion(_expanded.size() - length);
    }

    // An attribute's value into _value; false when the parse was failed for it.
    bool ReadAttributeValue(void* context, const xmlChar* value, size_t length)
    {
        _value.clear();
        // A value with no & needs no expansion and is converted straight from the raw bytes.
        if (std::memchr(value, '&', length) == nullptr) {
            AppendUtf16(_value, value, length);
            return true;
        }
        if (!ExpandValue(context, value, length)) return false;
        AppendUtf16(_value, XmlChars(_expanded), _expanded.size());
        return true;
    }

    void EndElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri)
    {
        // An end with no recorded start is ignored, so _depth never goes below zero.
        if (_depth == 0) return;
        // The entry stays in _open after the pop. The reference is used only within this call,
        // before a later StartElement reuses the entry.
        const OpenElement& element = _open[--_depth];
        if (_handler == nullptr) return;
        if (_utf8) {
            if (!Check(context,
                    _utf8->endElementUtf8(Utf8View(uri), Utf8View(localName), QualifiedUtf8(localName, prefix))))
                return;
        } else if (!Check(context,
                _handler->endElement(element.uri.c_str(), static_cast<int>(element.uri.size()),
                    element.localName.c_str(), static_cast<int>(element.localName.size()),
                    element.qualifiedName.c_str(), static_cast<int>(element.qualifiedName.size()))))
            return;
        // Mappings end after the element's end event, in the order they were declared.
        for (const std::u16string& prefix : element.prefixes) {
            if (!Check(context, _handler->endPrefixMapping(prefix.c_str(), static_cast<int>(prefix.size())))) return;
        }
    }

    std::atomic<ULONG> _references{1};
    CComPtr<ISAXContentHandler> _contentHandler;
    CComPtr<ISAXErrorHandler> _errorHandler;

    // State of the parse in progress.
    bool _parsing = false;
    // Borrowed for one parse only; the locals in Parse hold the references.
    ISAXContentHandler* _handler = nullptr;
    ISAXUtf8ElementHandler* _utf8 = nullptr;  // the handler, when it takes elements in UTF-8
    // The result of the handler call that stopped the parse. Parse returns it in place of the
    // parser's own result.
    HRESULT _handlerResult = S_OK;
    CComPtr<SaxLocator> _locator;
    CComPtr<SaxAttributes> _attributes;
    std::vector<OpenElement> _open;  // reused across elements; _depth of them are open
    size_t _depth = 0;
    std::u16string _text;
    std::u16string _value;
    std::u16string _attributeName;  // the qualified name; the local name is its tail
    std::u16string _attributeUri;
    // UTF-8 result of the latest attribute-value expansion, shared by both paths and overwritten
    // by each expansion.
    std::string _expanded;
    // For a UTF-8 handler: the composed texts, where each lies in _utf8Text, and which attribute's
    // qualified name and value are composed ones (index into _utf8Composed, or none).
    std::string _utf8Text;
    std::string _utf8Name;
    // Offset and length pairs into _utf8Text, one per composed text.
    std::vector<std::pair<size_t, size_t>> _utf8Composed;
    std::vector<std::pair<size_t, size_t>> _utf8Pending;
    std::vector<SaxUtf8Attribute> _utf8Attributes;
};

}  // namespace

HRESULT CreateSaxXmlReader(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // The new reader starts with one reference. QueryInterface adds the caller's on success and
    // Release drops the initial one, so the caller ends up with the only reference, or the reader
    // is deleted when the interface is not supported.
    auto* reader = new (std::nothrow) SaxReader();
    if (reader == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = reader->QueryInterface(riid, ppv);
    reader->Release();
    return hr;
}

}  // namespace platform::xml
