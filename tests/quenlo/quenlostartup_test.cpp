// The Quenlo program started from media folders the tests make, on a private X server: its debug
// log, its first screen and its exit codes.
#include "launcherrun.h"

#include <gtest/gtest.h>

#include <cctype>
#include <utility>

namespace {

// True when FindControl finds a control of the given kind; when no id is given, -2 is passed on as
// the id.
bool HasControl(const std::vector<ProbedControl>& controls, const std::string& kind, int id = -2) {
  return FindControl(controls, kind, id).has_value();
}

// Whether the lines occur in the text in this order.
bool InOrder(const std::string& text, const std::vector<std::string>& lines) {
  // Each search starts just past the end of the previous match, so matches cannot overlap and a
  // repeated line must occur twice. For example, "abcab" holds {"ab", "ab"} (found at 0, then at
  // 3) but not three "ab"s. An empty list always holds.
  size_t at = 0;
  for (const std::string& line : lines) {
    at = text.find(line, at);
    if (at == std::string::npos) return false;
    at += line.size();
  }
  return true;
}

// Every case must fail before any window is shown: exit code 255 and no probe written.
TEST(QuenloStartup, EndsWith255AndShowsNothingWhenItCannotStart) {
  const struct {
    const char* name;
    bool withSetupIni;
    std::vector<std::string> arguments;
  } cases[] = {
      {"no Setup.ini beside the program", false, {}},
      {"an unknown argument", true, {"--install-everything"}},
      {"an unknown switch", true, {"-x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherRun run;
    // A Setup.ini with only its section header, so in these cases only the arguments can cause the
    // failure.
    if (c.withSetupIni) run.WriteMediaFile("Setup.ini", "[Setup]\r\n");
    std::string reason;
    // A run that cannot be started, for example with no X server, skips the test instead of
    // failing it, and reports the reason.
    if (!run.Start(c.arguments, &reason)) GTEST_SKIP() << reason;
    const ChildResult result = run.Wait();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_FALSE(run.ProbeWritten()) << "no window was shown";
    if (c.withSetupIni) {
      // With Setup.ini present, a bad argument or switch must print the usage text.
      EXPECT_NE(result.output.find("Usage"), std::string::npos) << result.output;
    } else {
      EXPECT_EQ(result.output, "") << "nothing is printed";
      // Without Setup.ini nothing reaches the output, so the reason is checked in the debug log.
      // The last line must match exactly, including its space before the newline.
      const std::string log = run.DebugLogText();
      EXPECT_TRUE(InOrder(log, {"Setup.exe", "Quenlo: to Launch Application.",
                                "Quenlo::Failed: No Setup.ini exists. \n"}))
          << log;
    }
  }
}

TEST(QuenloStartup, LogsItsSettingsAndOpensTheFirstScreen) {
  // Two 32-bit and two 64-bit installer entries; only the first case appends them.
  const char* installers =
      "InstallPath=%ExtrPath%\\Setup.exe\r\nInstallPath64=%ExtrPath%\\x64\\Setup.exe\r\n"
      "DPInstPath=dp32.exe\r\nDPInstPath64=dp64.exe\r\n";
  const struct {
    const char* name;
    std::string setupIni;
    const char* profile;
    std::vector<std::string> logLines;
    const char* title;
    std::vector<std::pair<std::string, std::string>> languageFiles;
    // By default the licence screen comes first and button 5101, the same button that is later
    // clicked to close, has the focus. The third case overrides both.
    const char* screenKind = "LicenseDialog";
    int focusedButton = 5101;
  } cases[] = {
      {"licence first, 32-bit process on 64-bit Windows",
       std::string("App_Title=Licence\r\nNav_Title=Destination\r\n") + installers,
       "architecture=9\nwow64=1\n",
       {"Quenlo::SourceDir: D:\n", "Quenlo::InstallPath (x64): %ExtrPath%\\x64\\Setup.exe\n",
        "Quenlo::DPInstallPath (x64): dp64.exe\n", "Quenlo::HideEULA equals 0\n"},
       "Licence",
       {}},
      {"64-bit installers for a native 64-bit process too",
       "App_Title=Licence\r\nInstallPath=%ExtrPath%\\Setup.exe\r\n", "architecture=9\nwow64=0\n",
       {"Quenlo::InstallPath (x64): \n", "Quenlo::DPInstallPath (x64): \n",
        "Quenlo::Cannot launch an application: InstallPath does not have right settings. \n",
        "Quenlo::HideEULA equals 0\n"},
       "Licence",
       {}},
      {"destination first on 32-bit Windows, copied from a subfolder",
       std::string("HideEULA=TrUe\r\nCopydir=Files\r\nApp_Title=Licence\r\nNav_Title=Destination\r\n") +
           "InstallPath=%DestPath%\\Setup.exe\r\n",
       "architecture=0\nwow64=0\n",
       {"Quenlo::SourceDir: D:\\Files\n", "Quenlo::InstallPath (x86): %DestPath%\\Setup.exe\n",
        "Quenlo::DPInstallPath (x86): \n", "Quenlo::HideEULA equals 1\n"},
       "Destination",
       {},
       "DirDialog",
       5100},
      {"titles from the language files, a placeholder face and the installer beside Setup.ini",
       "App_Title=%Title% ($LANGUAGE$)\r\nInstallPath=%ExtrPath%\\Setup.exe\r\n",
       "architecture=0\nwow64=0\n",
       {"Quenlo::SourceDir: D:\n", "Quenlo::InstallPath (x86): %ExtrPath%\\Setup.exe\n",
        "Quenlo::HideEULA equals 0\n"},
       "Printer driver licence (en_US)",
       {{"en_US.nls", "[Global]\r\nTitle=Printer driver licence\r\nDefaultFont=#DEFAULT#\r\n"},
        {"de.nls", "[Global]\r\nTitle=Lizenz\r\n"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherRun run;
    // Language=en_US selects en_US.nls in the fourth case, so its Title fills %Title%, and de.nls
    // is never read.
    run.WriteMediaFile("Setup.ini", "[Setup]\r\nLanguage=en_US\r\n" + c.setupIni);
    for (const auto& [name, text] : c.languageFiles) run.WriteMediaFile("Install/Config/NLS/" + name, text);
    // The profile gives the architecture and wow64 values the program sees. The cases with
    // architecture=9 expect x64 log lines, and the others expect x86.
    run.SetProfile(c.profile);
    std::string reason;
    if (!run.Start({}, &reason)) GTEST_SKIP() << reason;

    // Waits until button 5101 exists. An empty result means the screen never got that far.
    const std::vector<ProbedControl> controls = run.WaitForControls(
        [](const std::vector<ProbedControl>& all) { return HasControl(all, "HtmlButton", 5101); });
    // On failure, waits up to 1000 for the program to end so that its output can explain why.
    ASSERT_FALSE(controls.empty()) << "the first screen did not appear: " << run.Wait(1000).output;
    EXPECT_FALSE(HasControl(controls, "wxFrame")) << "the main frame stays hidden";
    const ProbedControl screen = *FindControl(controls, c.screenKind);
    EXPECT_EQ(screen.depth, 0);
    EXPECT_EQ(screen.label, c.title);
    const ProbedControl close = *FindControl(controls, "HtmlButton", 5101);
    EXPECT_TRUE(close.enabled);
    EXPECT_TRUE(FindControl(controls, "HtmlButton", c.focusedButton)->focus);

    const std::string log = run.DebugLogText();
    // The case's own log lines must all come after the launch line, in the order listed.
    std::vector<std::string> expected{"Quenlo: to Launch Application."};
    expected.insert(expected.end(), c.logLines.begin(), c.logLines.end());
    EXPECT_TRUE(InOrder(log, expected)) << log;

    std::string shot = std::string("quenlo_first_screen_") + c.title;
    // Keeps only letters and digits. For example, "Printer driver licence (en_US)" becomes
    // "Printer_driver_licence__en_US_". The unsigned char cast keeps bytes above 127 valid for
    // isalnum.
    for (char& ch : shot) {
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    run.SaveScreenshot(screen, shot);
    // Clicking the close button must end the program normally, with exit code 0.
    run.ClickAt(close.CentreX(), close.CentreY());
    const ChildResult result = run.Wait();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.output;
  }
}

}  // namespace
