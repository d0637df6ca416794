// Where the licence screen's text control may wrap a line between two characters without cutting
// a word: after a blank, and between the letters of scripts written without blanks between words
// (Chinese, Japanese, Korean anywhere; Thai and its neighbours where a dictionary says). A run of
// other characters is wrapped letter by letter once it is longer than a line, which costs the
// control far more.
#pragma once

// A blank after which a line may wrap (the no-break spaces are not).
inline bool IsWrappingSpace(char32_t c) {
  return c == U' ' || c == U'\t' || c == U'\u200B' || c == U'\u3000' || c == U'\u1680' ||
         c == U'\u205F' || (c >= U'\u2000' && c <= U'\u200A' && c != U'\u2007');
}

// Thai, Lao, Myanmar, Khmer: wrapped between words found with a dictionary.
inline bool IsDictionaryWrapped(char32_t c) {
  return (c >= 0x0E00 && c <= 0x0EFF) || (c >= 0x1000 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF);
}

// Chinese, Japanese, Korean (and Yi): wrapped between any two letters.
inline bool WrapsAnywhere(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) ||  // Hangul jamo
         (c >= 0x2E80 && c <= 0xA4CF) ||  // CJK radicals and symbols, kana, Hangul compatibility
                                          // jamo, CJK ideographs, Yi
         (c >= 0xAC00 && c <= 0xD7AF) ||  // Hangul syllables
         (c >= 0xF900 && c <= 0xFAFF) ||  // CJK compatibility ideographs
         (c >= 0xFE30 && c <= 0xFE4F) ||  // CJK compatibility forms
         (c >= 0xFF00 && c <= 0xFFEF) ||  // half-width and full-width forms
         (c >= 0x20000 && c <= 0x3FFFF);  // CJK ideographs beyond the first plane
}

// Characters that end a line inside a paragraph (line separator, next line, vertical tab, form
// feed).
inline bool IsForcedLineBreak(char32_t c) { return c == U'\u2028' || c == U'\u0085' || c == U'\v' || c == U'\f'; }

// Whether the control may wrap next to this character.
inline bool IsWrapPlace(char32_t c) {
  return IsWrappingSpace(c) || IsDictionaryWrapped(c) || WrapsAnywhere(c) || IsForcedLineBreak(c);
}
