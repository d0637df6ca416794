// The texts, command lines and destination checks the screens build on.
#include "ansitext.h"
#include "chooserfolder.h"
#include "destinationcheck.h"
#include "installerlaunch.h"
#include "screentexts.h"

#include "../launcher_engine/scopedprofile.h"

#include "platform/win32/drivetable.h"
#include "platform/win32/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(ScreenTexts, LanguageTextsAreNeverFormats) {
  const struct {
    const char* navFoot;
    const char* name;
    const char* expected;
  } cases[] = {
      {"Copying %s ...", "a.inf", "Copying a.inf ..."},
      {"No placeholder", "a.inf", "No placeholder"},
      {"%d%% of %s, then %s", "x.dll", "%d%% of x.dll, then %s"},
      {"File %s", "<b>&\"q\".txt", "File &lt;b&gt;&amp;&quot;q&quot;.txt"},
      {"File %s", "100%s.txt", "File 100%s.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressPageText(c.navFoot, c.name), c.expected) << c.navFoot;
  }
  EXPECT_EQ(OverwriteQuestionText("Replace %s (100%)?", "a<b>.ini"),
            "Replace %s (100%)?<br> a&lt;b&gt;.ini");
}

TEST(ScreenTexts, FileNamesReadTheSameInAPageOfAnyLanguage) {
  // A name is in the system's code page (1252 here); the page is in the language's, so every
  // character beyond ASCII goes in as a character reference.
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"caf\xe9.txt", "caf&#233;.txt"},
      {"\x80 price.inf", "&#8364; price.inf"},
      {"a<b>&.dll", "a&lt;b&gt;&amp;.dll"},
      {"plain.txt", "plain.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileNameToHtml(c.name), c.expected) << c.name;
  }
  EXPECT_EQ(ProgressPageText("Copying %s", "caf\xe9.txt"), "Copying caf&#233;.txt");
  EXPECT_EQ(OverwriteQuestionText("Replace?", "caf\xe9.txt"), "Replace?<br> caf&#233;.txt");
}

TEST(ScreenTexts, LanguageTextsAreDecodedWithTheLanguagesCodePage) {
  const struct {
    const char* language;
    unsigned codePage;
  } cases[] = {
      {"ja", 932}, {"ja_JP", 932}, {"ru", 1251}, {"zh_TW", 950}, {"el", 1253},
      // No ANSI code page, an unknown one, or no such language: the system's.
      {"hy", 1252}, {"sr", 1252}, {"", 1252}, {"xx", 1252},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LanguageCodePage(c.language), c.codePage) << c.language;
  }
  EXPECT_EQ(LanguageToWx("\x82\xcd\x82\xa2", "ja"), wxString::FromUTF8("\u306f\u3044"));
  EXPECT_EQ(LanguageToWx("\xc4\xe0", "ru"), wxString::FromUTF8("\u0414\u0430"));
  EXPECT_EQ(LanguageToWx("\xc4\xe0", "en"), wxString::FromUTF8("\u00c4\u00e0"));
}

TEST(InstallerCommandLine, DestinationReplacedPerArgumentAndQuotedAgain) {
  const struct {
    const char* line;
    const char* folder;
    const char* expected;
  } cases[] = {
      {"%DestPath%\\Setup.exe /s", "C:\\Drivers\\Files\\", "C:\\Drivers\\Files\\Setup.exe /s"},
      {"%DestPath%\\Setup.exe /path:%DestPath%\\inf", "C:\\My Drivers\\",
       "\"C:\\My Drivers\\Setup.exe\" \"/path:C:\\My Drivers\\inf\""},
      {"\"%DestPath%\\Setup.exe\" a\"b", "C:\\x y\\", "\"C:\\x y\\Setup.exe\" ab"},
      // Without a backslash after it nothing is replaced.
      {"%DestPath%Setup.exe", "C:\\x\\", "%DestPath%Setup.exe"},
      {"D:\\Setup.exe /s", "C:\\x\\", "D:\\Setup.exe /s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const CStdStr line = CommandLineWithFolder(c.line, c.folder);
    EXPECT_EQ(line, c.expected);
    // The launched program sees the arguments the line meant.
    if (CStdStr(c.line).Find("%DestPath%\\") >= 0) {
      const auto arguments = platform::win32::SplitCommandLine(line);
      const auto original = platform::win32::SplitCommandLine(c.line);
      ASSERT_EQ(arguments.size(), original.size());
    }
  }
  EXPECT_TRUE(NamesDestination("%DestPath%Setup.exe"));
  EXPECT_FALSE(NamesDestination("D:\\Setup.exe"));
}

class DestinationCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = fs::temp_directory_path() / ("quenlo_destination_" + std::to_string(getpid()));
    fs::create_directories(m_root / "c" / "Drivers");
    fs::create_directories(m_root / "d" / "Files" / "sub");
    const std::string drives =
        "C=" + (m_root / "c").string() + ";D=" + (m_root / "d").string() + "|cdrom";
    setenv(platform::win32::kDrivesVariable, drives.c_str(), 1);
    platform::win32::ReloadDrives();
  }
  void TearDown() override {
    unsetenv(platform::win32::kDrivesVariable);
    platform::win32::ReloadDrives();
    fs::remove_all(m_root);
  }
  fs::path m_root;
};

TEST_F(DestinationCheckTest, RefusesFoldersThatWouldCopyOntoOrIntoTheSource) {
  const struct {
    const char* destination;
    DestinationProblem expected;
  } cases[] = {
      {"C:\\Drivers", DestinationProblem::kNone},
      {"C:\\Drivers\\", DestinationProblem::kNone},
      {"C:\\New\\Folder", DestinationProblem::kNone},
      {"D:\\", DestinationProblem::kOverlapsSource},          // the copy would be the source
      {"d:\\files", DestinationProblem::kOverlapsSource},     // the source itself
      {"D:\\Files\\sub", DestinationProblem::kOverlapsSource},  // endless copy
      {"D:\\Files\\..\\Files\\new", DestinationProblem::kOverlapsSource},
      {"D:\\Other", DestinationProblem::kNone},
      {"", DestinationProblem::kEmpty},
      {"   ", DestinationProblem::kEmpty},
      {"Q:\\Drivers", DestinationProblem::kNoDrive},
      {"\\\\server\\share", DestinationProblem::kNoDrive},
      // No Windows folder has these names: no command line could start the installer from a
      // folder with a quote, and a wildcard names no file.
      {"C:\\a\"b", DestinationProblem::kInvalidName},
      {"C:\\Drivers\\*", DestinationProblem::kInvalidName},
      {"C:\\Dri?ers", DestinationProblem::kInvalidName},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckDestination("D:\\Files", c.destination), c.expected) << c.destination;
  }
  // A folder reached through a link counts as where it leads.
  fs::create_directory_symlink(m_root / "d" / "Files", m_root / "c" / "Link");
  EXPECT_EQ(CheckDestination("D:\\Files", "C:\\Link"), DestinationProblem::kOverlapsSource);
}

// In code page 932 the second byte of 表 (0x95 0x5C) is no backslash: a folder that ends in it
// goes into the command line and back whole, and the chooser climbs by whole names.
TEST_F(DestinationCheckTest, DoubleByteFoldersGoIntoCommandLinesAndTheChooserWhole) {
  ScopedProfile profile("codepage=932\n");
  const std::string hyo = "\x95\x5C";
  const CStdStr folder = "C:\\My " + hyo + "\\";
  const CStdStr line = CommandLineWithFolder("%DestPath%\\Setup.exe /dest:%DestPath%\\ /in:%DestPath%\\" + hyo, folder);
  EXPECT_EQ(line, "\"C:\\My " + hyo + "\\Setup.exe\" \"/dest:C:\\My " + hyo + "\\\\\" \"/in:C:\\My " + hyo + "\\" + hyo + "\"");
  const auto arguments = platform::win32::SplitCommandLine(line);
  ASSERT_EQ(arguments.size(), 3u);
  EXPECT_EQ(arguments[0], "C:\\My " + hyo + "\\Setup.exe");
  EXPECT_EQ(arguments[1], "/dest:C:\\My " + hyo + "\\");
  EXPECT_EQ(arguments[2], "/in:C:\\My " + hyo + "\\" + hyo);
  // A quote right after 表 ends the argument: its second byte escapes nothing.
  EXPECT_EQ(platform::win32::SplitCommandLine("x \"" + hyo + "\" y"), (std::vector<std::string>{"x", hyo, "y"}));

  fs::create_directories(m_root / "c" / "\xE8\xA1\xA8");
  EXPECT_EQ(fs::path(ChooserStartFolder("C:\\" + hyo + "\\" + hyo)), m_root / "c" / "\xE8\xA1\xA8");
}

TEST_F(DestinationCheckTest, TheChooserOpensAtTheNearestFolderThatExists) {
  std::ofstream(m_root / "c" / "Drivers" / "readme.txt") << "a file, not a folder";
  const fs::path driveC = m_root / "c";
  const struct {
    const char* folder;
    fs::path expected;  // empty: no folder
  } cases[] = {
      {"C:\\Drivers", driveC / "Drivers"},
      {"c:\\DRIVERS\\", driveC / "Drivers"},
      {"C:\\Drivers\\New\\Deeper", driveC / "Drivers"},
      {"C:\\Drivers\\readme.txt", driveC / "Drivers"},
      {"C:\\Missing", driveC},  // a fresh system's default: the drive's root
      {"C:\\", driveC},
      {"  D:\\Files\\sub\\x  ", m_root / "d" / "Files" / "sub"},
      {"Q:\\Drivers", ""},
      {"\\\\server\\share\\x", ""},
      {"", ""},
      {"C:\\Missing\\..\\Drivers\\New", driveC / "Drivers"},
      {"C:/Drivers/New", driveC / "Drivers"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fs::path(ChooserStartFolder(c.folder)), c.expected) << c.folder;
  }
  // A default folder of the media a hundred thousand levels deep below the nearest that exists.
  std::string deep = "C:\\Drivers";
  for (int level = 0; level < 100000; ++level) deep += "\\x";
  EXPECT_EQ(fs::path(ChooserStartFolder(deep)), driveC / "Drivers");
}

}  // namespace
