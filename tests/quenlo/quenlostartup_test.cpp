// The Quenlo program started from media folders the tests make, on a private X server.
#include "launcherrun.h"

#include <gtest/gtest.h>

namespace {

bool HasControl(const std::vector<ProbedControl>& controls, const std::string& kind, int id = -2) {
  return FindControl(controls, kind, id).has_value();
}

TEST(QuenloStartup, EndsWith255AndShowsNothingWhenItCannotStart) {
  const struct {
    const char* name;
    bool withSetupIni;
    std::vector<std::string> arguments;
    const char* output;
  } cases[] = {
      {"no Setup.ini beside the program", false, {}, "Quenlo::Failed: No Setup.ini exists. "},
      {"an unknown argument", true, {"--install-everything"}, "Usage"},
      {"an unknown switch", true, {"-x"}, "Usage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherRun run;
    if (c.withSetupIni) run.WriteMediaFile("Setup.ini", "[Setup]\r\n");
    std::string reason;
    if (!run.Start(c.arguments, &reason)) GTEST_SKIP() << reason;
    const ChildResult result = run.Wait();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_NE(result.output.find(c.output), std::string::npos) << result.output;
    EXPECT_FALSE(run.ProbeWritten()) << "no window was shown";
  }
}

TEST(QuenloStartup, ShowsItsFirstScreenAndEndsThroughIt) {
  LauncherRun run;
  run.WriteMediaFile("Setup.ini", "[Setup]\r\nLanguage=en_US\r\n");
  std::string reason;
  if (!run.Start({}, &reason)) GTEST_SKIP() << reason;

  const std::vector<ProbedControl> controls = run.WaitForControls(
      [](const std::vector<ProbedControl>& c) { return HasControl(c, "HtmlButton", 5101); });
  ASSERT_FALSE(controls.empty()) << "the first screen did not appear: " << run.Wait(1000).output;
  EXPECT_FALSE(HasControl(controls, "wxFrame")) << "the main frame stays hidden";
  const ProbedControl screen = *FindControl(controls, "StandInScreen");
  const ProbedControl close = *FindControl(controls, "HtmlButton", 5101);
  EXPECT_EQ(screen.depth, 0);
  EXPECT_TRUE(close.enabled);
  EXPECT_TRUE(close.focus);
  run.SaveScreenshot(screen, "quenlo_first_screen");

  run.ClickAt(close.CentreX(), close.CentreY());
  const ChildResult result = run.Wait();
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace
