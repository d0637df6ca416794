#include "host/package/opc/xmlscan.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/xml/libxml_support.h"
#include "platform/xml/markup_limits.h"

namespace host::package {

namespace {

constexpr std::size_t kPieceSize = 64 * 1024;

std::string_view View(const xmlChar* text)
{
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

struct ParserFree {
    void operator()(xmlParserCtxtPtr parser) const { xmlFreeParserCtxt(parser); }
};

}  // namespace

std::optional<std::string_view> XmlElement::Attribute(std::string_view name) const
{
    const auto* attributes = static_cast<const xmlChar* const*>(_attributes);
    for (int i = 0; i < _count; ++i) {
        const xmlChar* const* attribute = attributes + 5 * i;
        if (attribute[2] != nullptr || View(attribute[0]) != name) continue;
        const auto* value = reinterpret_cast<const char*>(attribute[3]);
        const auto* end = reinterpret_cast<const char*>(attribute[4]);
        return std::string_view(value, static_cast<std::size_t>(end - value));
    }
    return std::nullopt;
}

// The parser's user data is the parser itself (as StopAtDocumentType needs it); the state is its
// private pointer.
struct XmlScanState {
    const XmlElementVisitor* visit = nullptr;
    int depth = 0;
    bool sawRoot = false;
    HRESULT visitorResult = S_OK;
    std::string contextFreeError;  // the first error libxml2 raised outside the parser (a failed conversion)

    static XmlScanState* Of(void* parser) { return static_cast<XmlScanState*>(static_cast<xmlParserCtxtPtr>(parser)->_private); }

    static void Start(void* context, const xmlChar* localName, const xmlChar*, const xmlChar* uri, int, const xmlChar**,
                      int attributeCount, int, const xmlChar** attributes)
    {
        XmlScanState* state = Of(context);
        const int depth = state->depth++;
        if (FAILED(state->visitorResult)) return;
        state->sawRoot = true;
        XmlElement element;
        element.depth = depth;
        element.namespaceUri = View(uri);
        element.localName = View(localName);
        element._attributes = attributes;
        element._count = attributeCount;
        try {
            state->visitorResult = (*state->visit)(element);
        } catch (const std::bad_alloc&) {
            state->visitorResult = E_OUTOFMEMORY;
        }
    }

    static void End(void* context, const xmlChar*, const xmlChar*, const xmlChar*) { --Of(context)->depth; }

    // libxml2 sends the parser's own errors here too, since the handler has no structured error
    // callback of its own: those, a namespace error among them, are the parser's to judge.
    static void ContextFreeError(void* context, xmlErrorPtr error)
    {
        auto* state = static_cast<XmlScanState*>(context);
        if (error == nullptr || error->ctxt != nullptr || error->level < XML_ERR_ERROR) return;
        if (state->contextFreeError.empty()) state->contextFreeError = platform::xml::MessageLine(error->message);
    }
};

HRESULT ScanXml(const XmlPieceReader& read, const XmlElementVisitor& visit, std::string& problem)
{
    problem.clear();
    platform::xml::EnsureLibxml();
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = &XmlScanState::Start;
    handler.endElementNs = &XmlScanState::End;

    XmlScanState state;
    state.visit = &visit;
    platform::xml::MarkupLimits limits;
    const platform::xml::LibxmlMessageScope quiet(&XmlScanState::ContextFreeError, &state);
    std::unique_ptr<xmlParserCtxt, ParserFree> parser(xmlCreatePushParserCtxt(&handler, nullptr, nullptr, 0, nullptr));
    if (!parser) return E_OUTOFMEMORY;
    parser->_private = &state;
    // A document type declaration ends the parse before anything in it is read.
    platform::xml::StopAtDocumentType(parser.get());
    // The predefined entities and character references are replaced in attribute values; with no
    // document type there are no other entities.
    xmlCtxtUseOptions(parser.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOENT);

    // After the visitor failed the rest is still parsed: markup that is not well-formed is the
    // first thing wrong with it, wherever the fault lies. libxml2 halts by itself on input it
    // cannot convert (also as the parse ends), without marking the document as not well-formed.
    bool ended = false;
    bool halted = false;
    while (!ended && !halted && parser->wellFormed) {
        const char* data = nullptr;
        std::size_t size = 0;
        HRESULT hr = read(data, size);
        if (FAILED(hr)) return hr;
        if (size == 0) {
            xmlParseChunk(parser.get(), nullptr, 0, 1);
            ended = true;
            continue;
        }
        while (size > 0 && !halted && parser->wellFormed) {
            const std::size_t piece = std::min(size, kPieceSize);
            if (!limits.Scan(data, piece)) {
                problem = limits.Problem();
                return XML_E_PARSEERROR;
            }
            xmlParseChunk(parser.get(), data, static_cast<int>(piece), 0);
            halted = parser->instate == XML_PARSER_EOF;
            data += piece;
            size -= piece;
        }
    }
    if (platform::xml::DocumentTypeStarted(parser.get())) {
        problem = "a document type declaration is not allowed";
        return XML_E_PARSEERROR;
    }
    if (parser->wellFormed && (halted || !state.contextFreeError.empty())) {
        problem = state.contextFreeError.empty() ? std::string("the markup cannot be read") : state.contextFreeError;
        return XML_E_PARSEERROR;
    }
    if (!parser->wellFormed) {
        const xmlError* last = xmlCtxtGetLastError(parser.get());
        problem = last && last->message ? platform::xml::MessageLine(last->message) : std::string("not well-formed");
        // Many of libxml2's messages name the line already.
        if (last && last->line > 0 && problem.find(" line ") == std::string::npos) problem += " (line " + std::to_string(last->line) + ")";
        return XML_E_PARSEERROR;
    }
    if (FAILED(state.visitorResult)) return state.visitorResult;
    if (!state.sawRoot) {
        problem = "no root element";
        return XML_E_PARSEERROR;
    }
    return S_OK;
}

HRESULT ScanXml(std::string_view bytes, const XmlElementVisitor& visit, std::string& problem)
{
    bool given = false;
    return ScanXml(
        [&](const char*& data, std::size_t& size) {
            data = bytes.data();
            size = given ? 0 : bytes.size();
            given = true;
            return S_OK;
        },
        visit, problem);
}

}  // namespace host::package
