/*
 * Converts narrow text between a Windows code page and UTF-16 by giving iconv the code page's
 * name; UTF-8 goes straight to the UTF-8 helpers instead. Converter gets a descriptor from a
 * per-thread cache and resets its shift state. Run then drives iconv through a fixed buffer and,
 * at each invalid or truncated input, asks a callback what to write and how far to skip. UTF-16
 * crosses iconv as little-endian byte pairs that are built and read back here. The process-wide
 * forms use AnsiCodePage(). When iconv lacks that page, they fall back to widening each byte or to
 * UTF-8.
 */
#include "platform/text/ansi.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <string>
#include <utility>

#include "platform/text/wide.h"
#include "platform/win32/osprofile.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// iconv's name of a Windows code page.
std::string IconvName(UINT codePage)
{
    if (codePage == CP_UTF8) return "UTF-8";
    if (codePage == 20127) return "ASCII";
    if (codePage == 28591) return "ISO-8859-1";
    // A page without an entry of its own becomes "CP" followed by its number, so 1252 gives
    // "CP1252".
    return "CP" + std::to_string(codePage);
}

// iconv descriptors are costly to open: each thread keeps the ones it used, reset before each
// conversion.
class Converter {
public:
    Converter(const std::string& to, const std::string& from)
    {
        struct Cache {
            std::map<std::pair<std::string, std::string>, iconv_t> open;
            ~Cache()
            {
                for (auto& [names, cd] : open)
                    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
            }
        };
        // Each thread has its own cache, so no locking is needed. A failed open is stored too, so
        // the same pair is not retried, and the cache's destructor closes the good descriptors
        // when the thread ends.
        static thread_local Cache cache;
        auto key = std::make_pair(to, from);
        auto it = cache.open.find(key);
        if (it == cache.open.end()) it = cache.open.emplace(key, iconv_open(to.c_str(), from.c_str())).first;
        cd_ = it->second;
        // The reset clears any shift state left by the last conversion that used this shared
        // descriptor.
        if (ok()) iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// Converts as far as it can; invalid input is handed to onInvalid, which answers how many input
// bytes to skip after writing its replacement.
template <typename OnInvalid>
void Run(iconv_t cd, const char* in, std::size_t inLeft, std::string& out, OnInvalid onInvalid)
{
    char buffer[4096];
    char* input = const_cast<char*>(in);
    while (inLeft > 0) {
        char* output = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t result = iconv(cd, &input, &inLeft, &output, &outLeft);
        out.append(buffer, static_cast<std::size_t>(output - buffer));
        // A result other than -1 means iconv consumed all the remaining input.
        if (result != static_cast<std::size_t>(-1)) break;
        // E2BIG only means the buffer filled; it has just been flushed into out, so the loop goes
        // on from where iconv stopped.
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL (a truncated sequence at the end).
        std::size_t skip = onInvalid(input, inLeft, out);
        // The skip is capped at what remains, and the reset after it drops any partial state
        // before the next try.
        if (skip > inLeft) skip = inLeft;
        input += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
}

void AppendUnit(std::string& out, char16_t unit)
{
    // The low byte comes first, in the order that iconv's "UTF-16LE" uses.
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
}

}  // namespace

namespace platform::text {

UINT AnsiCodePage() { return platform::win32::ProfileCodePage(); }

bool AnsiToUtf16(std::string_view text, UINT codePage, std::u16string& out)
{
    out.clear();
    if (codePage == CP_UTF8) {
        out = FromUtf8(text);
        return true;
    }
    Converter converter("UTF-16LE", IconvName(codePage));
    if (!converter.ok()) return false;
    std::string bytes;
    Run(converter.get(), text.data(), text.size(), bytes, [](const char*, std::size_t, std::string& o) {
        AppendUnit(o, kReplacement);
        return std::size_t{1};
    });
    // Bytes pair up little-endian, so 0x41 0x00 becomes u'A'.
    out.resize(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) | (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return true;
}

bool Utf16ToAnsi(std::u16string_view text, UINT codePage, std::string& out, bool* usedDefault)
{
    out.clear();
    if (usedDefault) *usedDefault = false;
    if (codePage == CP_UTF8) {
        out = ToUtf8(text);
        return true;
    }
    Converter converter(IconvName(codePage), "UTF-16LE");
    if (!converter.ok()) return false;
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : text) AppendUnit(bytes, unit);
    Run(converter.get(), bytes.data(), bytes.size(), out, [usedDefault](const char* at, std::size_t left, std::string& o) {
        o.push_back('?');
        if (usedDefault) *usedDefault = true;
        // A whole surrogate pair is one character.
        char16_t unit = left >= 2 ? static_cast<char16_t>(static_cast<unsigned char>(at[0]) | (static_cast<unsigned char>(at[1]) << 8)) : 0;
        // Skipping 4 bytes for a high surrogate that has a unit after it gives one "?" for a pair
        // such as D83D DE00, not two.
        return (unit >= 0xD800 && unit < 0xDC00 && left >= 4) ? std::size_t{4} : std::size_t{2};
    });
    return true;
}

std::u16string AnsiToUtf16(std::string_view text)
{
    std::u16string out;
    if (!AnsiToUtf16(text, AnsiCodePage(), out)) {
        out.clear();
        // Without a converter, each byte keeps its value as a UTF-16 unit, so 0xE9 becomes U+00E9.
        for (char c : text) out.push_back(static_cast<unsigned char>(c));
    }
    return out;
}

std::string Utf16ToAnsi(std::u16string_view text, bool* usedDefault)
{
    std::string out;
    // When iconv lacks the page, the result is UTF-8 rather than ANSI.
    if (!Utf16ToAnsi(text, AnsiCodePage(), out, usedDefault)) out = ToUtf8(text);
    return out;
}

std::string AnsiToUtf8(std::string_view text)
{
    if (AnsiCodePage() == CP_UTF8) return std::string(text);
    // Plain ASCII, the usual case, needs no conversion.
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return std::string(text);
    return ToUtf8(AnsiToUtf16(text));
}

std::string Utf8ToAnsi(std::string_view text)
{
    if (AnsiCodePage() == CP_UTF8) return std::string(text);
    // ASCII-only input is returned unchanged, as in AnsiToUtf8.
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return std::string(text);
    return Utf16ToAnsi(FromUtf8(text));
}

}  // namespace platform::text
