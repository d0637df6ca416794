#include "platform/text/xmlescape.h"

#include <array>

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
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char* reference = kReferences[static_cast<unsigned char>(utf8[i])];
        if (reference == nullptr) continue;
        escaped.append(utf8.substr(run, i - run));
        escaped.append(reference);
        run = i + 1;
    }
    escaped.append(utf8.substr(run));
}
