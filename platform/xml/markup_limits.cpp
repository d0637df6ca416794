#include "platform/xml/markup_limits.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::xml {

namespace {

// White space in markup.
constexpr auto kSpace = [] {
    std::array<bool, 256> space{};
    for (unsigned char c : {' ', '\t', '\n', '\r'}) space[c] = true;
    return space;
}();

bool IsMarkupSpace(unsigned char c)
{
    return kSpace[c];
}

// What ends a name in a tag. Anything else belongs to it as far as the limits go; libxml2 refuses
// what is not a name character, and stops there.
constexpr auto kEndsName = [] {
    std::array<bool, 256> ends{};
    for (unsigned char c : {' ', '\t', '\n', '\r', '>', '/', '<', '=', '"', '\'', '?'}) ends[c] = true;
    return ends;
}();

bool EndsName(unsigned char c)
{
    return kEndsName[c];
}

// The end of a name that starts at p: the first byte that ends it, or end.
const unsigned char* NameEnd(const unsigned char* p, const unsigned char* end)
{
    while (p < end && !kEndsName[*p]) ++p;
    return p;
}

// The first of a or b in [p, end), or end: sixteen or eight bytes at a time, since values are
// mostly too short for memchr to pay for its call, twice.
const unsigned char* FindEither(const unsigned char* p, const unsigned char* end, unsigned char a, unsigned char b)
{
#if defined(__SSE2__)
    const __m128i wantA = _mm_set1_epi8(static_cast<char>(a));
    const __m128i wantB = _mm_set1_epi8(static_cast<char>(b));
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int found = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, wantA), _mm_cmpeq_epi8(bytes, wantB)));
        if (found != 0) return p + std::countr_zero(static_cast<unsigned>(found));
        p += 16;
    }
#else
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    // The high bit of each byte equal to value (and maybe of bytes after one, which a first match
    // never has before it).
    auto equalTo = [](std::uint64_t bytes, unsigned char value) {
        const std::uint64_t zeroWhereEqual = bytes ^ (kOnes * value);
        return (zeroWhereEqual - kOnes) & ~zeroWhereEqual & kHighs;
    };
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if (const std::uint64_t found = equalTo(word, a) | equalTo(word, b)) {
            if constexpr (std::endian::native == std::endian::little) return p + std::countr_zero(found) / 8;
            break;
        }
        p += 8;
    }
#endif
    while (p < end && *p != a && *p != b) ++p;
    return p;
}

std::string UpperLabel(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A name of the form prefix + digits (at most `digits` of them).
bool NumberedName(const std::string& label, std::string_view prefix, size_t digits)
{
    if (label.size() <= prefix.size() || label.size() > prefix.size() + digits || !label.starts_with(prefix)) return false;
    return std::all_of(label.begin() + static_cast<std::ptrdiff_t>(prefix.size()), label.end(),
        [](char c) { return c >= '0' && c <= '9'; });
}

// Encodings in which every byte below 0x80 stands for that ASCII character, and no character is
// made of such a byte and others: UTF-8 and the single-byte sets that extend ASCII. Their bytes
// are read as they stand; any other encoding through its converter.
bool KeepsAsciiMarkup(const std::string& label)
{
    static const char* const kNames[] = {"UTF-8", "UTF8", "US-ASCII", "ASCII", "ISO-LATIN-1", "LATIN1", "KOI8-R", "KOI8-U"};
    for (const char* name : kNames)
        if (label == name) return true;
    for (std::string_view iso : {"ISO-8859-", "ISO8859-", "ISO_8859-"})
        if (NumberedName(label, iso, 2)) return true;
    return NumberedName(label, "WINDOWS-125", 1) || NumberedName(label, "CP125", 1);
}

// The names of UTF-16 in either byte order, as a document that does not start as UTF-16 may not
// declare it.
bool NamesAnyUtf16(const std::string& label)
{
    return label == "UTF-16" || label == "UTF16";
}

// The names that say exactly the encoding that a document's start fixed: UTF-16, or its byte
// order; UTF-8 after a UTF-8 mark. No other spelling, however a libxml2 version reads it.
bool NamesUtf16As(const std::string& label, bool littleEndian)
{
    return label == "UTF-16" || label == (littleEndian ? "UTF-16LE" : "UTF-16BE");
}

// A name as XML writes an encoding: a letter, then letters, digits, ".", "_" and "-".
bool IsEncodingName(std::string_view name)
{
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    return !name.empty() && letter(name[0]) && std::all_of(name.begin() + 1, name.end(), [&](char c) {
        return letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    });
}

}  // namespace

MarkupLimits::MarkupLimits(Input input) : _input(input)
{
    if (input == Input::EntityContent) {
        _format = Format::Bytes;
        _state = State::Content;
    }
}

bool MarkupLimits::Refuse(std::string problem)
{
    if (_problem.empty()) _problem = std::move(problem);
    _state = State::Refused;
    return false;
}

bool MarkupLimits::Scan(const char* data, size_t size)
{
    if (_state == State::Refused) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    if (_decoder) return ScanDecoded(p, size);
    if (_format == Format::Unknown) {
        const size_t take = std::min(size, sizeof _head - _headSize);
        std::memcpy(_head + _headSize, p, take);
        _headSize += take;
        p += take;
        size -= take;
        if (_headSize < sizeof _head) return true;
        size_t orderMark = 0;
        if (!DetectFormat(_head, _headSize, orderMark)) return false;
        const unsigned char* head = _head + orderMark;
        const size_t headSize = _headSize - orderMark;
        if (!(_format == Format::Bytes ? ScanBytes(head, headSize) : ScanUtf16(head, headSize))) return false;
    }
    return _format == Format::Bytes ? ScanBytes(p, size) : ScanUtf16(p, size);
}

// As libxml2 tells the encoding from the first four bytes.
bool MarkupLimits::DetectFormat(const unsigned char* h, size_t, size_t& orderMark)
{
    auto starts = [h](std::initializer_list<unsigned char> bytes) { return std::equal(bytes.begin(), bytes.end(), h); };
    orderMark = 0;
    if (starts({0, 0, 0, '<'}) || starts({'<', 0, 0, 0}) || starts({0, 0, '<', 0}) || starts({0, '<', 0, 0}) ||
        starts({0x4C, 0x6F, 0xA7, 0x94})) {
        _format = Format::Refused;
        return Refuse("the document's encoding (UCS-4 or EBCDIC) is not supported");
    }
    if (starts({0, '<', 0, '?'})) {
        _format = Format::Utf16BE;
    } else if (starts({'<', 0, '?', 0})) {
        _format = Format::Utf16LE;
    } else if (starts({0xEF, 0xBB, 0xBF})) {
        _format = Format::Bytes;
        _utf8Mark = true;
        orderMark = 3;
    } else if (starts({0xFE, 0xFF})) {
        _format = Format::Utf16BE;
        orderMark = 2;
    } else if (starts({0xFF, 0xFE})) {
        _format = Format::Utf16LE;
        orderMark = 2;
    } else {
        _format = Format::Bytes;
    }
    return true;
}

bool MarkupLimits::ScanUtf16(const unsigned char* data, size_t size)
{
    // Each unit becomes one byte: itself when it is ASCII, 0x80 when it is not.
    unsigned char mapped[4096];
    const int low = _format == Format::Utf16LE ? 0 : 1;
    auto map = [low](unsigned char first, unsigned char second) {
        const unsigned char lowByte = low == 0 ? first : second;
        const unsigned char highByte = low == 0 ? second : first;
        return static_cast<unsigned char>(highByte == 0 && lowByte < 0x80 ? lowByte : 0x80);
    };
    if (_pendingByte >= 0 && size > 0) {
        const unsigned char unit = map(static_cast<unsigned char>(_pendingByte), data[0]);
        _pendingByte = -1;
        ++data;
        --size;
        if (!ScanBytes(&unit, 1)) return false;
    }
    while (size >= 2) {
        const size_t units = std::min(size / 2, sizeof mapped);
        for (size_t k = 0; k < units; ++k) mapped[k] = map(data[2 * k], data[2 * k + 1]);
        if (!ScanBytes(mapped, units)) return false;
        data += 2 * units;
        size -= 2 * units;
    }
    if (size == 1) _pendingByte = data[0];
    return true;
}

bool MarkupLimits::ScanDecoded(const unsigned char* data, size_t size)
{
    // In pieces, so that the text made of them stays small.
    constexpr size_t kPiece = 16 * 1024;
    while (size > 0 && !_undecodable) {
        const size_t piece = std::min(size, kPiece);
        _decoded.clear();
        _undecodable = !_decoder->Decode(data, piece, _decoded);
        const auto* text = reinterpret_cast<const unsigned char*>(_decoded.data());
        if (!Run(text, text + _decoded.size())) return false;
        data += piece;
        size -= piece;
    }
    return true;
}

bool MarkupLimits::ScanBytes(const unsigned char* data, size_t size)
{
    if (_state != State::Prolog) return Run(data, data + size);
    // The XML declaration is told apart by its first six bytes, "<?xml" and a blank.
    const size_t take = std::min(size, sizeof _prolog - _prologSize);
    std::memcpy(_prolog + _prologSize, data, take);
    _prologSize += take;
    if (_prologSize < sizeof _prolog) return true;
    if (std::memcmp(_prolog, "<?xml", 5) == 0 && IsMarkupSpace(_prolog[5])) {
        BeginStartTag();
        _declaration = true;
        _state = State::TagSpace;
    } else {
        _state = State::Content;
        if (!Run(_prolog, _prolog + sizeof _prolog)) return false;
    }
    return Run(data + take, data + size);
}

void MarkupLimits::BeginStartTag()
{
    _elementName.Clear();
    _attributes = 0;
    _declarations = 0;
    _declaration = false;
}

bool MarkupLimits::BeginAttribute()
{
    _attributeName.Clear();
    if (_declaration) return true;
    if (++_attributes <= kMaxAttributesPerElement) return true;
    return Refuse(ElementLabel() + " has more than " + std::to_string(kMaxAttributesPerElement) +
                  " attributes and namespace declarations");
}

bool MarkupLimits::EndAttributeName()
{
    if (_declaration) {
        _captureValue = !_labelRead && _attributeName.Whole() && _attributeName.View() == "encoding";
        _value.Clear();
        return true;
    }
    const std::string_view name = _attributeName.View();
    const bool declares = (_attributeName.Whole() && name == "xmlns") || (_attributeName.length > 6 && name.starts_with("xmlns:"));
    if (!declares) return true;
    ++_declarationsSeen;
    if (_inScope + ++_declarations <= kMaxNamespacesInScope) return true;
    return Refuse(ElementLabel() + " has more than " + std::to_string(kMaxNamespacesInScope) + " namespace declarations in scope");
}

bool MarkupLimits::CheckEncodingLabel()
{
    _labelRead = true;
    if (_input != Input::Document) return true;
    const std::string value(_value.View());
    const std::string label = UpperLabel(value);
    bool kept = _value.Whole() && IsEncodingName(value);
    if (kept && _format != Format::Bytes) {
        // The start fixed the encoding: only the name of that encoding (see the header).
        kept = NamesUtf16As(label, _format == Format::Utf16LE);
    } else if (kept && _utf8Mark) {
        kept = label == "UTF-8";
    } else if (kept) {
        // libxml2 refuses UTF-16 in a document that does not start as UTF-16, so refusing it here
        // costs nothing and depends on no version's rule; any other name, it reads the bytes
        // after the name's closing quote with.
        if (NamesAnyUtf16(label)) {
            kept = false;
        } else if (KeepsAsciiMarkup(label)) {
            return true;
        } else {
            _decoder = DeclaredEncodingDecoder::ForName(value);
            kept = _decoder != nullptr;
        }
    }
    if (kept) return true;
    const bool printable = std::all_of(value.begin(), value.end(), [](char c) { return c > ' ' && c < 0x7F && c != '"'; });
    return Refuse(printable && _value.Whole() ? "the document's encoding \"" + value + "\" is not supported"
                                              : std::string("the document's encoding is not supported"));
}

void MarkupLimits::EndStartTag(bool empty)
{
    _state = State::Content;
    if (_declaration) {
        _declaration = false;
        return;
    }
    if (empty) return;
    if (_declarations > 0) {
        _declaredAt.emplace_back(_depth, _declarations);
        _inScope += _declarations;
    }
    ++_depth;
}

void MarkupLimits::EndEndTag()
{
    _state = State::Content;
    if (_depth == 0) return;
    --_depth;
    if (!_declaredAt.empty() && _declaredAt.back().first == _depth) {
        _inScope -= _declaredAt.back().second;
        _declaredAt.pop_back();
    }
}

std::string MarkupLimits::ElementLabel() const
{
    const std::string_view name = _elementName.View();
    const bool shown = !name.empty() && _elementName.Whole() && std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7F; });
    return shown ? "the element " + std::string(name) : std::string("an element");
}

bool MarkupLimits::ScanEntityContent(std::string_view utf8)
{
    if (_state == State::Refused) return false;
    MarkupLimits content(Input::EntityContent);
    if (!content.Scan(utf8)) return Refuse("in an entity of the document, " + content.Problem());
    _entityDeclarations += content.DeclarationsSeen();
    if (_entityDeclarations <= kMaxNamespacesInScope) return true;
    return Refuse("the document's entities declare more than " + std::to_string(kMaxNamespacesInScope) + " namespaces");
}

bool MarkupLimits::ScanAttributeDefault(std::string_view name)
{
    if (_state == State::Refused) return false;
    // A default declaration would be made on every element of its kind, nested ones too: the
    // declarations in scope could grow without a trace in the markup.
    if (name == "xmlns" || name.starts_with("xmlns:"))
        return Refuse("the document type gives a namespace declaration a default value");
    if (++_attributeDefaults <= kMaxAttributesPerElement) return true;
    return Refuse("the document type gives more than " + std::to_string(kMaxAttributesPerElement) + " attributes a default value");
}

const unsigned char* MarkupLimits::StartTagAtOnce(const unsigned char* p, const unsigned char* end)
{
    const unsigned char* q = NameEnd(p, end);
    size_t attributes = 0;
    size_t declarations = 0;
    for (;;) {
        while (q < end && IsMarkupSpace(*q)) ++q;
        if (q == end) return nullptr;
        if (EndsName(*q)) {
            const bool empty = *q == '/';
            if (empty && (end - q < 2 || q[1] != '>')) return nullptr;
            q += empty;
            if (*q != '>') return nullptr;
            if (!empty && declarations > 0) {
                _declaredAt.emplace_back(_depth, declarations);
                _inScope += declarations;
            }
            _depth += !empty;
            _declarationsSeen += declarations;
            _state = State::Content;
            return q + 1;
        }
        const unsigned char* name = q;
        q = NameEnd(q, end);
        if (++attributes > kMaxAttributesPerElement) return nullptr;
        if (name[0] == 'x' && q - name >= 5 && std::memcmp(name, "xmlns", 5) == 0 && (q - name == 5 || name[5] == ':') &&
            _inScope + ++declarations > kMaxNamespacesInScope)
            return nullptr;
        if (end - q < 2 || q[0] != '=' || (q[1] != '"' && q[1] != '\'')) return nullptr;
        q = FindEither(q + 2, end, q[1], '<');
        if (q == end || *q == '<') return nullptr;
        ++q;
    }
}

// The markup state machine. Text, attribute values and the like are skipped with memchr; only the
// bytes of tags are looked at one by one. Where the markup is not what XML allows, the machine
// goes on as libxml2 does after such an error, at the same byte as text: it never reads less
// markup into a tag than libxml2 does.
bool MarkupLimits::Run(const unsigned char* p, const unsigned char* end)
{
    while (p < end) {
        const unsigned char c = *p;
        switch (_state) {
        case State::Prolog:
        case State::Refused:
            return _state != State::Refused;
        case State::Content: {
            const auto* open = static_cast<const unsigned char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
            if (open == nullptr) return true;
            p = open + 1;
            _state = State::Open;
            break;
        }
        case State::Open:
            if (c == '/') {
                _state = State::EndTag;
                ++p;
            } else if (c == '!') {
                _state = State::Bang;
                _bang.clear();
                ++p;
            } else if (c == '?') {
                _state = State::Instruction;
                _run = 0;
                ++p;
            } else if (EndsName(c)) {
                _state = State::Content;
            } else if (const unsigned char* after = StartTagAtOnce(p, end)) {
                p = after;
            } else {
                BeginStartTag();
                _state = State::ElementName;
            }
            break;
        case State::Bang: {
            static const std::string_view kWords[] = {"--", "[CDATA[", "DOCTYPE"};
            _bang.push_back(static_cast<char>(c));
            bool prefix = false;
            for (std::string_view word : kWords) {
                if (!word.starts_with(_bang)) continue;
                prefix = true;
                if (word.size() != _bang.size()) continue;
                _state = word == "--" ? State::Comment : word == "DOCTYPE" ? State::DoctypeOuter : State::Cdata;
                _sawDocumentType = _sawDocumentType || _state == State::DoctypeOuter;
                _run = 0;
            }
            if (prefix) {
                ++p;
            } else {
                _state = State::Content;  // this byte is read again as text
            }
            break;
        }
        case State::Comment:
        case State::SubsetComment:
            ++p;
            if (c == '>' && _run >= 2) {
                _state = _state == State::Comment ? State::Content : State::Subset;
            } else {
                _run = c == '-' ? std::min(_run + 1, 2) : 0;
            }
            break;
        case State::Cdata:
            ++p;
            if (c == '>' && _run >= 2) {
                _state = State::Content;
            } else {
                _run = c == ']' ? std::min(_run + 1, 2) : 0;
            }
            break;
        case State::Instruction:
        case State::SubsetInstruction:
            ++p;
            if (c == '>' && _run == 1) {
                _state = _state == State::Instruction ? State::Content : State::Subset;
            } else {
                _run = c == '?' ? 1 : 0;
            }
            break;
        case State::EndTag: {
            p = FindEither(p, end, '>', '<');
            if (p == end) return true;
            if (*p == '>') ++p;
            EndEndTag();
            break;
        }
        case State::ElementName: {
            const unsigned char* name = p;
            p = NameEnd(p, end);
            _elementName.Append(name, static_cast<size_t>(p - name));
            if (p < end) _state = State::TagSpace;
            break;
        }
        case State::TagSpace:
            if (IsMarkupSpace(c)) {
                ++p;
                while (p < end && IsMarkupSpace(*p)) ++p;
            } else if (c == '>') {
                ++p;
                EndStartTag(false);
            } else if (c == (_declaration ? '?' : '/')) {
                ++p;
                _state = State::TagSlash;
            } else if (EndsName(c)) {
                _state = State::Content;
            } else {
                if (!BeginAttribute()) return false;
                _state = State::AttributeName;
            }
            break;
        case State::AttributeName: {
            const unsigned char* name = p;
            p = NameEnd(p, end);
            _attributeName.Append(name, static_cast<size_t>(p - name));
            if (p == end) return true;
            if (!EndAttributeName()) return false;
            // Mostly the value follows at once: name="value".
            if (end - p > 1 && p[0] == '=' && (p[1] == '"' || p[1] == '\'')) {
                _quote = p[1];
                p += 2;
                _state = State::Value;
            } else {
                _state = State::BeforeEquals;
            }
            break;
        }
        case State::BeforeEquals:
            if (IsMarkupSpace(c)) {
                ++p;
            } else if (c == '=') {
                ++p;
                _state = State::BeforeValue;
            } else {
                _state = State::Content;
            }
            break;
        case State::BeforeValue:
            if (IsMarkupSpace(c)) {
                ++p;
            } else if (c == '"' || c == '\'') {
                ++p;
                _quote = c;
                _state = State::Value;
            } else {
                _state = State::Content;
            }
            break;
        case State::Value: {
            // A value ends at its quote; "<" never belongs to one, and libxml2 stops there.
            const unsigned char* stop = FindEither(p, end, _quote, '<');
            if (_captureValue) _value.Append(p, static_cast<size_t>(stop - p));
            p = stop;
            if (p == end) return true;
            if (*p == '<') {
                _captureValue = false;
                _state = State::Content;
                break;
            }
            ++p;
            _state = State::TagSpace;
            if (_captureValue) {
                _captureValue = false;
                if (!CheckEncodingLabel()) return false;
                if (_decoder) return ScanDecoded(p, static_cast<size_t>(end - p));
            }
            break;
        }
        case State::TagSlash:
            if (c == '>') {
                ++p;
                EndStartTag(true);
            } else {
                _state = State::Content;
            }
            break;
        case State::DoctypeOuter:
            if (c == '"' || c == '\'') {
                _quote = c;
                _state = State::DoctypeLiteral;
            } else if (c == '[') {
                _state = State::Subset;
            } else if (c == '>') {
                _state = State::Content;
            } else if (c == '<') {
                _state = State::Content;
                break;
            }
            ++p;
            break;
        case State::DoctypeLiteral:
        case State::SubsetLiteral: {
            const auto* quote = static_cast<const unsigned char*>(std::memchr(p, _quote, static_cast<size_t>(end - p)));
            if (quote == nullptr) return true;
            p = quote + 1;
            _state = _state == State::DoctypeLiteral ? State::DoctypeOuter : State::Subset;
            break;
        }
        case State::Subset:
            ++p;
            if (c == '"' || c == '\'') {
                _quote = c;
                _state = State::SubsetLiteral;
            } else if (c == '<') {
                _state = State::SubsetOpen;
            } else if (c == ']') {
                _state = State::AfterSubset;
            }
            break;
        case State::SubsetOpen:
            if (c == '!' || c == '?') {
                ++p;
                _run = 0;
                _state = c == '!' ? State::SubsetBang : State::SubsetInstruction;
            } else {
                _state = State::Subset;
            }
            break;
        case State::SubsetBang:
        case State::SubsetDash:
            if (c == '-') {
                ++p;
                _state = _state == State::SubsetBang ? State::SubsetDash : State::SubsetComment;
                _run = 0;
            } else {
                _state = State::Subset;
            }
            break;
        case State::AfterSubset:
            if (IsMarkupSpace(c)) {
                ++p;
            } else {
                if (c == '>') ++p;
                _state = State::Content;
            }
            break;
        }
    }
    return true;
}

}  // namespace platform::xml
