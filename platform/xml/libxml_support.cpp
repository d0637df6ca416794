#include "platform/xml/libxml_support.h"

#include <cerrno>
#include <mutex>

#include "platform/text/wide.h"
#include "platform/win32/kernel.h"

namespace platform::xml {

void EnsureLibxml()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

namespace {

void DropMessage(void*, const char*, ...) { }
void DropError(void*, xmlErrorPtr) { }

void StopOnError(void* context, xmlErrorPtr error)
{
    if (context != nullptr && error != nullptr && error->level == XML_ERR_FATAL) xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

void StopOnDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    if (context != nullptr) xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

}  // namespace

void StopAtDocumentType(xmlParserCtxtPtr context)
{
    if (context != nullptr && context->sax != nullptr) context->sax->internalSubset = StopOnDocumentType;
}

bool DocumentTypeStarted(const xmlParserCtxt* context)
{
    // libxml2 keeps the declared name in the context as it reads the declaration, before it calls
    // the handler that stops the parse.
    return context != nullptr && context->intSubName != nullptr;
}

void StopAtFirstError(xmlParserCtxtPtr context)
{
    if (context != nullptr && context->sax != nullptr) context->sax->serror = StopOnError;
}

LibxmlMessageScope::LibxmlMessageScope(xmlStructuredErrorFunc sink, void* data)
    : _generic(xmlGenericError), _genericContext(xmlGenericErrorContext), _structured(xmlStructuredError),
      _structuredContext(xmlStructuredErrorContext)
{
    xmlSetGenericErrorFunc(nullptr, DropMessage);
    xmlSetStructuredErrorFunc(sink ? data : nullptr, sink ? sink : DropError);
}

LibxmlMessageScope::~LibxmlMessageScope()
{
    xmlSetGenericErrorFunc(_genericContext, _generic);
    xmlSetStructuredErrorFunc(_structuredContext, _structured);
}

int SafeParserOptions(bool ignoreDeclaredEncoding)
{
    // Deliberately absent: XML_PARSE_NOENT and XML_PARSE_DTDLOAD (both make libxml2 load external
    // entities or subsets) and XML_PARSE_HUGE (which lifts the expansion and size limits).
    int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    if (ignoreDeclaredEncoding) options |= XML_PARSE_IGNORE_ENC;
    return options;
}

bool ExpansionWithinBounds(size_t expandedBytes, size_t inputBytes)
{
    constexpr size_t kAllowance = 10'000'000;
    constexpr size_t kFactor = 10;
    return expandedBytes <= kAllowance || expandedBytes / kFactor <= inputBytes;
}

namespace {
xmlParserInputPtr ResolveNothing(void*, const xmlChar*, const xmlChar*)
{
    return nullptr;
}
}  // namespace

void RefuseExternalResources(xmlSAXHandler& handler)
{
    handler.resolveEntity = ResolveNothing;
    handler.externalSubset = nullptr;
}

void AppendUtf16(std::u16string& out, const xmlChar* text, size_t length)
{
    // A UTF-8 sequence never takes fewer bytes than its UTF-16 form takes units, so the text is
    // written into room made once and the rest given back at the end.
    const size_t start = out.size();
    out.resize(start + length);
    char16_t* const first = out.data() + start;
    char16_t* next = first;
    size_t i = 0;
    while (i < length) {
        const unsigned char lead = text[i];
        if (lead < 0x80) {
            *next++ = static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        int trail = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
        char32_t value = lead & (0x3F >> trail);
        if (i + static_cast<size_t>(trail) >= length) {
            // A sequence cut by the end: libxml2 never hands one out, but stay in bounds.
            *next++ = u'\uFFFD';
            break;
        }
        for (int k = 1; k <= trail; ++k)
            value = (value << 6) | (text[i + k] & 0x3F);
        i += static_cast<size_t>(trail) + 1;
        if (value >= 0x10000) {
            value -= 0x10000;
            *next++ = static_cast<char16_t>(0xD800 + (value >> 10));
            *next++ = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
        } else {
            *next++ = static_cast<char16_t>(value);
        }
    }
    out.resize(start + static_cast<size_t>(next - first));
}

std::u16string ToUtf16(const xmlChar* text)
{
    std::u16string out;
    AppendUtf16(out, text);
    return out;
}

std::string ToXmlUtf8(const WCHAR* text)
{
    return platform::text::ToUtf8(text);
}

std::string ToXmlUtf8(std::u16string_view text)
{
    return platform::text::ToUtf8(text);
}

HRESULT ToBstr(std::u16string_view text, BSTR* out)
{
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT ToBstr(const xmlChar* text, BSTR* out)
{
    return ToBstr(ToUtf16(text), out);
}

HRESULT LocalFilePath(const WCHAR* pathOrUrl, std::string& path)
{
    std::u16string text = pathOrUrl ? pathOrUrl : u"";
    if (text.empty()) return E_INVALIDARG;
    const std::u16string_view fileScheme = u"file://";
    if (text.size() >= fileScheme.size() && _wcsnicmp(text.c_str(), fileScheme.data(), fileScheme.size()) == 0) {
        text.erase(0, fileScheme.size());
        if (text.empty()) return E_INVALIDARG;
    } else {
        // Any other scheme ("http://...") names something that is not a local file. A drive
        // letter ("C:\...") is one character before the colon, and no scheme is that short.
        const size_t colon = text.find(u':');
        if (colon != std::u16string::npos && colon > 1 && text.compare(colon, 3, u"://") == 0) return E_INVALIDARG;
    }
    path = platform::win32::NativePath(text);
    return S_OK;
}

HRESULT HresultFromErrno(int error)
{
    switch (error) {
    case ENOENT: return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case ENOTDIR: return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return E_ACCESSDENIED;
    case ENOMEM: return E_OUTOFMEMORY;
    case ENOSPC: return STG_E_MEDIUMFULL;
    default: return E_FAIL;
    }
}

std::string MessageLine(const char* message)
{
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

std::u16string MessageText(const char* message)
{
    return ToUtf16(XmlChars(MessageLine(message)));
}

}  // namespace platform::xml
