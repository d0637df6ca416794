// Licence lines that the toolkit would take minutes over are broken before the text control gets
// them, never inside a character as a reader sees it; the lines of real licences pass unchanged.
#include "licencelines.h"
#include "wrapplaces.h"

#include "platform/text/wide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// A namespace of its own: the test files are compiled together, each with helpers of these names.
namespace licencelines_test {
namespace {

using platform::text::FromUtf8;
using platform::text::ToUtf8;

std::vector<std::u16string> Lines(const std::u16string& text) {
  std::vector<std::u16string> lines(1);
  for (const char16_t unit : text) {
    if (IsLicenceLineEnd(unit)) {
      lines.emplace_back();
    } else {
      lines.back() += unit;
    }
  }
  return lines;
}

std::size_t LongestLine(const std::u16string& text) {
  std::size_t longest = 0;
  for (const auto& line : Lines(text)) longest = std::max(longest, line.size());
  return longest;
}

std::size_t Count(const std::u16string& text, const std::u16string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

std::u16string Repeat(const std::u16string& text, std::size_t times) {
  std::u16string all;
  for (std::size_t i = 0; i < times; ++i) all += text;
  return all;
}

// The text with line feeds taken out and blanks made line feeds before, so that a text that was
// only broken compares equal to its original.
std::u16string Unbroken(std::u16string text) {
  std::replace(text.begin(), text.end(), u' ', u'\n');
  text.erase(std::remove(text.begin(), text.end(), u'\n'), text.end());
  return text;
}

TEST(LicenceLines, LongLinesAreBrokenAndNothingElseChanges) {
  const std::u16string words = Repeat(u"licence words ", 600);  // 8,400 characters with blanks
  const std::u16string atTheBound = Repeat(u"abcd ", kMaxLicenceLine / 5);
  const struct {
    const char* what;
    std::u16string text;
  } cases[] = {
      {"short lines", u"Line one.\nLine two.\n\nLine four."},
      {"one line of 200,000 characters without a blank", std::u16string(200000, u'x')},
      {"a long line of words between short ones", u"Title\n" + words + u"\nEnd"},
      {"a line exactly at the bound", Repeat(u"word ", kMaxLicenceLine / 5) + u"\nz"},
      {"lines ended by carriage returns alone", atTheBound + u"\r" + atTheBound + u"\r\r"},
      {"lines ended by CR LF", atTheBound + u"\r\n" + atTheBound},
      {"paragraph separators", atTheBound + u"\u2029" + atTheBound},
      {"one line of 3,000 two-byte letters in words", Repeat(u"\u00E9\u00E9\u00E9\u00E9 ", 600)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string broken = BreakLongLines(c.text);
    EXPECT_LE(LongestLine(broken), kMaxLicenceLine);
    // Only line feeds are added, or blanks turned into them.
    EXPECT_EQ(Unbroken(broken), Unbroken(c.text));
    if (LongestLine(c.text) <= kMaxLicenceLine) {
      EXPECT_EQ(broken, c.text);
    }
  }
  // Words are not split where a line has blanks.
  const std::u16string broken = BreakLongLines(words);
  EXPECT_EQ(Count(broken, u"licence"), 600u);
  EXPECT_EQ(Count(broken, u"words"), 600u);
  EXPECT_EQ(Count(BreakLongLines(Repeat(u"\u00E9\u00E9\u00E9\u00E9 ", 600)), u"\n"), 1u);
}

// A run without a place to wrap longer than the control lays out quickly is broken, before the last
// character that fits; runs of scripts that wrap between letters, words and web addresses are not.
TEST(LicenceLines, RunsWithoutAPlaceToWrapAreBroken) {
  const struct {
    const char* what;
    std::u16string text;
    std::size_t breaks;
  } cases[] = {
      {"Latin letters", std::u16string(1200, u'x'), 2},
      {"Cyrillic letters after words", u"word word " + std::u16string(1001, u'\u043B'), 2},
      {"letters joined by no-break spaces", Repeat(u"ab\u00A0", 400), 2},
      {"digits and punctuation", Repeat(u"1.", 600), 2},
      {"a run exactly at the bound", std::u16string(kMaxUnwrappedRun, u'x'), 0},
      {"blanks", u"a" + std::u16string(1200, u' ') + u"b", 2},
      {"ideographic spaces", std::u16string(501, u'\u3000'), 1},
      {"letters between line separators", Repeat(u"x\u2028", 600), 0},
      {"Chinese", std::u16string(1200, u'\u8868'), 0},
      {"Thai", Repeat(u"\u0E2A\u0E31\u0E0D\u0E0D\u0E32", 240), 0},
      {"a web address of 300 characters", u"See https://" + std::u16string(288, u'a') + u" for more.", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string broken = BreakLongLines(c.text);
    EXPECT_EQ(Count(broken, u"\n"), c.breaks);
    EXPECT_EQ(Unbroken(broken), Unbroken(c.text));
    std::size_t run = 0;
    std::size_t blanks = 0;
    std::size_t longest = 0;
    for (const char16_t unit : broken) {
      run = IsLicenceLineEnd(unit) || IsWrapPlace(unit) ? 0 : run + 1;
      blanks = IsWrappingSpace(unit) ? blanks + 1 : 0;
      longest = std::max({longest, run, blanks});
    }
    EXPECT_LE(longest, kMaxUnwrappedRun);
  }
}

// Each piece of a broken line starts where a character starts: never with a combining mark or
// the second half of a surrogate pair, never between an emoji and its modifier or inside a joined
// emoji sequence or a flag's pair of letters, never inside a Korean syllable spelled in jamo. The
// bound falls at every offset of the repeated unit in turn.
TEST(LicenceLines, BreaksNeverSplitACharacter) {
  const struct {
    const char* what;
    std::u16string unit;
  } cases[] = {
      {"e and a combining acute", u"e\u0301"},
      {"a letter with three marks", u"a\u0308\u0323\u0301"},
      {"Devanagari with a virama", u"\u0915\u094D\u0937"},
      {"an emoji beyond the first plane", u"\U0001F600"},
      {"an emoji and its skin tone", u"\U0001F44D\U0001F3FD"},
      {"a joined emoji family", u"\U0001F468\u200D\U0001F469\u200D\U0001F467"},
      {"a flag", u"\U0001F1EF\U0001F1F5"},
      {"a Korean syllable in jamo", u"\u1100\u1161\u11A8"},
      {"a letter with a variation selector", u"\u2764\uFE0F"},
  };
  for (const auto& c : cases) {
    for (std::size_t shift = 0; shift < c.unit.size(); ++shift) {
      SCOPED_TRACE(std::string(c.what) + ", shifted by " + std::to_string(shift));
      const std::u16string text = std::u16string(shift, u'x') + Repeat(c.unit, 3 * kMaxLicenceLine / c.unit.size());
      // (Broken by both bounds: most of these are runs without a place to wrap.)
      const std::u16string broken = BreakLongLines(text);
      EXPECT_EQ(Unbroken(broken), Unbroken(text));
      const std::vector<std::u16string> pieces = Lines(broken);
      ASSERT_GE(pieces.size(), 2u);
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::u16string& piece = pieces[i];
        EXPECT_LE(piece.size(), kMaxLicenceLine);
        // Every piece after the first starts with the unit and the one before it ends with x or
        // with the unit, whole.
        if (i > 0) {
          EXPECT_EQ(piece.compare(0, c.unit.size(), c.unit), 0) << "piece " << i;
        }
        if (i + 1 < pieces.size()) {
          const bool endsWhole = piece.size() >= c.unit.size() &&
                                 piece.compare(piece.size() - c.unit.size(), c.unit.size(), c.unit) == 0;
          EXPECT_TRUE(endsWhole || piece == std::u16string(shift, u'x')) << "piece " << i;
        }
      }
    }
  }
}

// A blank that carries a combining mark is part of a character, not a place to break; a break
// moves to a plain blank, or to the last place between characters.
TEST(LicenceLines, ABlankWithAMarkIsNoPlaceToBreak) {
  const std::u16string first(kMaxLicenceLine - 10, u'a');
  const std::u16string text = first + u" \u0301" + std::u16string(100, u'b');
  const std::u16string broken = BreakLongLines(text);
  EXPECT_EQ(broken.find(u"\n\u0301"), std::u16string::npos);
  EXPECT_NE(broken.find(u" \u0301"), std::u16string::npos);
  EXPECT_EQ(Unbroken(broken), Unbroken(text));
}

// One letter with more combining marks than a line holds is no writing of any language: it is
// split where the line is full, between two of its code points, and nothing is lost; what comes
// after it is broken as usual.
TEST(LicenceLines, ACharacterLongerThanALineIsSplitBetweenItsCodePoints) {
  const struct {
    const char* what;
    std::u16string text;
  } cases[] = {
      {"marks", u"e" + std::u16string(3 * kMaxLicenceLine, u'\u0301') + std::u16string(3000, u'z')},
      {"marks beyond the first plane", u"e" + Repeat(u"\U0001D167", 2 * kMaxLicenceLine)},
      {"a word, then such a letter", std::u16string(100, u'w') + u"e" + std::u16string(3 * kMaxLicenceLine, u'\u0301')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string broken = BreakLongLines(c.text);
    EXPECT_LE(LongestLine(broken), kMaxLicenceLine);
    EXPECT_EQ(Unbroken(broken), Unbroken(c.text));
    for (const auto& piece : Lines(broken)) {
      ASSERT_FALSE(piece.empty());
      EXPECT_FALSE(piece.front() >= 0xDC00 && piece.front() <= 0xDFFF) << "a surrogate pair was split";
    }
  }
}

}  // namespace
}  // namespace licencelines_test
