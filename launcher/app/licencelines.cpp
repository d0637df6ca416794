#include "licencelines.h"

#include "debuglog.h"
#include "graphemes.h"

#include <ostream>

namespace {

bool IsBlank(char16_t unit) { return unit == u' ' || unit == u'\t'; }

// Where the piece of a too long line that starts at `start` ends, within `maxLine` units: the
// position of the blank to turn into the line end (`atBlank`), or the position before which the
// line end is put. `line` is the rest of the line from `start`, longer than `maxLine`. Each call
// looks at `maxLine` + 2 units at most, so that breaking a line costs no more than its length.
std::size_t PieceEnd(std::u16string_view line, std::size_t maxLine, GraphemeBoundaries& graphemes,
                     bool& atBlank) {
  // Up to the whole code point that would be the first too many: whether a character starts
  // there depends on it, and on no character after it.
  std::size_t windowSize = maxLine + 1;
  if (IsHighSurrogate(line[maxLine]) && maxLine + 1 < line.size() && IsLowSurrogate(line[maxLine + 1])) ++windowSize;
  const std::u16string_view window = line.substr(0, windowSize);
  graphemes.SetText(window);
  // A blank of the second half that is a character of its own (no combining mark on it).
  for (std::size_t blank = maxLine; blank > maxLine / 2; --blank) {
    if (IsBlank(window[blank - 1]) && graphemes.IsBoundary(blank - 1) && graphemes.IsBoundary(blank)) {
      atBlank = true;
      return blank - 1;
    }
  }
  atBlank = false;
  const std::size_t boundary = graphemes.Preceding(maxLine + 1);
  if (boundary > 0) return boundary;
  // One character longer than a line: split between two of its code points.
  std::size_t cut = maxLine;
  if (cut > 1 && IsLowSurrogate(window[cut]) && IsHighSurrogate(window[cut - 1])) --cut;
  return cut;
}

}  // namespace

bool IsLicenceLineEnd(char16_t unit) { return unit == u'\n' || unit == u'\r' || unit == u'\u2029'; }

std::u16string BreakLongLines(std::u16string_view text, std::size_t maxLine) {
  if (maxLine == 0) return std::u16string(text);
  std::u16string out;
  out.reserve(text.size() + text.size() / maxLine + 1);
  GraphemeBoundaries graphemes;
  std::size_t broken = 0;
  std::size_t position = 0;
  while (position < text.size()) {
    std::size_t lineEnd = position;
    while (lineEnd < text.size() && !IsLicenceLineEnd(text[lineEnd])) ++lineEnd;
    while (lineEnd - position > maxLine) {
      bool atBlank = false;
      const std::size_t end = PieceEnd(text.substr(position, lineEnd - position), maxLine, graphemes, atBlank);
      out.append(text, position, end);
      out += u'\n';
      position += atBlank ? end + 1 : end;
      ++broken;
    }
    // The rest of the line with its line end.
    const std::size_t next = lineEnd < text.size() ? lineEnd + 1 : lineEnd;
    out.append(text, position, next - position);
    position = next;
  }
  if (broken != 0) {
    GetDebugLog().Line() << "Quenlo::Licence lines longer than " << maxLine << " characters broken in "
                         << broken << " places for display." << std::endl;
  }
  return out;
}
