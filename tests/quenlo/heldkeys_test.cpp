// A key held down since before a screen took keys does nothing on it until it is released, though
// the X server repeats it as fresh presses: an Enter held from start-up, or from the screen before,
// must not press the destination screen's OK and start the installer from the media. A fresh
// press after the release acts as usual. Driven with real key events on a private X server.
#include "launcherrun.h"
#include "typeaheadguard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace heldkeys_test {
namespace {

class HeldKeyRun : public LauncherRun {
 public:
  explicit HeldKeyRun(bool hideEula) {
    RepeatHeldKeys();
    SetProfile("architecture=0\nwow64=0\n");
    WriteMediaFile("Setup.ini", std::string("[Setup]\r\nLanguage=en\r\nApp_Title=Licence\r\nApp_Head=Please read\r\n"
                                            "App_File=.\\eula.txt\r\nApp_Button1=Accept\r\nApp_Button2=Decline\r\n"
                                            "Nav_Title=Destination\r\nNav_Button2=OK\r\nNav_Button3=Cancel\r\n"
                                            "PackageType=Admin\r\nInstallPath=%ExtrPath%\\Setup.exe\r\nHideEULA=") +
                                    (hideEula ? "true" : "false") + "\r\n");
    WriteMediaFile("Install/Config/NLS/en.nls", "[Global]\nDirBrowse=Choose\n");
    WriteMediaFile("eula.txt", "Licence text.\r\n");
    WriteMediaFile("Setup.exe", "#!/bin/sh\necho started >> '" + (Root() / "installer.txt").string() + "'\n");
    std::filesystem::permissions(Media() / "Setup.exe", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
  }
  std::string InstallerRecord() const {
    std::ifstream file(Root() / "installer.txt");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  bool Focus(const std::string& title) {
    const std::string id = MappedWindow(title, 20000);
    return !id.empty() && Xdotool({"windowfocus", "--sync", id});
  }
};

TEST(HeldKeys, AKeyHeldSinceBeforeTheScreenTookKeysDoesNothingUntilReleased) {
  const struct {
    const char* what;
    bool fromTheLicence;  // else pressed as the destination screen shows (HideEULA)
    const char* key;
  } cases[] = {
      {"Enter pressed as the screen shows", false, "Return"},
      {"Enter down when the screen showed (held on the licence screen over the click on accept)", true, "Return"},
      {"Space pressed as the screen shows, on the focused OK", false, "space"},
      {"the keypad's Enter pressed as the screen shows", false, "KP_Enter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HeldKeyRun run(!c.fromTheLicence);
    std::string reason;
    if (!run.Start({}, &reason)) GTEST_SKIP() << reason;
    if (c.fromTheLicence) {
      const auto controls = run.WaitForControls(
          [](const std::vector<ProbedControl>& all) { return FindControl(all, "LicenseDialog").has_value(); });
      const auto text = FindControl(controls, "wxTextCtrl");
      const auto accept = FindControl(controls, "HtmlButton", 5100);
      ASSERT_TRUE(text && accept) << run.Wait(1000).output;
      ASSERT_TRUE(run.Focus("Licence"));
      std::this_thread::sleep_for(kKeysTakenAfter + std::chrono::milliseconds(200));
      // The key in the licence text does nothing; held, it is down when the destination shows.
      ASSERT_TRUE(run.ClickAt(text->CentreX(), text->CentreY()));
      ASSERT_TRUE(run.Xdotool({"keydown", c.key}));
      ASSERT_TRUE(run.ClickAt(accept->CentreX(), accept->CentreY()));
      ASSERT_TRUE(run.Focus("Destination"));
    } else {
      ASSERT_TRUE(run.Focus("Destination"));
      ASSERT_TRUE(run.Xdotool({"keydown", c.key}));
    }
    // Held well past the moment the screen takes keys, while the server repeats it.
    std::this_thread::sleep_for(kKeysTakenAfter + std::chrono::milliseconds(1000));
    EXPECT_EQ(run.InstallerRecord(), "") << "the held key pressed OK";
    EXPECT_FALSE(run.MappedWindow("Destination").empty()) << "the held key ended the screen";
    ASSERT_TRUE(run.Xdotool({"keyup", c.key}));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(run.InstallerRecord(), "") << "the release pressed OK";
    // A fresh press presses OK: the installer starts from the media and the program ends.
    ASSERT_TRUE(run.Key("Destination", c.key));
    const ChildResult result = run.Wait();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(run.InstallerRecord(), "started\n");
  }
}

}  // namespace
}  // namespace heldkeys_test
