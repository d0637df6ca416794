#include "platform/xml/declared_encoding.h"

#include <libxml/encoding.h>
#include <libxml/tree.h>
#include <libxml/xmlversion.h>

#include <climits>

#include "platform/xml/libxml_support.h"

namespace platform::xml {

namespace {

// More bytes than any character of any encoding takes, left over after a conversion: the
// converter is not getting on with the input, nor is the parser.
constexpr size_t kMostPending = 64;

// libxml2 2.9 runs ICU's converters (those it takes for names that iconv does not know, such as
// "windows-1200") as if every piece of input were the last: what they make of a document then
// depends on where its bytes were cut (a UTF-16 text loses characters, or comes out a call
// late), and the parser, which cuts them elsewhere than the limits do, reads another text than
// the one they checked.
bool ConvertsThroughIcu([[maybe_unused]] const xmlCharEncodingHandler& handler)
{
#ifdef LIBXML_ICU_ENABLED
    return handler.uconv_in != nullptr;
#else
    return false;
#endif
}

}  // namespace

std::unique_ptr<DeclaredEncodingDecoder> DeclaredEncodingDecoder::ForName(const std::string& name)
{
    EnsureLibxml();
    const LibxmlMessageScope quiet;
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(name.c_str());
    if (handler == nullptr) return nullptr;
    if (ConvertsThroughIcu(*handler)) {
        xmlCharEncCloseFunc(handler);
        return nullptr;
    }
    xmlBufferPtr in = xmlBufferCreate();
    xmlBufferPtr out = xmlBufferCreate();
    if (in == nullptr || out == nullptr) {
        if (in != nullptr) xmlBufferFree(in);
        if (out != nullptr) xmlBufferFree(out);
        xmlCharEncCloseFunc(handler);
        return nullptr;
    }
    return std::unique_ptr<DeclaredEncodingDecoder>(new DeclaredEncodingDecoder(handler, in, out));
}

DeclaredEncodingDecoder::DeclaredEncodingDecoder(_xmlCharEncodingHandler* handler, _xmlBuffer* in, _xmlBuffer* out)
    : _handler(handler), _in(in), _out(out)
{
}

DeclaredEncodingDecoder::~DeclaredEncodingDecoder()
{
    xmlBufferFree(_in);
    xmlBufferFree(_out);
    // Frees the converter's state where libxml2 made one for this handler alone.
    xmlCharEncCloseFunc(_handler);
}

bool DeclaredEncodingDecoder::Decode(const unsigned char* data, size_t size, std::string& utf8)
{
    if (_failed) return false;
    if (size == 0) return true;
    // A conversion that fails is the parser's to report when it gets there.
    const LibxmlMessageScope quiet;
    if (size > static_cast<size_t>(INT_MAX) || xmlBufferAdd(_in, data, static_cast<int>(size)) != 0) {
        _failed = true;
        return false;
    }
    // libxml2 converts what fits the room it makes for the text (twice the bytes), and leaves the
    // rest: again until nothing is left, or what is left waits for the bytes after it.
    size_t pending = static_cast<size_t>(xmlBufferLength(_in));
    for (;;) {
        const int written = xmlCharEncInFunc(_handler, _out, _in);
        utf8.append(reinterpret_cast<const char*>(xmlBufferContent(_out)), static_cast<size_t>(xmlBufferLength(_out)));
        xmlBufferEmpty(_out);
        const auto left = static_cast<size_t>(xmlBufferLength(_in));
        _failed = written < 0;
        if (_failed || left == 0 || left >= pending) break;
        pending = left;
    }
    _failed = _failed || static_cast<size_t>(xmlBufferLength(_in)) > kMostPending;
    return !_failed;
}

}  // namespace platform::xml
