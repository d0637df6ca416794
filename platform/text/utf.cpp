// Conversions between UTF-16 wide text and UTF-8 narrow text.
#include <algorithm>
#include <climits>

#include "platform/text/utf_codec.h"
#include "platform/text/wide.h"
#include "platform/win32/kernel.h"

namespace platform::text {

namespace {

// Transcodes source units to target units through a sink; answers false at the first invalid
// sequence when strict, else replaces it. Sets replaced when a replacement was made.
template <typename From, typename Sink>
bool Transcode(const From* text, size_t length, bool strict, bool* replaced, Sink&& sink)
{
    // Decode advances pos past each sequence, including an ill-formed one, so the loop always
    // moves forward.
    for (size_t pos = 0; pos < length;) {
        char32_t cp = codec::Decode(text, length, pos);
        // A sequence cut by the end of input is treated like an ill-formed one.
        if (cp == codec::kInvalid || cp == codec::kTruncated) {
            if (strict) return false;
            if (replaced) *replaced = true;
            cp = codec::kReplacement;
        }
        sink(cp);
    }
    return true;
}

}  // namespace

std::string ToUtf8(std::u16string_view text)
{
    std::string out;
    // The source length is a lower bound on the UTF-8 size, since each UTF-16 unit gives at least
    // one byte.
    out.reserve(text.size());
    Transcode(text.data(), text.size(), false, nullptr, [&](char32_t cp) {
        char units[4];
        out.append(units, codec::EncodeUtf8(cp, units));
    });
    return out;
}

std::string ToUtf8(const WCHAR* text)
{
    return text ? ToUtf8(std::u16string_view(text)) : std::string();
}

void AppendUtf8(std::string& out, std::u16string_view text)
{
    // All-ASCII text maps one unit to one byte, so it is appended without decoding.
    if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; })) {
        out.append(text.begin(), text.end());
        return;
    }
    Transcode(text.data(), text.size(), false, nullptr, [&](char32_t cp) {
        char units[4];
        out.append(units, codec::EncodeUtf8(cp, units));
    });
}

void AssignUtf16(std::u16string& out, std::string_view text)
{
    // The ASCII shortcut assigns, while the general path clears first and appends, so both replace
    // out's content.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        out.assign(text.begin(), text.end());
        return;
    }
    out.clear();
    Transcode(text.data(), text.size(), false, nullptr, [&](char32_t cp) {
        char16_t units[2];
        out.append(units, codec::EncodeUtf16(cp, units));
    });
}

// Ill-formed sequences become U+FFFD instead of failing the call.
std::u16string FromUtf8(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    Transcode(text.data(), text.size(), false, nullptr, [&](char32_t cp) {
        char16_t units[2];
        out.append(units, codec::EncodeUtf16(cp, units));
    });
    return out;
}

bool IsValidUtf8(std::string_view text)
{
    // The strict pass stops at the first ill-formed or truncated sequence, and the empty sink
    // discards the decoded code points.
    return Transcode(text.data(), text.size(), true, nullptr, [](char32_t) {});
}

}  // namespace platform::text

namespace {

using namespace platform::text;

// The shared shape of both conversions: validate, measure, then write when asked and it fits.
template <typename From, typename To>
int Convert(const From* source, int sourceLength, To* target, int targetLength, bool strict, bool* replaced)
{
    // A length of -1 means a terminated source, and a zero source length is an error; a zero
    // targetLength with a null target is allowed, as a size query.
    if (!source || sourceLength == 0 || sourceLength < -1 || targetLength < 0 || (targetLength > 0 && !target)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t length = 0;
    if (sourceLength == -1) {
        while (source[length] != 0) ++length;
        // With -1 the result counts the terminator: u"é" gives 2 source units and 3 target bytes.
        ++length;  // the terminator converts as well
    } else {
        length = static_cast<size_t>(sourceLength);
    }

    size_t needed = 0;
    // The first pass only measures, and in strict mode it fails before anything is written.
    const bool valid = Transcode(source, length, strict, replaced, [&](char32_t cp) {
        To units[4];
        needed += codec::Encode(cp, units);
    });
    if (!valid) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // The count must fit the int that the call answers.
    if (needed > static_cast<size_t>(INT_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A targetLength of 0 asks only for the size needed.
    if (targetLength == 0) return static_cast<int>(needed);
    if (needed > static_cast<size_t>(targetLength)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    size_t written = 0;
    // This pass runs non-strict, because a strict run already succeeded in the first pass; it
    // replaces the same sequences the first pass counted, so written equals needed.
    Transcode(source, length, false, nullptr, [&](char32_t cp) { written += codec::Encode(cp, target + written); });
    return static_cast<int>(written);
}

// CP_ACP is converted as UTF-8, like CP_UTF8.
bool IsSupportedCodePage(UINT codePage) { return codePage == CP_UTF8 || codePage == CP_ACP; }

}  // namespace

int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int cchWideChar, char* multiByte,
                        int cbMultiByte, const char* defaultChar, BOOL* usedDefaultChar)
{
    // UTF-8 has no default character; the ANSI page (UTF-8 here as well) accepts the arguments
    // and reports whether a replacement was made.
    if (!IsSupportedCodePage(codePage) || (codePage == CP_UTF8 && (defaultChar || usedDefaultChar))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    bool replaced = false;
    const int result =
        Convert(wide, cchWideChar, multiByte, cbMultiByte, (flags & WC_ERR_INVALID_CHARS) != 0, &replaced);
    // Set on every call that passes the checks, even when the conversion then fails.
    if (usedDefaultChar) *usedDefaultChar = replaced ? TRUE : FALSE;
    return result;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* multiByte, int cbMultiByte, WCHAR* wide,
                        int cchWideChar)
{
    if (!IsSupportedCodePage(codePage)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Only MB_ERR_INVALID_CHARS in flags changes the conversion.
    return Convert(multiByte, cbMultiByte, wide, cchWideChar, (flags & MB_ERR_INVALID_CHARS) != 0, nullptr);
}
