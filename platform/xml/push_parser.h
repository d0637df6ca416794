// Document input in bounded chunks, and the libxml2 push parser that both the SAX reader and the
// DOM loader run over it with the hardened settings. Internal to the XML services.
#pragma once

#include <libxml/parser.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/com/comptr.h"
#include "platform/com/stream.h"
#include "platform/com/variant.h"
#include "platform/xml/markup_limits.h"

namespace platform::xml {

// The bytes of one document.
class InputSource {
public:
    virtual ~InputSource() = default;
    // Reads up to capacity bytes; got is 0 at the end. A failure ends the parse with it.
    virtual HRESULT Read(char* buffer, size_t capacity, size_t& got) = 0;
    // True for text that was handed over as characters and converted to UTF-8 here: its
    // encoding declaration, if any, no longer describes the bytes.
    virtual bool IsConvertedText() const { return false; }
};

// A stream from a VARIANT of VT_UNKNOWN or VT_DISPATCH (IStream asked first, since some stream
// adapters answer only that, then ISequentialStream). E_INVALIDARG for anything else.
HRESULT StreamSourceFromVariant(const VARIANT& input, std::unique_ptr<InputSource>& source);
// The UTF-16 text as a document.
std::unique_ptr<InputSource> TextSource(const WCHAR* text);
// A local file (see LocalFilePath); fails with the HRESULT of the open error.
HRESULT FileSource(const std::string& path, std::unique_ptr<InputSource>& source);

struct ParseFailure {
    HRESULT code = S_OK;  // XML_E_PARSEERROR, or the failure of reading
    std::u16string reason;
    long line = 0;
    long column = 0;
    long offset = 0;  // bytes of input consumed when the error was found
};

// One parse over a source. The handler table is copied and hardened (structured errors to this
// object, external resources refused, the document type's attribute defaults and entities held
// to the markup limits); with sax2Defaults it is libxml2's tree builder, so the parse leaves a
// document. Every chunk is checked against the markup limits before libxml2 sees it, and nothing
// of libxml2's reaches the standard error. SAX callbacks get the parser context as their first
// argument; the PushParser is in its _private (also in the contexts that libxml2 makes to expand
// entities).
class PushParser {
public:
    PushParser(const xmlSAXHandler& handler, void* owner);
    ~PushParser();
    PushParser(const PushParser&) = delete;
    PushParser& operator=(const PushParser&) = delete;

    // S_OK for a complete, well-formed document; E_ABORT when Stop was called; the source's
    // read failure; XML_E_PARSEERROR when the document is not well-formed (see Failure).
    HRESULT Run(InputSource& source);

    static PushParser* From(void* parserContext);
    void* Owner() const { return _owner; }
    xmlParserCtxtPtr Context() const { return _context; }
    // Ends the parse from inside a callback. libxml2 may still finish the entity content it is in,
    // so callbacks check Stopped and pass nothing on once it is set.
    void Stop();
    bool Stopped() const { return _stopped; }
    // Records a failure of our own found while handling an event (first failure wins) and stops.
    void Fail(const std::u16string& reason);
    // Counts what entity references added to the document; false (and the parse failed) when that
    // is too much for the input read so far.
    bool AddExpansion(size_t bytes);
    size_t InputBytes() const { return _inputBytes; }
    const ParseFailure& Failure() const { return _failure; }
    // The document that the tree builder made; the caller owns it.
    xmlDocPtr TakeDocument();

private:
    static void OnStructuredError(void* context, xmlErrorPtr error);
    // Errors that libxml2 raises without a context (a failed encoding conversion): recorded only.
    static void OnContextFreeError(void* parser, xmlErrorPtr error);
    static void OnAttributeDecl(void* context, const xmlChar* element, const xmlChar* name, int type, int def,
        const xmlChar* defaultValue, xmlEnumerationPtr tree);
    static void OnEntityDecl(void* context, const xmlChar* name, int type, const xmlChar* publicId,
        const xmlChar* systemId, xmlChar* content);
    // atContext: the context may be asked how far it read (not while libxml2 converts input,
    // when its positions point into a buffer it is replacing).
    void RecordFailure(const std::u16string& reason, long line, long column, bool atContext = true);
    // Hands the bytes to libxml2; false once the parse is over (stopped, or halted by libxml2).
    bool Feed(const char* bytes, size_t size);
    HRESULT Refused();

    xmlSAXHandler _handler;
    attributeDeclSAXFunc _attributeDecl;  // the handler table's own
    entityDeclSAXFunc _entityDecl;
    MarkupLimits _limits;
    void* _owner;
    xmlParserCtxtPtr _context = nullptr;
    bool _stopped = false;
    size_t _inputBytes = 0;
    size_t _expandedBytes = 0;
    ParseFailure _failure;
};

}  // namespace platform::xml
