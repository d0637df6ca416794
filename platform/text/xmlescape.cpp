#include "platform/text/xmlescape.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace {

// The reference for each byte that needs one; null for the rest (every byte of a multi-byte
// UTF-8 sequence among them).
constexpr auto kReferences = [] {
    std::array<const char*, 256> references{};
    references[static_cast<unsigned char>('&')] = "&amp;";
    references[static_cast<unsigned char>('<')] = "&lt;";
    references[static_cast<unsigned char>('>')] = "&gt;";
    references[static_cast<unsigned char>('"')] = "&quot;";
    references[static_cast<unsigned char>('\t')] = "&#9;";
    references[static_cast<unsigned char>('\n')] = "&#10;";
    references[static_cast<unsigned char>('\r')] = "&#13;";
    return references;
}();

// Whether any of the eight bytes of word may need a reference: one below 0x20 (which takes in the
// tab and the line ends) or one of the four markup characters. Never false for a word that has
// one; sometimes true for one that has none, which the byte by byte look then tells.
bool MayNeedReference(std::uint64_t word)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    auto hasByte = [](std::uint64_t bytes, unsigned char value) {
        const std::uint64_t zeroWhereEqual = bytes ^ (kOnes * value);
        return (zeroWhereEqual - kOnes) & ~zeroWhereEqual & kHighs;
    };
    const std::uint64_t below20 = (word - kOnes * 0x20) & ~word & kHighs;
    return (below20 | hasByte(word, '&') | hasByte(word, '<') | hasByte(word, '>') | hasByte(word, '"')) != 0;
}

}  // namespace

std::string platform::text::EscapeXmlAttribute(std::string_view utf8)
{
    std::string escaped;
    AppendXmlAttribute(escaped, utf8);
    return escaped;
}

void platform::text::AppendXmlAttribute(std::string& escaped, std::string_view utf8)
{
    // The runs between references are appended whole: most values have none and go in one piece.
    size_t run = 0;
    size_t i = 0;
    while (i < utf8.size()) {
        // Eight bytes at a time while none of them needs a look.
        if (utf8.size() - i >= sizeof(std::uint64_t)) {
            std::uint64_t word;
            std::memcpy(&word, utf8.data() + i, sizeof word);
            if (!MayNeedReference(word)) {
                i += sizeof word;
                continue;
            }
        }
        const size_t end = std::min(utf8.size(), i + sizeof(std::uint64_t));
        for (; i < end; ++i) {
            const char* reference = kReferences[static_cast<unsigned char>(utf8[i])];
            if (reference == nullptr) continue;
            escaped.append(utf8.substr(run, i - run));
            escaped.append(reference);
            run = i + 1;
        }
    }
    escaped.append(utf8.substr(run));
}
