// The licence text that the licence screen shows: the file read as text files are read, whatever
// its size (only its start is read), and no more of it than the text control lays out in about a
// second, counted as the control spends its time; a licence that goes on ends with a line that
// says so. Licences of real size are shown whole.
#include "../launcher_engine/enginelog.h"
#include "../launcher_engine/scopeddrives.h"
#include "launcherrun.h"

#include "licencebudget.h"
#include "licencefile.h"
#include "licencelines.h"
#include "licencescreentext.h"

#include "platform/text/wide.h"
#include "tests/support/boundedchild.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace licencescreen_test {
namespace {

std::u16string Repeat(const std::u16string& text, std::size_t times) {
  std::u16string all;
  all.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) all += text;
  return all;
}

std::string Utf16File(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

class LicenceFileTest : public ::testing::Test {
 protected:
  LicenceFileText Read(const std::string& bytes, unsigned codePage = 1252, std::size_t maxBytes = 1 << 20) {
    ScopedDrives::WriteFile(m_drives.D() / "eula.txt", bytes);
    return ReadLicenceFile("D:\\eula.txt", codePage, maxBytes);
  }
  ScopedDrives m_drives;
};

// Lines as text files have them, in the language's code page or in UTF-16 after its mark.
TEST_F(LicenceFileTest, ReadsLinesAsTextFilesAreRead) {
  const struct {
    const char* what;
    std::string bytes;
    unsigned codePage;
    std::u16string text;
  } cases[] = {
      {"CR LF lines", "One.\r\nTwo.\r\n", 1252, u"One.\nTwo."},
      {"LF lines, an empty one, no end on the last", "One\n\nThree", 1252, u"One\n\nThree"},
      {"Windows-1252 letters", "caf\xE9 \x80", 1252, u"caf\u00E9 \u20AC"},
      {"Shift_JIS with a trail byte that is a backslash", "\x95\x5C\x82\xA0\r\n", 932, u"\u8868\u3042"},
      {"a NUL ends its line's text", std::string("ab\0cd\r\nef", 9), 1252, u"ab\nef"},
      {"a carriage return alone stays", "a\rb\r\n", 1252, u"a\rb"},
      {"UTF-16 with a pair beyond the first plane", Utf16File(u"\U0001F600 e\u0301\r\nx\r\n"), 1252,
       u"\U0001F600 e\u0301\nx"},
      {"a code page the converter lacks reads as the system's", "caf\xE9", 431, u"caf\u00E9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const LicenceFileText file = Read(c.bytes, c.codePage);
    EXPECT_TRUE(file.read);
    EXPECT_FALSE(file.more);
    EXPECT_EQ(platform::text::ToUtf8(file.text), platform::text::ToUtf8(c.text));
  }
}

// Past the bytes read, the last line, which may be cut inside a character, is dropped; a single
// line that fills what was read is kept without its cut character.
TEST_F(LicenceFileTest, ReadsOnlyTheStartOfALongFile) {
  const struct {
    const char* what;
    std::string bytes;
    unsigned codePage;
    std::size_t maxBytes;
    std::u16string text;
  } cases[] = {
      {"lines in Windows-1252", "first\r\nsecond\r\nthird\r\n", 1252, 12, u"first"},
      {"Shift_JIS cut after a lead byte", "\x95\x5C\r\n\x95\x5C\x95\x5C", 932, 7, u"\u8868"},
      {"one Shift_JIS line cut after a lead byte", "\x95\x5C\x95\x5C\x95\x5C", 932, 5, u"\u8868\u8868"},
      {"one UTF-16 line cut inside a surrogate pair", Utf16File(u"ab\U0001F600cd"), 1252, 8, u"ab"},
      {"one UTF-8 line cut inside a character", "ab\xE2\x82\xAC\xE2\x82\xAC", 65001, 7, u"ab\u20AC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const LicenceFileText file = Read(c.bytes, c.codePage, c.maxBytes);
    EXPECT_TRUE(file.read);
    EXPECT_TRUE(file.more);
    EXPECT_EQ(platform::text::ToUtf8(file.text), platform::text::ToUtf8(c.text));
  }
}

// A licence that is no regular file is not read, and nothing waits for it.
TEST_F(LicenceFileTest, AFifoAFolderOrNoFileIsNotRead) {
  ASSERT_EQ(mkfifo((m_drives.D() / "fifo.txt").c_str(), 0600), 0);
  std::filesystem::create_directories(m_drives.D() / "folder");
  for (const char* path : {"D:\\fifo.txt", "D:\\folder", "D:\\absent.txt", "D:\\"}) {
    SCOPED_TRACE(path);
    const LicenceFileText file = ReadLicenceFile(path, 1252, 1000);
    EXPECT_FALSE(file.read);
    EXPECT_TRUE(file.text.empty());
  }
}

// A licence that is a regular file by its status but whose reads wait for data (the kernel's
// messages, which only root may read) is not read either, and the screen does not wait for it.
// Only a read that reaches the wait can tell: the read may take all the messages there are.
TEST_F(LicenceFileTest, AFileWhoseReadsWaitForDataIsNotRead) {
  if (geteuid() != 0 || !std::filesystem::exists("/proc/kmsg")) GTEST_SKIP() << "only root may read the kernel's messages (/proc/kmsg)";
  std::filesystem::create_symlink("/proc/kmsg", m_drives.D() / "kmsg.txt");
  const testsupport::ChildEnd end = testsupport::RunInBoundedChild(
      [] { return ReadLicenceFile("D:\\kmsg.txt", 1252, std::size_t{64} << 20).read ? 1 : 0; }, 5);
  EXPECT_TRUE(end.exited) << "the licence's read waited: " << end.Describe();
  EXPECT_EQ(end.code, 0);
}

// Licences of real size, in the shapes they come in, are shown whole.
TEST(LicenceBudget, LicencesOfRealSizeFitWhole) {
  const struct {
    const char* what;
    std::u16string text;
  } cases[] = {
      {"500 KB of English in lines of 80",
       Repeat(u"Licensee may not copy, modify or distribute the software except as stated.     \n", 6400)},
      {"500 KB of English in paragraphs of 1,999",
       Repeat(Repeat(u"The software is provided as is, without warranty of any kind. ", 31) + u"\n", 250)},
      {"200,000 characters of Japanese (400 KB in Shift_JIS)",
       Repeat(Repeat(u"本ソフトウェアの使用許諾契約書をお読みください。", 20) + u"\n", 400)},
      {"200,000 characters of Thai", Repeat(Repeat(u"สัญญาอนุญาตให้ใช้ซอฟต์แวร์ ", 40) + u"\n", 180)},
      {"150,000 characters of Korean", Repeat(Repeat(u"소프트웨어 사용권 계약서를 읽어 주십시오. ", 50) + u"\n", 125)},
      {"500 KB of prose with a hundred web addresses of 200 characters",
       Repeat(Repeat(u"The software is provided as is, without warranty of any kind. ", 79) + u"\nSee https://" +
                  std::u16string(188, u'a') + u"\n",
              100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LicenceLengthWithinBudget(c.text), c.text.size());
  }
}

// Past the budget what is shown ends with a whole line: a line end of any kind (a CR LF pair
// whole). A text just within the budget is whole.
TEST(LicenceBudget, TheCutFollowsAWholeLine) {
  const struct {
    const char* what;
    std::u16string line;
  } cases[] = {
      {"words", Repeat(u"word ", 20) + u"\n"},
      {"a run without blanks", std::u16string(1999, u'x') + u"\n"},
      {"CR LF", u"text\r\n"},
      {"carriage return alone", u"text\r"},
      {"paragraph separator", u"text\u2029"},
      {"empty lines", u"\n"},
      {"Chinese", Repeat(u"软件许可协议", 100) + u"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string text = Repeat(c.line, 3 * kLicenceLayoutBudget / c.line.size());
    const std::size_t shown = LicenceLengthWithinBudget(text);
    ASSERT_GT(shown, 0u);
    ASSERT_LT(shown, text.size());
    EXPECT_EQ(shown % c.line.size(), 0u) << "not after a whole line";
    // The text that was shown fits by itself; one line more would not.
    EXPECT_EQ(LicenceLengthWithinBudget(text.substr(0, shown)), shown);
    EXPECT_EQ(LicenceLengthWithinBudget(text.substr(0, shown + c.line.size())), shown);
  }
}

// The control spends its time per line and per character as the shape decides; a costly shape
// gets fewer of the budget's characters than prose, never more.
TEST(LicenceBudget, CostlyShapesShowFewerCharacters) {
  const auto shownOf = [](const std::u16string& line) {
    return LicenceLengthWithinBudget(Repeat(line, 2 * kLicenceLayoutBudget / line.size() + 1));
  };
  const std::size_t prose = shownOf(Repeat(u"word ", 399) + u"\n");
  EXPECT_GT(prose, 900000u);
  const struct {
    const char* what;
    std::u16string line;
    std::size_t atMost;
  } cases[] = {
      {"a run of letters without a blank", std::u16string(1999, u'x') + u"\n", prose / 3},
      {"Chinese", std::u16string(1999, u'\u8868') + u"\n", prose * 2 / 3},
      {"Latin and Chinese letter by letter", Repeat(u"a\u8868", 999) + u"\n", prose / 5},
      {"Latin and Hebrew letter by letter", Repeat(u"a\u05D0", 999) + u"\n", prose / 5},
      {"Latin and emoji letter by letter", Repeat(u"a\U0001F600", 666) + u"\n", prose / 5},
      {"Han and kana letter by letter", Repeat(u"\u65E5\u306E", 999) + u"\n", prose / 5},
      {"short lines", u"xxxxx\n", prose / 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_LT(shownOf(c.line), c.atMost);
  }
}

class LicenceScreenTextTest : public ::testing::Test {
 protected:
  ScopedDrives m_drives;
  EngineLog m_log{m_drives};
};

// A licence past the budget, or longer than what was read, ends with a line that says it goes on
// and names the file; the debug log records the cut. A whole licence is shown as it is.
TEST_F(LicenceScreenTextTest, ALicenceThatGoesOnSaysSo) {
  const std::u16string lines = Repeat(u"Line of the licence.\n", 100);
  const struct {
    const char* what;
    LicenceFileText file;
    std::size_t budget;
    bool cut;
  } cases[] = {
      {"whole", {lines, true, false}, 100000, false},
      {"past the budget", {lines, true, false}, 1000, true},
      {"longer than what was read", {lines.substr(0, lines.size() - 1), true, true}, 100000, true},
      {"one line longer than what was read", {std::u16string(5000, u'x'), true, true}, 100000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string shown = LicenceScreenText(c.file, "D:\\Licenses\\en\\eula.txt", c.budget);
    const std::u16string goesOn = LicenceGoesOnLine("D:\\Licenses\\en\\eula.txt");
    if (!c.cut) {
      EXPECT_EQ(shown, c.file.text);
      continue;
    }
    ASSERT_GT(shown.size(), goesOn.size());
    EXPECT_EQ(shown.substr(shown.size() - goesOn.size()), goesOn);
    EXPECT_EQ(shown[shown.size() - goesOn.size() - 1], u'\n');
    EXPECT_NE(platform::text::ToUtf8(goesOn).find("D:\\Licenses\\en\\eula.txt"), std::string::npos);
    const std::u16string start = shown.substr(0, shown.size() - goesOn.size() - 1);
    EXPECT_EQ(BreakLongLines(c.file.text).compare(0, start.size(), start), 0) << "what is shown is the licence's start";
  }
  EXPECT_NE(m_log.Text().find("Quenlo::Licence longer than the screen shows: its first "), std::string::npos);
}

// The licence screen of media whose licence is past the budget in the shape the toolkit lays out
// slowest (lines of letters without a blank), after a line of decomposed letters longer than the
// line bound: the screen shows the licence's start in whole lines, the decomposed letters whole,
// and a last line that says the licence goes on; the debug log says so too; Decline still ends
// the program.
TEST(LicenceScreen, ALicencePastTheBudgetShowsItsStartAndSaysItGoesOn) {
  LauncherRun run;
  run.SetProfile("architecture=0\nwow64=0\n");
  run.WriteMediaFile("Setup.ini", "[Setup]\r\nLanguage=en\r\nApp_Title=Licence\r\nApp_Head=Please read\r\n"
                                  "App_File=.\\Licenses\\eula.txt\r\nApp_Button1=Accept\r\nApp_Button2=Decline\r\n"
                                  "Nav_Title=Destination\r\nInstallPath=%ExtrPath%\\Setup.exe\r\n");
  run.WriteMediaFile("Install/Config/NLS/en.nls", "[Global]\nDirBrowse=Choose\n");
  const std::u16string decomposed = Repeat(u"e\u0301", 1500);
  const std::u16string letters(1999, u'x');
  run.WriteMediaFile("Licenses/eula.txt", Utf16File(decomposed + u"\r\n" + Repeat(letters + u"\r\n", 200)));
  std::string reason;
  if (!run.Start({}, &reason)) GTEST_SKIP() << reason;
  const auto controls = run.WaitForControls([](const std::vector<ProbedControl>& all) {
    return FindControl(all, "LicenseDialog").has_value();
  });
  ASSERT_FALSE(controls.empty()) << run.Wait(1000).output;
  const auto text = FindControl(controls, "wxTextCtrl");
  const auto decline = FindControl(controls, "HtmlButton", 5101);
  ASSERT_TRUE(text && decline);
  const std::u16string shown = platform::text::FromUtf8(text->label);
  EXPECT_NE(text->label.find("The licence goes on beyond what this screen shows."), std::string::npos);
  EXPECT_NE(text->label.find("eula.txt."), std::string::npos);
  EXPECT_EQ(shown.find(u"\n\u0301"), std::u16string::npos) << "a mark was parted from its letter";
  std::size_t marks = 0;
  for (std::size_t at = shown.find(u"e\u0301"); at != std::u16string::npos; at = shown.find(u"e\u0301", at + 1)) ++marks;
  EXPECT_EQ(marks, 1500u);
  const std::size_t lines = static_cast<std::size_t>(std::count(shown.begin(), shown.end(), u'\n'));
  const std::u16string licence = shown.substr(0, shown.rfind(u'\n'));
  const std::size_t xs = static_cast<std::size_t>(std::count(licence.begin(), licence.end(), u'x'));
  EXPECT_GT(xs, 0u);
  EXPECT_LT(xs, 200 * letters.size());
  // Each licence line is broken into runs of 500, 500, 500 and 499 letters; the cut comes after
  // a whole one.
  std::size_t pieces = 0;
  for (std::size_t start = 0; start < licence.size();) {
    const std::size_t end = std::min(licence.find(u'\n', start), licence.size());
    const std::u16string_view line = std::u16string_view(licence).substr(start, end - start);
    if (!line.empty() && line.front() == u'x') {
      ++pieces;
      EXPECT_TRUE(line.size() == kMaxUnwrappedRun || line.size() == letters.size() - 3 * kMaxUnwrappedRun)
          << "a piece of " << line.size() << " letters";
    }
    start = end + 1;
  }
  EXPECT_GE(lines, pieces + 2);
  EXPECT_NE(run.DebugLogText().find("Quenlo::Licence longer than the screen shows"), std::string::npos);
  run.ClickAt(decline->CentreX(), decline->CentreY());
  const ChildResult result = run.Wait();
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace
}  // namespace licencescreen_test
