/*
 * Parses a package XML part into an XmlPart that owns its libxml2 document. It refuses oversize
 * input, any document type declaration and a document with no root, and gives each failure a
 * one-line message that names the part. The refusal is carried from the internalSubset callback
 * back to Parse through the parser context's _private field. The free helpers read element names,
 * namespaces and unqualified attributes off the parsed tree.
 */
#include "host/package/xmlpart.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <mutex>

#include "host/package/packageerror.h"
#include "platform/text/wide.h"

namespace host::package::reading {

namespace {

void InitializeLibxml()
{
    // xmlInitParser runs once per process, on whichever thread first calls Parse.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// A document type declaration ends the parse: the package's XML has none, and entities declared
// in one could expand beyond any bound.
void RefuseDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    // The context arrives as the callback's user data. A non-null _private is what Parse checks
    // after the read, because a stopped parse otherwise looks like any other error.
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    parser->_private = parser;  // marks the refusal
    xmlStopParser(parser);
}

// Drops trailing newlines, carriage returns and spaces from a libxml2 message and turns inner line
// breaks into spaces. A null message gives "".
std::string OneLine(const char* message)
{
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

}  // namespace

XmlPart::~XmlPart()
{
    if (_document) xmlFreeDoc(_document);
}

XmlPart& XmlPart::operator=(XmlPart&& other) noexcept
{
    // A self-move is skipped, because freeing first would free the document it then keeps.
    if (this != &other) {
        if (_document) xmlFreeDoc(_document);
        _document = other._document;
        other._document = nullptr;
    }
    return *this;
}

HRESULT XmlPart::Parse(const std::string& bytes, std::string_view partName, XmlPart& part, PackageError& error)
{
    const std::string name(partName);
    // xmlCtxtReadMemory takes the length as an int, so the cast below is made only after this
    // bound.
    if (bytes.size() > kMaxBytes || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        return Fail(error, kBadPackage, name + " is too large for a package XML part");
    }
    InitializeLibxml();
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (parser == nullptr) return Fail(error, E_OUTOFMEMORY, "out of memory parsing " + name);
    // Set before the read so that any DOCTYPE reaches RefuseDocumentType. _private is cleared, so
    // afterwards a non-null value can only mean the refusal.
    parser->sax->internalSubset = RefuseDocumentType;
    parser->_private = nullptr;
    // NONET keeps libxml2 from fetching anything over the network. NOERROR and NOWARNING stop it
    // printing, since the error is read back from the context instead. NOCDATA merges CDATA into
    // text nodes.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    xmlDocPtr document = xmlCtxtReadMemory(parser, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options);
    HRESULT hr = S_OK;
    // The refusal is tested first, because a stopped parse also leaves an error and maybe no
    // document, which would otherwise give the generic message.
    if (parser->_private != nullptr) {
        hr = Fail(error, XML_E_PARSEERROR, "malformed XML in " + name + ": a document type declaration is not allowed");
    } else if (document == nullptr || !parser->wellFormed) {
        const xmlError* last = xmlCtxtGetLastError(parser);
        std::string detail = last && last->message ? OneLine(last->message) : std::string("not well-formed");
        // Many of libxml2's messages name the line already.
        if (last && last->line > 0 && detail.find(" line ") == std::string::npos) detail += " (line " + std::to_string(last->line) + ")";
        hr = Fail(error, XML_E_PARSEERROR, "malformed XML in " + name + ": " + detail);
    } else if (xmlDocGetRootElement(document) == nullptr) {
        hr = Fail(error, XML_E_PARSEERROR, "malformed XML in " + name + ": no root element");
    }
    // On failure any partial document is freed here. On success, assigning an empty XmlPart frees
    // the part's earlier document before the new one is stored.
    if (FAILED(hr)) {
        if (document) xmlFreeDoc(document);
    } else {
        part = XmlPart();
        part._document = document;
    }
    // The context is freed on every path from here; the early returns above come before it exists.
    xmlFreeParserCtxt(parser);
    return hr;
}

std::string_view NamespaceOf(const xmlNode* node)
{
    // Gives an empty view for no namespace, so IsElement matches such a node only against an empty
    // namespaceUri.
    if (node == nullptr || node->ns == nullptr || node->ns->href == nullptr) return {};
    return reinterpret_cast<const char*>(node->ns->href);
}

bool IsElement(const xmlNode* node, std::string_view namespaceUri, std::string_view localName)
{
    return node && node->type == XML_ELEMENT_NODE && node->name &&
           std::string_view(reinterpret_cast<const char*>(node->name)) == localName && NamespaceOf(node) == namespaceUri;
}

bool GetAttribute(const xmlNode* node, const char* name, std::u16string& value)
{
    value.clear();
    // xmlGetNoNsProp finds only attributes without a namespace and returns a copy, which must be
    // freed with xmlFree once it has been converted.
    xmlChar* text = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
    if (text == nullptr) return false;
    value = platform::text::FromUtf8(reinterpret_cast<const char*>(text));
    xmlFree(text);
    return true;
}

}  // namespace host::package::reading
