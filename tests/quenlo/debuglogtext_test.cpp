// What the launcher's debug log says when the media or the machine is hostile: a media file name
// that holds a line feed stays within the line that names it, and a registry store that is a FIFO
// holds neither the start nor the end of the program, and the log says so once.
#include "launcherrun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const kForged = "Quenlo::Copy incomplete, installer not started: 9 file(s) could not be copied.";

// A media folder whose destination screen comes first, with a language file and a small tree.
class LogRun : public LauncherRun {
 public:
  LogRun() {
    SetProfile("architecture=0\nwow64=0\n");
    WriteMediaFile("Setup.ini",
                   "[Setup]\r\nLanguage=en\r\nHideEULA=true\r\nPackageType=APW\r\nApp_Title=Licence\r\n"
                   "Nav_Title=Destination\r\nNav_CopyProgressTitle=Copying\r\nNav_Foot=Copying %s\r\n"
                   "Nav_DefaultDir=C:\\Copies\r\nNav_Button1=Browse...\r\nNav_Button2=OK\r\nNav_Button3=Cancel\r\n"
                   "Copydir=Files\r\nAPW_Install_Radio=Add printer\r\nAPW_Extract_Install_Radio=Copy package\r\n"
                   "InstallPath=%DestPath%\\Files\\Setup.exe\r\n");
    WriteMediaFile("Install/Config/NLS/en.nls", "[Global]\nYes=Yes\nNo=No\nCancel=Cancel\n");
    WriteMediaFile("Files/readme.txt", "read me");
  }

  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::istringstream in(DebugLogText());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  bool WaitForLog(const std::string& text, int timeoutMs) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      if (DebugLogText().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  bool Shows(const std::string& kind, int timeoutMs = 60000) {
    return !WaitForControls(
                [&](const std::vector<ProbedControl>& all) {
                  for (const ProbedControl& control : all)
                    if (control.depth == 0 && control.kind == kind) return true;
                  return false;
                },
                timeoutMs)
                .empty();
  }
};

TEST(DebugLogText, AMediaNameWithALineFeedStaysWithinTheLineThatNamesIt) {
  LogRun run;
  run.WriteMediaFile(std::string("Files/x.txt\n") + kForged, "forged");
  std::string reason;
  if (!run.Start({}, &reason)) GTEST_SKIP() << reason;
  ASSERT_TRUE(run.Shows("DirDialog"));
  run.Key("Destination", "Return");
  // However the copy takes the name (copied, or counted as a file it could not copy), a line
  // names it, with the line feed escaped.
  const std::string named = std::string("x.txt\\x0A") + kForged;
  EXPECT_TRUE(run.WaitForLog(named, 30000)) << "the name is not in the log:\n" << run.DebugLogText();
  run.Wait(5000);
  const std::string log = run.DebugLogText();
  for (const std::string& line : run.LogLines()) EXPECT_NE(line.rfind(kForged, 0), 0u) << "a forged line:\n" << log;
}

TEST(DebugLogText, AFifoAsTheRegistryStoreHoldsNeitherTheStartNorTheEnd) {
  LogRun run;
  const fs::path store = run.Root() / "windows" / "registry.txt";
  ASSERT_EQ(mkfifo(store.c_str(), 0600), 0);
  std::string reason;
  if (!run.Start({}, &reason)) GTEST_SKIP() << reason;
  ASSERT_TRUE(run.Shows("DirDialog")) << run.DebugLogText();
  run.Key("Destination", "Escape");
  const ChildResult result = run.Wait(20000);
  EXPECT_FALSE(result.timedOut) << "the program did not end";
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_TRUE(fs::is_fifo(store));
  const std::string log = run.DebugLogText();
  const std::string said = "registry store not used as asked: " + store.string() + " is a FIFO, not a regular file";
  const std::size_t banner = log.find("| Log Registry Value: 0\n");
  const std::size_t line = log.find(said);
  ASSERT_NE(banner, std::string::npos) << log;
  ASSERT_NE(line, std::string::npos) << log;
  EXPECT_LT(banner, line);
  EXPECT_EQ(log.find(said, line + 1), std::string::npos) << "said more than once:\n" << log;
}

}  // namespace
