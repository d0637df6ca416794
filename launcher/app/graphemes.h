// Where one character ends for a reader: a letter with its combining marks, a surrogate pair, CR
// LF, an emoji with its modifiers and joiners are each one grapheme cluster, which a line break
// must not split. The rules are Unicode's, as ICU implements them.
#pragma once

#include <cstddef>
#include <string_view>

struct UBreakIterator;

inline bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

class GraphemeBoundaries {
 public:
  GraphemeBoundaries();
  ~GraphemeBoundaries();
  GraphemeBoundaries(const GraphemeBoundaries&) = delete;
  GraphemeBoundaries& operator=(const GraphemeBoundaries&) = delete;

  // The text to look at, which starts at a boundary; it must outlive the calls about it. Only the
  // characters before an offset and the whole code point at it decide whether a cluster starts
  // there, so a window of a longer text that ends after a whole code point answers for every
  // offset up to that code point as the whole text would.
  void SetText(std::u16string_view text);
  // Whether a cluster starts at `offset` (both ends of the text always are boundaries).
  bool IsBoundary(std::size_t offset);
  // The last boundary before `offset`; 0 when only the start of the text is.
  std::size_t Preceding(std::size_t offset);

 private:
  UBreakIterator* m_iterator = nullptr;
  std::u16string_view m_text;
};
