#include "licencelines.h"

#include "debuglog.h"
#include "graphemes.h"
#include "wrapplaces.h"

#include <algorithm>
#include <ostream>

namespace {

bool IsBlank(char16_t unit) { return unit == u' ' || unit == u'\t'; }

// The start of `text` that tells where characters start up to `maxLength`: up to the whole code
// point that would be the first too many, since whether a character starts there depends on it
// and on no character after it.
std::u16string_view Window(std::u16string_view text, std::size_t maxLength) {
  std::size_t size = std::min(text.size(), maxLength + 1);
  if (size == maxLength + 1 && IsHighSurrogate(text[maxLength]) && maxLength + 1 < text.size() &&
      IsLowSurrogate(text[maxLength + 1])) {
    ++size;
  }
  return text.substr(0, size);
}

// Where a piece of `maxLength` units at most that starts at the start of `text` ends: before the
// last character that fits whole, or, for a character longer than that, between two of its code
// points. Looks at `maxLength` + 2 units at most.
std::size_t LastWholeCharacterEnd(std::u16string_view text, std::size_t maxLength, GraphemeBoundaries& graphemes) {
  graphemes.SetText(Window(text, maxLength));
  const std::size_t boundary = graphemes.Preceding(maxLength + 1);
  if (boundary > 0) return boundary;
  std::size_t cut = maxLength;
  if (cut > 1 && cut < text.size() && IsLowSurrogate(text[cut]) && IsHighSurrogate(text[cut - 1])) --cut;
  return cut;
}

// The text with every run of more than `maxRun` units without a place to wrap, or of blanks,
// broken.
std::u16string BreakLongRuns(std::u16string_view text, std::size_t maxRun, GraphemeBoundaries& graphemes,
                             std::size_t& broken) {
  std::u16string out;
  out.reserve(text.size() + text.size() / maxRun + 1);
  std::size_t copied = 0;
  std::size_t runStart = text.size();  // none
  bool runOfBlanks = false;
  std::size_t position = 0;
  while (position < text.size()) {
    const char16_t unit = text[position];
    std::size_t next = position + 1;
    char32_t c = unit;
    if (IsHighSurrogate(unit) && next < text.size() && IsLowSurrogate(text[next])) {
      c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[next] - 0xDC00);
      ++next;
    }
    // Blanks make runs of their own: a long one costs the control as much as one of letters.
    const bool blank = IsWrappingSpace(c);
    if (IsLicenceLineEnd(unit) || (IsWrapPlace(c) && !blank)) {
      runStart = text.size();
      position = next;
      continue;
    }
    if (runStart != text.size() && blank != runOfBlanks) runStart = text.size();
    if (runStart == text.size()) {
      runStart = position;
      runOfBlanks = blank;
    }
    if (next - runStart <= maxRun) {
      position = next;
      continue;
    }
    // The run would grow too long with this character: broken, and the rest is a run of its own.
    const std::size_t cut = runStart + LastWholeCharacterEnd(text.substr(runStart), maxRun, graphemes);
    out.append(text, copied, cut - copied);
    out += u'\n';
    copied = cut;
    runStart = cut;
    ++broken;
  }
  out.append(text, copied, std::u16string_view::npos);
  return out;
}

// Where the piece of a too long line that starts at `start` ends, within `maxLine` units: the
// position of the blank to turn into the line end (`atBlank`), or the position before which the
// line end is put. `line` is the rest of the line from `start`, longer than `maxLine`. Each call
// looks at `maxLine` + 2 units at most, so that breaking a line costs no more than its length.
std::size_t PieceEnd(std::u16string_view line, std::size_t maxLine, GraphemeBoundaries& graphemes,
                     bool& atBlank) {
  graphemes.SetText(Window(line, maxLine));
  // A blank of the second half that is a character of its own (no combining mark on it).
  for (std::size_t blank = maxLine; blank > maxLine / 2; --blank) {
    if (IsBlank(line[blank - 1]) && graphemes.IsBoundary(blank - 1) && graphemes.IsBoundary(blank)) {
      atBlank = true;
      return blank - 1;
    }
  }
  atBlank = false;
  return LastWholeCharacterEnd(line, maxLine, graphemes);
}

}  // namespace

bool IsLicenceLineEnd(char16_t unit) { return unit == u'\n' || unit == u'\r' || unit == u'\u2029'; }

std::u16string BreakLongLines(std::u16string_view text, std::size_t maxLine, std::size_t maxRun) {
  if (maxLine == 0 || maxRun == 0) return std::u16string(text);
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
  std::size_t runsBroken = 0;
  out = BreakLongRuns(out, maxRun, graphemes, runsBroken);
  if (runsBroken != 0) {
    GetDebugLog().Line() << "Quenlo::Licence runs of more than " << maxRun
                         << " characters without a place to wrap broken in " << runsBroken
                         << " places for display." << std::endl;
  }
  return out;
}
