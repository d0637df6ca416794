/*
 * Makes any byte string fit on one terminal line. Printable ASCII and well-formed UTF-8 sequences
 * pass through unchanged, and every other byte becomes a \xNN escape.
 */
#include "host/messagetext.h"

#include <cstdio>

#include "platform/text/wide.h"

namespace host {

namespace {

void Escape(unsigned char byte, std::string& out)
{
    // Room for the four characters of "\xNN" and the terminating null.
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    out += escaped;
}

// The length of the well-formed UTF-8 sequence at `at` (2 to 4), or 0.
std::size_t SequenceLength(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte alone picks the length, and continuation bytes 80 to BF get 0. The slice is
    // then checked as a whole by IsValidUtf8.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    return platform::text::IsValidUtf8(text.substr(at, length)) ? length : 0;
}

}  // namespace

std::string PrintableLine(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F) {
                Escape(byte, out);
            } else {
                out += static_cast<char>(byte);
            }
            ++at;
            continue;
        }
        const std::size_t length = SequenceLength(text, at);
        // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
        const bool c1Control = length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
        if (length == 0 || c1Control) {
            // A C1 control has both of its bytes escaped, so C2 85 becomes \xC2\x85. A bad lead
            // byte is escaped alone, and scanning goes on at the next byte, so a valid sequence
            // after it is kept.
            for (std::size_t i = 0; i < (c1Control ? 2 : 1); ++i) Escape(static_cast<unsigned char>(text[at + i]), out);
            at += c1Control ? 2 : 1;
            continue;
        }
        out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

}  // namespace host
