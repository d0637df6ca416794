// The encoding that a document's XML declaration names, read with the converter that libxml2
// itself takes for that name: what the markup limits look at in such a document is then the text
// that the parser reads, whatever the encoding does with bytes below 0x80.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

struct _xmlCharEncodingHandler;
struct _xmlBuffer;

namespace platform::xml {

class DeclaredEncodingDecoder {
public:
    // The converter libxml2 takes for the name; null when it has none (libxml2 refuses the
    // document then), or has only one of ICU's, whose text depends on how the bytes were cut.
    static std::unique_ptr<DeclaredEncodingDecoder> ForName(const std::string& name);
    ~DeclaredEncodingDecoder();
    DeclaredEncodingDecoder(const DeclaredEncodingDecoder&) = delete;
    DeclaredEncodingDecoder& operator=(const DeclaredEncodingDecoder&) = delete;

    // Appends the UTF-8 of the next bytes to utf8; a character cut by the end of the bytes waits
    // for the next ones. False from the first bytes that do not convert on, and for every later
    // call: libxml2 reads nothing of the document beyond them.
    bool Decode(const unsigned char* data, size_t size, std::string& utf8);

private:
    DeclaredEncodingDecoder(_xmlCharEncodingHandler* handler, _xmlBuffer* in, _xmlBuffer* out);

    _xmlCharEncodingHandler* _handler;
    _xmlBuffer* _in;
    _xmlBuffer* _out;
    bool _failed = false;
};

}  // namespace platform::xml
