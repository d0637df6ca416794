// The limits that keep every XML read linear in the document's size, checked on the bytes before
// libxml2 parses them.
//
// libxml2 compares each attribute of a start tag with the ones before it, and looks a prefix up
// through every namespace declaration in scope, one by one. An element with many attributes, or
// many declarations in scope, thus costs it time that grows with the square of their number, and
// its own checks of these run only after the work is done. Real documents stay far below the
// limits (a page element has a dozen attributes, a print ticket declares a dozen namespaces).
//
// The bytes are read as libxml2 reads them: in UTF-16 when they start as UTF-16 (with or without
// a byte order mark), else as UTF-8 up to the encoding that the XML declaration names. From there
// on, text in an encoding other than UTF-8 or a single-byte set that extends ASCII is read after
// libxml2's own converter for that name made it UTF-8, so that a byte below 0x80 inside a
// character (Shift_JIS, Big5, GBK, ISO-2022, UTF-7 and the like) is never taken for markup.
//
// A document whose first bytes fix its encoding (a byte order mark, or UTF-16 without one) is read
// only when its declaration names exactly that encoding, in any case: "UTF-16" or the byte order
// of the start ("UTF-16LE", "UTF-16BE") for UTF-16, "UTF-8" after a UTF-8 mark. Any other name
// would either switch libxml2 to a converter part way into the document, at a point that depends
// on how far it had converted, where the converter may read on otherwise (one for "UNICODE" turns
// big-endian at a byte order mark found there), or be read by a rule of libxml2's own that later
// versions changed. Refusing such a name keeps the document read as its start says, whatever the
// converter or the version would do. A document that does not start as UTF-16 and names UTF-16,
// one that starts as UCS-4 or EBCDIC, and a name that libxml2 has no converter for, or only one of
// ICU's (whose text depends on where the bytes were cut, see declared_encoding.h), are refused as
// well, since that markup cannot be checked.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/declared_encoding.h"

namespace platform::xml {

// Attributes and namespace declarations on one start tag.
inline constexpr size_t kMaxAttributesPerElement = 256;
// Namespace declarations in scope at any element: its own and its ancestors'.
inline constexpr size_t kMaxNamespacesInScope = 256;

class MarkupLimits {
public:
    enum class Input {
        Document,       // bytes as stored: the encoding is detected and the declaration followed
        ConvertedText,  // text converted here: its declaration no longer applies
        EntityContent,  // markup in UTF-8 as libxml2 holds it, without a prolog
    };
    explicit MarkupLimits(Input input = Input::Document);

    // Reads the next bytes of the document. False once the document crossed a limit or uses an
    // encoding that cannot be checked; Problem() then says why, and every later call is false.
    bool Scan(const char* data, size_t size);
    bool Scan(std::string_view bytes) { return Scan(bytes.data(), bytes.size()); }
    // What was refused, as a clause: "the element Canvas has more than 256 attributes and
    // namespace declarations". Empty while nothing was.
    const std::string& Problem() const { return _problem; }
    // Whether a document type declaration started, for a reader that wants none.
    bool SawDocumentType() const { return _sawDocumentType; }

    // The namespace declarations of markup that an entity of the document stands for, as libxml2
    // will parse it: its start tags must keep to the attribute limit, and all the entities of a
    // document together may declare no more namespaces than may be in scope, since a reference
    // can put them in scope on top of the document's own. False (and Problem()) when they break
    // a limit.
    bool ScanEntityContent(std::string_view utf8);
    // Namespace declarations read so far, in scope or not.
    size_t DeclarationsSeen() const { return _declarationsSeen; }
    // An attribute that the document type gives a default value, which libxml2 adds to every
    // element of its kind: a namespace declaration is refused (it would be in scope once more at
    // every level of nesting, unseen in the markup), and the defaults of a document together may
    // be no more than the attributes of one element. False (and Problem()) when refused.
    bool ScanAttributeDefault(std::string_view name);

private:
    enum class Format { Unknown, Bytes, Utf16LE, Utf16BE, Refused };
    enum class State {
        Prolog,        // the first bytes: is there an XML declaration?
        Content,       // text between markup
        Open,          // after "<"
        Bang,          // after "<!": a comment, a CDATA section or the document type
        Comment,       // until "-->"
        Cdata,         // until "]]>"
        Instruction,   // until "?>"
        EndTag,        // until ">"
        ElementName,
        TagSpace,      // in a start tag between attributes
        AttributeName,
        BeforeEquals,
        BeforeValue,
        Value,
        TagSlash,      // "/" in a start tag, or "?" ending the XML declaration
        DoctypeOuter,  // "<!DOCTYPE" up to "[" or ">"
        DoctypeLiteral,
        Subset,        // the internal subset
        SubsetLiteral,
        SubsetOpen,    // "<" in the subset
        SubsetBang,    // "<!" in the subset
        SubsetDash,    // "<!-" in the subset
        SubsetComment,
        SubsetInstruction,
        AfterSubset,   // "]" up to ">"
        Refused,
    };

    bool DetectFormat(const unsigned char* data, size_t size, size_t& used);
    bool ScanUtf16(const unsigned char* data, size_t size);
    // Markup in bytes (UTF-16 units stand there as one byte, 0x80 for any unit outside ASCII).
    bool ScanBytes(const unsigned char* data, size_t size);
    // Bytes in the encoding that the XML declaration named, through its converter.
    bool ScanDecoded(const unsigned char* data, size_t size);
    bool Run(const unsigned char* p, const unsigned char* end);
    // A whole start tag from its name on, as it mostly is (name="value" pairs, all of it in the
    // bytes at hand, within the limits): where it ends, or null to read it byte by byte.
    const unsigned char* StartTagAtOnce(const unsigned char* p, const unsigned char* end);
    bool Refuse(std::string problem);

    void BeginStartTag();
    bool BeginAttribute();
    bool EndAttributeName();
    void EndStartTag(bool empty);
    void EndEndTag();
    bool CheckEncodingLabel();
    std::string ElementLabel() const;

    // The first bytes of a name or value, kept to look at, and its whole length.
    template <size_t Kept>
    struct Head {
        char bytes[Kept];
        size_t size = 0;
        size_t length = 0;

        void Clear() { size = length = 0; }
        void Append(const unsigned char* from, size_t count)
        {
            const size_t take = count < Kept - size ? count : Kept - size;
            for (size_t i = 0; i < take; ++i) bytes[size + i] = static_cast<char>(from[i]);
            size += take;
            length += count;
        }
        bool Whole() const { return size == length; }
        std::string_view View() const { return std::string_view(bytes, size); }
    };

    Input _input;
    Format _format = Format::Unknown;
    State _state = State::Prolog;
    std::string _problem;

    unsigned char _head[4] = {};  // the first bytes, until the encoding is known
    size_t _headSize = 0;
    bool _utf8Mark = false;  // the bytes started with UTF-8's byte order mark
    unsigned char _prolog[6] = {};  // the first markup bytes, until "<?xml " is told apart
    size_t _prologSize = 0;
    int _pendingByte = -1;  // the first byte of a UTF-16 unit cut by the end of a chunk

    // The start tag being read.
    bool _declaration = false;  // the XML declaration, read as a start tag
    Head<64> _elementName;  // for the message
    size_t _attributes = 0;
    size_t _declarations = 0;
    Head<8> _attributeName;  // enough to tell "xmlns", "xmlns:" and "encoding"
    bool _captureValue = false;  // the XML declaration's encoding
    bool _labelRead = false;  // a second encoding in the declaration is libxml2's error
    Head<128> _value;
    unsigned char _quote = 0;
    int _run = 0;  // "-" of "-->", "]" of "]]>", "?" of "?>" seen last
    std::string _bang;  // the letters after "<!" until they tell what follows

    // The declared encoding's converter once the declaration named one that needs it, the text
    // it made of the bytes at hand, and whether it met bytes that do not convert (libxml2 reads
    // nothing beyond them).
    std::unique_ptr<DeclaredEncodingDecoder> _decoder;
    std::string _decoded;
    bool _undecodable = false;

    // Declarations in scope: their sum, and per open element that declared any, its depth and
    // how many.
    size_t _depth = 0;
    size_t _inScope = 0;
    std::vector<std::pair<size_t, size_t>> _declaredAt;
    size_t _declarationsSeen = 0;
    size_t _entityDeclarations = 0;
    size_t _attributeDefaults = 0;
    bool _sawDocumentType = false;
};

}  // namespace platform::xml
