// The texts, command lines and destination checks the screens build on.
#include "destinationcheck.h"
#include "installerlaunch.h"
#include "screentexts.h"

#include "platform/win32/drivetable.h"
#include "platform/win32/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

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
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckDestination("D:\\Files", c.destination), c.expected) << c.destination;
  }
  // A folder reached through a link counts as where it leads.
  fs::create_directory_symlink(m_root / "d" / "Files", m_root / "c" / "Link");
  EXPECT_EQ(CheckDestination("D:\\Files", "C:\\Link"), DestinationProblem::kOverlapsSource);
}

}  // namespace
