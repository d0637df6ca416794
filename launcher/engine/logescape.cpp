#include "logescape.h"

#include <array>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "platform/text/ansi.h"
#include "platform/text/wide.h"

namespace {

using ByteTable = std::array<bool, 256>;

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

// One character as the code page reads the bytes; 0xFFFD when they are not one character.
char32_t Read(std::string_view bytes, UINT codePage)
{
    std::u16string wide;
    if (!platform::text::AnsiToUtf16(bytes, codePage, wide) || wide.size() != 1) return 0xFFFD;
    return wide[0];
}

// The bytes that are a control character wherever they stand in the code page's text: C0 and DEL,
// and each byte above 0x7F that iconv reads alone as a control when no lead byte takes it as the
// second byte of a character (then a byte-by-byte look could not tell it apart).
ByteTable ControlBytes(UINT codePage)
{
    ByteTable table{};
    for (int b = 0; b < 0x20; ++b) table[static_cast<std::size_t>(b)] = true;
    table[0x7F] = true;
    std::u16string probe;
    if (codePage == CP_UTF8 || !platform::text::AnsiToUtf16("a", codePage, probe)) return table;
    for (int b = 0x80; b <= 0xFF; ++b) {
        const char alone = static_cast<char>(b);
        if (!IsControl(Read(std::string_view(&alone, 1), codePage))) continue;
        bool trail = false;
        for (int lead = 0x81; lead <= 0xFE && !trail; ++lead) {
            const char pair[2] = {static_cast<char>(lead), alone};
            trail = Read(std::string_view(pair, 2), codePage) != 0xFFFD;
        }
        table[static_cast<std::size_t>(b)] = !trail;
    }
    return table;
}

// Worked out once for each code page a log line is written in.
const ByteTable& ControlBytesOf(UINT codePage)
{
    static std::mutex lock;
    static std::map<UINT, ByteTable> tables;
    std::lock_guard<std::mutex> hold(lock);
    auto it = tables.find(codePage);
    if (it == tables.end()) it = tables.emplace(codePage, ControlBytes(codePage)).first;
    return it->second;
}

void AppendEscaped(std::string& out, std::string_view bytes)
{
    for (char c : bytes) {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
        out += escaped;
    }
}

// The length of a UTF-8 control character at the text's start (C1 as C2 80-9F, U+2028 and
// U+2029 as E2 80 A8 and E2 80 A9), or 0.
std::size_t Utf8ControlAt(std::string_view text)
{
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (text.size() >= 2 && byte(0) == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) return 2;
    if (text.size() >= 3 && byte(0) == 0xE2 && byte(1) == 0x80 && (byte(2) == 0xA8 || byte(2) == 0xA9)) return 3;
    return 0;
}

}  // namespace

std::string LogSafeText(std::string_view text, UINT codePage)
{
    const ByteTable& controls = ControlBytesOf(codePage);
    const bool utf8 = codePage == CP_UTF8;
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        std::size_t length = controls[byte] ? 1 : 0;
        if (utf8 && byte >= 0xC2) length = Utf8ControlAt(text.substr(at));
        if (length == 0) {
            out += text[at++];
            continue;
        }
        AppendEscaped(out, text.substr(at, length));
        at += length;
    }
    return out;
}

std::string LogSafeText(std::string_view text) { return LogSafeText(text, platform::text::AnsiCodePage()); }
