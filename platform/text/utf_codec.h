// Code point level UTF-8 and UTF-16 decoding and encoding, shared by the conversions and the
// formatter. Internal to the text services.
#pragma once

#include <cstddef>

namespace platform::text::codec {

// Results of a decode step that are not code points.
inline constexpr char32_t kInvalid = 0xFFFFFFFF;    // an ill-formed sequence
inline constexpr char32_t kTruncated = 0xFFFFFFFE;  // a well-formed start cut by the end of input
inline constexpr char32_t kReplacement = 0xFFFD;

inline bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Decodes the code point at text[pos] and advances pos. An ill-formed sequence consumes its
// maximal valid prefix (at least one byte), so each one becomes a single replacement character.
inline char32_t DecodeUtf8(const char* text, size_t length, size_t& pos)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    size_t trailCount = 0;
    char32_t value = 0;
    // The second byte's range rules out overlong forms, surrogates and values past U+10FFFF.
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailCount = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailCount = 2;
        value = lead & 0x0F;
        if (lead == 0xE0) secondLow = 0xA0;
        if (lead == 0xED) secondHigh = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailCount = 3;
        value = lead & 0x07;
        if (lead == 0xF0) secondLow = 0x90;
        if (lead == 0xF4) secondHigh = 0x8F;
    } else {
        ++pos;
        return kInvalid;
    }
    size_t i = pos + 1;
    for (size_t k = 0; k < trailCount; ++k, ++i) {
        if (i >= length) {
            pos = i;
            return kTruncated;
        }
        const unsigned char low = k == 0 ? secondLow : 0x80;
        const unsigned char high = k == 0 ? secondHigh : 0xBF;
        if (byte(i) < low || byte(i) > high) {
            pos = i;
            return kInvalid;
        }
        value = (value << 6) | (byte(i) & 0x3F);
    }
    pos = i;
    return value;
}

// Decodes the code point at text[pos] and advances pos; an unpaired surrogate is kInvalid, a
// high surrogate in the last position kTruncated.
inline char32_t DecodeUtf16(const char16_t* text, size_t length, size_t& pos)
{
    const char32_t unit = text[pos++];
    if (IsHighSurrogate(unit)) {
        if (pos >= length) return kTruncated;
        const char32_t next = text[pos];
        if (!IsLowSurrogate(next)) return kInvalid;
        ++pos;
        return 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
    }
    return IsLowSurrogate(unit) ? kInvalid : unit;
}

// Encodes a code point (not a surrogate, at most U+10FFFF); answers the units written.
inline size_t EncodeUtf8(char32_t cp, char out[4])
{
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

inline size_t EncodeUtf16(char32_t cp, char16_t out[2])
{
    if (cp < 0x10000) {
        out[0] = static_cast<char16_t>(cp);
        return 1;
    }
    cp -= 0x10000;
    out[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
    out[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    return 2;
}

// Decoding and encoding by unit type, for code templated on it.
inline char32_t Decode(const char* text, size_t length, size_t& pos) { return DecodeUtf8(text, length, pos); }
inline char32_t Decode(const char16_t* text, size_t length, size_t& pos) { return DecodeUtf16(text, length, pos); }
inline size_t Encode(char32_t cp, char* out) { return EncodeUtf8(cp, out); }
inline size_t Encode(char32_t cp, char16_t* out) { return EncodeUtf16(cp, out); }

}  // namespace platform::text::codec
