#include "licencebudget.h"

#include "graphemes.h"
#include "licencelines.h"
#include "wrapplaces.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

namespace {

// The costs, in units of about a microsecond of the toolkit's layout on a machine of today.
constexpr std::size_t kLineCost = 25;
constexpr std::size_t kCharacterCost = 1;
constexpr std::size_t kWideOrRightToLeftCost = 2;
constexpr std::size_t kDictionaryScriptCost = 3;
constexpr std::size_t kLongRunCharacterCost = 4;
constexpr std::size_t kScriptChangeCost = 7;
constexpr std::size_t kTabCost = 10;
constexpr std::size_t kDirectionControlCost = 20;
// A run of characters without a place to break the line that is longer than this (less than the
// text control's width in narrow letters) is wrapped letter by letter.
constexpr std::size_t kLongRun = 64;

// No script of its own: spaces, digits, punctuation, combining marks take their neighbours'.
constexpr int kNoScript = -1;
// Emoji are laid out apart from the letters around them.
constexpr int kEmoji = USCRIPT_CODE_LIMIT;

int ScriptOf(char32_t c) {
  if (c < 0x80) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ? USCRIPT_LATIN : kNoScript;
  }
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EXTENDED_PICTOGRAPHIC)) return kEmoji;
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
  if (U_FAILURE(status) || script == USCRIPT_COMMON || script == USCRIPT_INHERITED) return kNoScript;
  return script;
}

// The controls that open, close or mark a run of another direction; each starts a run laid out
// apart.
bool IsDirectionControl(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

bool IsRightToLeft(char32_t c) {
  const UCharDirection direction = u_charDirection(static_cast<UChar32>(c));
  return direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC;
}

// The cost of one line's characters as they come.
class LineCost {
 public:
  std::size_t Of(char32_t c) {
    // A line break inside a paragraph makes a line of its own.
    if (IsForcedLineBreak(c)) {
      *this = LineCost();
      return kLineCost;
    }
    if (c == U'\t') {
      m_run = 0;
      return kTabCost;
    }
    if (IsWrappingSpace(c)) {
      m_run = 0;
      // A run of blanks longer than a line costs as much as one of letters.
      return RunCharacter(m_blankRun, m_blankRunCost, kCharacterCost);
    }
    m_blankRun = 0;
    if (IsDirectionControl(c)) return kDirectionControlCost;
    std::size_t cost = 0;
    const int script = ScriptOf(c);
    if (script != kNoScript) {
      if (m_script != kNoScript && script != m_script) cost += kScriptChangeCost;
      m_script = script;
    }
    if (IsDictionaryWrapped(c)) {
      m_run = 0;
      return cost + kDictionaryScriptCost;
    }
    if (WrapsAnywhere(c)) {
      m_run = 0;
      return cost + kWideOrRightToLeftCost;
    }
    return cost + RunCharacter(m_run, m_runCost,
                               c >= 0x80 && IsRightToLeft(c) ? kWideOrRightToLeftCost : kCharacterCost);
  }

 private:
  // The cost of one more character of a run (of letters without a place to wrap, or of blanks)
  // that costs `own` while the run is short.
  static std::size_t RunCharacter(std::size_t& run, std::size_t& runCost, std::size_t own) {
    if (++run > kLongRun) {
      // The run turns out too long to fit: every character of it is wrapped letter by letter.
      return run == kLongRun + 1 ? kLongRun * kLongRunCharacterCost - runCost + kLongRunCharacterCost
                                 : kLongRunCharacterCost;
    }
    runCost = run == 1 ? own : runCost + own;
    return own;
  }

  int m_script = kNoScript;
  std::size_t m_run = 0;
  std::size_t m_runCost = 0;  // of the run's characters so far, while it is short
  std::size_t m_blankRun = 0;
  std::size_t m_blankRunCost = 0;
};

}  // namespace

std::size_t LicenceLengthWithinBudget(std::u16string_view text, std::size_t budget) {
  std::size_t cost = 0;
  LineCost line;
  bool lineOpen = false;
  std::size_t position = 0;
  while (position < text.size()) {
    const char16_t unit = text[position];
    if (!lineOpen) {
      cost += kLineCost;
      line = LineCost();
      lineOpen = true;
    }
    std::size_t next = position + 1;
    if (IsLicenceLineEnd(unit)) {
      // A CR LF pair is one line end.
      if (unit == u'\r' && next < text.size() && text[next] == u'\n') ++next;
      lineOpen = false;
    } else {
      char32_t c = unit;
      if (IsHighSurrogate(unit) && next < text.size() && IsLowSurrogate(text[next])) {
        c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[next] - 0xDC00);
        ++next;
      }
      cost += line.Of(c);
    }
    if (cost > budget) {
      // Back to the end of the last whole line.
      std::size_t lineStart = position;
      while (lineStart > 0 && !IsLicenceLineEnd(text[lineStart - 1])) --lineStart;
      return lineStart;
    }
    position = next;
  }
  return text.size();
}
