#include "platform/xml/push_parser.h"

#include <libxml/parserInternals.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/xml/libxml_support.h"

namespace platform::xml {

namespace {

// Big enough to keep the calls few, small enough that a large part streams in bounded memory.
constexpr size_t kChunkSize = 64 * 1024;

class StreamInput final : public InputSource {
public:
    explicit StreamInput(ISequentialStream* stream) : _stream(stream) { }
    HRESULT Read(char* buffer, size_t capacity, size_t& got) override
    {
        got = 0;
        if (_ended) return S_OK;
        ULONG read = 0;
        HRESULT hr = _stream->Read(buffer, static_cast<ULONG>(capacity), &read);
        if (FAILED(hr)) return hr;
        got = std::min<size_t>(read, capacity);
        // S_FALSE: fewer bytes than asked because the end was reached.
        if (hr == S_FALSE || got == 0) _ended = true;
        return S_OK;
    }

private:
    CComPtr<ISequentialStream> _stream;
    bool _ended = false;
};

class TextInput final : public InputSource {
public:
    explicit TextInput(std::string text) : _text(std::move(text)) { }
    HRESULT Read(char* buffer, size_t capacity, size_t& got) override
    {
        got = std::min(capacity, _text.size() - _position);
        std::memcpy(buffer, _text.data() + _position, got);
        _position += got;
        return S_OK;
    }
    bool IsConvertedText() const override { return true; }

private:
    std::string _text;
    size_t _position = 0;
};

class FileInput final : public InputSource {
public:
    explicit FileInput(std::FILE* file) : _file(file) { }
    ~FileInput() override { std::fclose(_file); }
    HRESULT Read(char* buffer, size_t capacity, size_t& got) override
    {
        got = std::fread(buffer, 1, capacity, _file);
        if (got == 0 && std::ferror(_file)) return STG_E_READFAULT;
        return S_OK;
    }

private:
    std::FILE* _file;
};

}  // namespace

HRESULT StreamSourceFromVariant(const VARIANT& input, std::unique_ptr<InputSource>& source)
{
    if (input.vt != VT_UNKNOWN && input.vt != VT_DISPATCH) return E_INVALIDARG;
    IUnknown* object = input.vt == VT_UNKNOWN ? input.punkVal : static_cast<IUnknown*>(input.pdispVal);
    if (object == nullptr) return E_INVALIDARG;
    CComPtr<ISequentialStream> stream;
    IStream* full = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_IStream, reinterpret_cast<void**>(&full))) && full) {
        stream.Attach(full);
    } else if (FAILED(object->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&stream))) || !stream) {
        return E_INVALIDARG;
    }
    source = std::make_unique<StreamInput>(stream);
    return S_OK;
}

std::unique_ptr<InputSource> TextSource(const WCHAR* text)
{
    return std::make_unique<TextInput>(ToXmlUtf8(text));
}

HRESULT FileSource(const std::string& path, std::unique_ptr<InputSource>& source)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return HresultFromErrno(errno);
    source = std::make_unique<FileInput>(file);
    return S_OK;
}

PushParser::PushParser(const xmlSAXHandler& handler, void* owner)
    : _handler(handler), _attributeDecl(handler.attributeDecl), _entityDecl(handler.entityDecl), _owner(owner)
{
    EnsureLibxml();
    _handler.initialized = XML_SAX2_MAGIC;
    _handler.serror = OnStructuredError;
    _handler.attributeDecl = OnAttributeDecl;
    _handler.entityDecl = OnEntityDecl;
    RefuseExternalResources(_handler);
}

PushParser::~PushParser()
{
    if (_context) {
        if (_context->myDoc) xmlFreeDoc(_context->myDoc);
        _context->myDoc = nullptr;
        xmlFreeParserCtxt(_context);
    }
}

PushParser* PushParser::From(void* parserContext)
{
    auto* context = static_cast<xmlParserCtxtPtr>(parserContext);
    return context ? static_cast<PushParser*>(context->_private) : nullptr;
}

namespace {

// The chunk buffer of a parse, taken from the thread's spare one and given back to it at the end:
// a thread parses page after page, and a block this large freed each time makes the allocator
// tidy all its free lists. A parse begun inside another's callback finds no spare and makes its own.
class ChunkBuffer {
public:
    ChunkBuffer() : _bytes(spare ? std::move(spare) : std::make_unique_for_overwrite<char[]>(kChunkSize)) { }
    ~ChunkBuffer()
    {
        if (!spare) spare = std::move(_bytes);
    }
    ChunkBuffer(const ChunkBuffer&) = delete;
    ChunkBuffer& operator=(const ChunkBuffer&) = delete;
    char* get() const { return _bytes.get(); }

private:
    // Not zeroed: only what a read filled is looked at.
    static thread_local std::unique_ptr<char[]> spare;
    std::unique_ptr<char[]> _bytes;
};

thread_local std::unique_ptr<char[]> ChunkBuffer::spare;

}  // namespace

HRESULT PushParser::Run(InputSource& source)
{
    const ChunkBuffer buffer;
    const LibxmlMessageScope quiet(OnContextFreeError, this);
    _limits = MarkupLimits(source.IsConvertedText() ? MarkupLimits::Input::ConvertedText : MarkupLimits::Input::Document);
    // The context sees the first four bytes at creation, to detect a byte order mark or UTF-16;
    // a source may give fewer in one read.
    size_t got = 0;
    HRESULT hr = S_OK;
    for (size_t read = 1; got < 4 && read > 0; got += read) {
        hr = source.Read(buffer.get() + got, kChunkSize - got, read);
        if (FAILED(hr)) return hr;
    }
    const size_t head = std::min<size_t>(got, 4);
    _inputBytes = got;
    if (!_limits.Scan(buffer.get(), got)) return Refused();
    _context = xmlCreatePushParserCtxt(&_handler, nullptr, buffer.get(), static_cast<int>(head), nullptr);
    if (_context == nullptr) return E_OUTOFMEMORY;
    _context->_private = this;
    xmlCtxtUseOptions(_context, SafeParserOptions(source.IsConvertedText()));
    if (source.IsConvertedText()) xmlSwitchEncoding(_context, XML_CHAR_ENCODING_UTF8);

    bool going = got <= head || Feed(buffer.get() + head, got - head);
    while (going) {
        hr = source.Read(buffer.get(), kChunkSize, got);
        if (FAILED(hr)) return hr;
        if (got == 0) break;
        _inputBytes += got;
        if (!_limits.Scan(buffer.get(), got)) return Refused();
        going = Feed(buffer.get(), got);
    }
    if (going) xmlParseChunk(_context, nullptr, 0, 1);

    if (_failure.code != S_OK) return _failure.code;
    if (_stopped) return E_ABORT;
    // libxml2 halts by itself where it cannot go on (input it cannot convert), without marking
    // the document as not well-formed.
    if (!going || !_context->wellFormed || !_context->nsWellFormed) {
        RecordFailure(u"The document is not well-formed.", _context->input ? _context->input->line : 0,
            _context->input ? _context->input->col : 0);
        return _failure.code;
    }
    return S_OK;
}

bool PushParser::Feed(const char* bytes, size_t size)
{
    if (_stopped || _context->instate == XML_PARSER_EOF) return false;
    xmlParseChunk(_context, bytes, static_cast<int>(size), 0);
    return !_stopped && _context->instate != XML_PARSER_EOF;
}

HRESULT PushParser::Refused()
{
    std::u16string reason = ToUtf16(reinterpret_cast<const xmlChar*>(_limits.Problem().c_str()));
    if (!reason.empty() && reason[0] >= u'a' && reason[0] <= u'z') reason[0] = static_cast<char16_t>(reason[0] - u'a' + u'A');
    // Refused ahead of the parser, whose position says nothing of where.
    RecordFailure(reason + u".", 0, 0);
    Stop();
    return _failure.code;
}

void PushParser::Stop()
{
    _stopped = true;
    // Only our own context: libxml2 parses entity content in a context of its own, and halting
    // that one leaves libxml2 looping. The entity's content is bounded and delivers nothing more
    // once _stopped is set.
    if (_context) xmlStopParser(_context);
}

void PushParser::Fail(const std::u16string& reason)
{
    RecordFailure(reason, _context && _context->input ? _context->input->line : 0,
        _context && _context->input ? _context->input->col : 0);
    Stop();
}

bool PushParser::AddExpansion(size_t bytes)
{
    _expandedBytes += bytes;
    if (ExpansionWithinBounds(_expandedBytes, _inputBytes)) return true;
    Fail(u"The document's entities expand beyond the limits for its size.");
    return false;
}

xmlDocPtr PushParser::TakeDocument()
{
    if (!_context) return nullptr;
    xmlDocPtr document = _context->myDoc;
    _context->myDoc = nullptr;
    return document;
}

void PushParser::RecordFailure(const std::u16string& reason, long line, long column, bool atContext)
{
    if (_failure.code != S_OK) return;
    _failure.code = XML_E_PARSEERROR;
    _failure.reason = reason;
    _failure.line = line;
    _failure.column = column;
    _failure.offset = _context && atContext ? static_cast<long>(std::max<long>(0, xmlByteConsumed(_context))) : 0;
}

void PushParser::OnContextFreeError(void* parser, xmlErrorPtr error)
{
    if (parser == nullptr || error == nullptr || error->level < XML_ERR_ERROR) return;
    static_cast<PushParser*>(parser)->RecordFailure(MessageText(error->message), 0, 0, false);
}

void PushParser::OnAttributeDecl(void* context, const xmlChar* element, const xmlChar* name, int type, int def,
    const xmlChar* defaultValue, xmlEnumerationPtr tree)
{
    PushParser* parser = From(context);
    if (parser && defaultValue && def != XML_ATTRIBUTE_IMPLIED && def != XML_ATTRIBUTE_REQUIRED &&
        !parser->_limits.ScanAttributeDefault(reinterpret_cast<const char*>(name))) {
        parser->Refused();
    }
    if (parser && parser->_attributeDecl) {
        parser->_attributeDecl(context, element, name, type, def, defaultValue, tree);
    } else if (tree) {
        xmlFreeEnumeration(tree);
    }
}

void PushParser::OnEntityDecl(void* context, const xmlChar* name, int type, const xmlChar* publicId,
    const xmlChar* systemId, xmlChar* content)
{
    PushParser* parser = From(context);
    if (parser == nullptr) return;
    if (type == XML_INTERNAL_GENERAL_ENTITY && content &&
        !parser->_limits.ScanEntityContent(reinterpret_cast<const char*>(content))) {
        parser->Refused();
        return;
    }
    if (parser->_entityDecl) parser->_entityDecl(context, name, type, publicId, systemId, content);
}

void PushParser::OnStructuredError(void* context, xmlErrorPtr error)
{
    PushParser* parser = From(context);
    if (parser == nullptr || error == nullptr || error->level < XML_ERR_ERROR) return;
    parser->RecordFailure(MessageText(error->message), error->line, error->int2);
    // Namespace errors (an undeclared prefix) leave libxml2 going; for us they end the document.
    parser->Stop();
}

}  // namespace platform::xml
