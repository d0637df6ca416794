/*
 * ExpandAttributeValue clears out and hands the raw value to Expand at depth 0, with white space
 * copied as it stands. Expand copies each byte that is not "&" and resolves each "&...;" in turn:
 * first as a numeric character reference written out as UTF-8, then through the document's entity
 * table. The content of an internal general entity goes back through Expand one level deeper, with
 * tabs and line ends turned into spaces. Every level appends to the same out, so the length bound
 * counts the whole result. On false, out keeps the text expanded up to that point.
 */
#include "platform/xml/attribute_value.h"

#include <libxml/entities.h>
#include <libxml/parserInternals.h>

#include <cstring>

namespace platform::xml {

namespace {

constexpr int kMaxDepth = 40;
constexpr size_t kMaxLength = XML_MAX_TEXT_LENGTH;

// Writes one code point as 1 to 4 UTF-8 bytes, chosen by its size. For example, 0xE9 takes the
// two-byte branch: 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
void AppendCodePoint(std::string& out, unsigned long value)
{
    if (value < 0x80) {
        out.push_back(static_cast<char>(value));
    } else if (value < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (value >> 6)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else if (value < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (value >> 12)));
        out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (value >> 18)));
        out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    }
}

// A character reference body ("#38", "#x26"); false when it is not one.
bool ParseCharacterReference(const std::string& body, unsigned long& value)
{
    if (body.size() < 2 || body[0] != '#') return false;
    // Only a lowercase "x" marks hex. "#X26" fails at the X, which is no decimal digit.
    const bool hex = body[1] == 'x';
    const size_t start = hex ? 2 : 1;
    if (start >= body.size()) return false;
    value = 0;
    for (size_t i = start; i < body.size(); ++i) {
        const char c = body[i];
        int digit = (c >= '0' && c <= '9')  ? c - '0'
            : hex && (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : hex && (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                            : -1;
        if (digit < 0) return false;
        // For example, "#x26" reads 2, then 2*16+6 = 38. The check after each digit stops at the
        // first digit past 0x10FFFF, so value cannot overflow on a long run of digits.
        value = value * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
        if (value > 0x10FFFF) return false;
    }
    return true;
}

bool Expand(const xmlChar* text, size_t length, xmlDocPtr document, bool replacementText, int depth, std::string& out)
{
    // The value itself is depth 0, so entities may nest 40 levels and the 41st fails the whole
    // expansion.
    if (depth > kMaxDepth) return false;
    for (size_t i = 0; i < length; ++i) {
        const char c = static_cast<char>(text[i]);
        if (c != '&') {
            // Only replacement text is normalised here. Characters of the value itself are copied
            // as the SAX reader passed them.
            out.push_back(replacementText && (c == '\t' || c == '\n' || c == '\r') ? ' ' : c);
        } else {
            // The reference body runs from after the "&" to the first ";" that follows it,
            // whatever lies between.
            const void* found = std::memchr(text + i, ';', length - i);
            if (found == nullptr) {
                // With no ";" left, the rest of the value, "&" included, is copied literally and
                // expansion ends.
                out.append(reinterpret_cast<const char*>(text + i), length - i);  // not a reference
                break;
            }
            const size_t end = static_cast<size_t>(static_cast<const xmlChar*>(found) - text);
            const std::string body(reinterpret_cast<const char*>(text + i + 1), end - i - 1);
            // i now sits on the ";", and the loop's ++i steps past it.
            i = end;
            unsigned long value = 0;
            if (ParseCharacterReference(body, value)) {
                AppendCodePoint(out, value);
            } else if (xmlEntityPtr entity =
                           xmlGetDocEntity(document, reinterpret_cast<const xmlChar*>(body.c_str()))) {
                if (entity->etype == XML_INTERNAL_PREDEFINED_ENTITY) {
                    // Predefined entity content is appended as it is and not read again, so
                    // "&amp;lt;" gives "&lt;" and not "<".
                    out.append(reinterpret_cast<const char*>(entity->content));
                } else if (entity->etype == XML_INTERNAL_GENERAL_ENTITY && entity->content) {
                    const size_t contentLength = std::strlen(reinterpret_cast<const char*>(entity->content));
                    // A failure deep in the nesting returns false through every level at once.
                    if (!Expand(entity->content, contentLength, document, true, depth + 1, out)) return false;
                }
            }
        }
        // Checked after each step, so output from nested entities counts too.
        if (out.size() > kMaxLength) return false;
    }
    return true;
}

}  // namespace

bool ExpandAttributeValue(const xmlChar* value, size_t length, xmlDocPtr document, std::string& out)
{
    out.clear();
    return Expand(value, length, document, false, 0, out);
}

}  // namespace platform::xml
