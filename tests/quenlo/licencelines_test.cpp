// Licence lines that the toolkit would take minutes over are broken before the text control gets
// them; the lines of real licences pass unchanged.
#include "licencelines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

// A namespace of its own: the test files are compiled together, each with helpers of these names.
namespace licencelines_test {
namespace {

std::size_t LongestLine(const std::string& text) {
  std::size_t longest = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) longest = std::max(longest, line.size());
  return longest;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

std::string Repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

TEST(LicenceLines, LongLinesAreBrokenAndNothingElseChanges) {
  const std::string words = Repeat("licence words ", 600);  // 8,400 characters with blanks
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"short lines", "Line one.\nLine two.\n\nLine four."},
      {"one line of 200,000 characters without a blank", std::string(200000, 'x')},
      {"a long line of words between short ones", "Title\n" + words + "\nEnd"},
      {"a line exactly at the bound", std::string(kMaxLicenceLine, 'y') + "\nz"},
  };
  for (const auto& c : cases) {
    const std::string broken = BreakLongLines(wxString::FromUTF8(c.text)).utf8_string();
    EXPECT_LE(LongestLine(broken), kMaxLicenceLine) << c.what;
    // Only line feeds are added, or blanks turned into them.
    std::string unbroken = broken, original = c.text;
    unbroken.erase(std::remove(unbroken.begin(), unbroken.end(), '\n'), unbroken.end());
    std::replace(original.begin(), original.end(), ' ', '\n');
    original.erase(std::remove(original.begin(), original.end(), '\n'), original.end());
    std::replace(unbroken.begin(), unbroken.end(), ' ', '\n');
    unbroken.erase(std::remove(unbroken.begin(), unbroken.end(), '\n'), unbroken.end());
    EXPECT_EQ(unbroken, original) << c.what;
    if (LongestLine(c.text) <= kMaxLicenceLine) {
      EXPECT_EQ(broken, c.text) << c.what;
    }
  }
  // Words are not split where a line has blanks.
  const std::string broken = BreakLongLines(wxString::FromUTF8(words)).utf8_string();
  EXPECT_EQ(Count(broken, "licence"), 600u);
  EXPECT_EQ(Count(broken, "words"), 600u);
  // Characters, not bytes: a line of 3,000 two-byte characters is broken into two.
  const std::string wide = BreakLongLines(wxString(3000, wxUniChar(0x00E9))).utf8_string();
  EXPECT_EQ(Count(wide, "\n"), 1u);
}

}  // namespace
}  // namespace licencelines_test
