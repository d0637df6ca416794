// The licence, destination, overwrite and copy-progress screens of the Quenlo program, driven with
// real keys and clicks on a private X server over media folders the tests make: two languages,
// Common.nls, a licence, nested files (read-only and executable ones too) and a stand-in
// installer that records how it was started.
#include "launcherrun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

const std::vector<ProbedControl> kNone;

std::string ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The controls of the shown top-level window of that kind (itself first); empty when none.
std::vector<ProbedControl> WindowOf(const std::vector<ProbedControl>& controls, const std::string& kind) {
  std::vector<ProbedControl> window;
  bool inside = false;
  for (const ProbedControl& control : controls) {
    if (control.depth == 0) inside = control.kind == kind;
    if (inside) window.push_back(control);
  }
  return window;
}

bool Shows(const std::vector<ProbedControl>& controls, const std::string& kind) {
  return !WindowOf(controls, kind).empty();
}

class ScreenRun : public LauncherRun {
 public:
  // A media folder: Setup.ini with the given extra keys, en and de language files, Common.nls, a
  // licence and the tree "Files" with the stand-in installer.
  explicit ScreenRun(const std::string& keys) {
    SetProfile("architecture=0\nwow64=0\n");
    WriteMediaFile("Setup.ini",
                   "[Setup]\r\nLanguage=en\r\nApp_Title=Licence\r\nApp_Head=<b>%LicenceHead%</b>\r\n"
                   "App_Foot=Accept?\r\nApp_File=.\\Licenses\\%Language%\\eula.txt\r\n"
                   "App_Button1=Accept\r\nApp_Button2=Decline\r\nNav_Title=Destination\r\n"
                   "Nav_CopyProgressTitle=Copying\r\nNav_Foot=Copying %s (100%)\r\n"
                   "Nav_DefaultDir=C:\\My Copies\r\nNav_Button1=Browse...\r\nNav_Button2=OK\r\n"
                   "Nav_Button3=Cancel\r\nCopydir=Files\r\n"
                   "ADMIN_Install_Title=Install from the disc\r\nADMIN_Extract_Install_Title=Copy first\r\n"
                   "ADMIN_Install_Radio=Install\r\nADMIN_Extract_Install_Radio=Copy\r\n"
                   "APW_Install_Title=Add printer now\r\nAPW_Extract_Install_Title=Copy the package\r\n"
                   "APW_Install_Radio=Add printer\r\nAPW_Extract_Install_Radio=Copy package\r\n"
                   "DriverInstTitle=Done\r\nDriverInstText=The driver package was installed.\r\n" + keys);
    WriteMediaFile("Install/Config/NLS/en.nls",
                   "[Global]\nLicenceHead=Please read\nOverwriteFileTitle=Replace?\n"
                   "OverwriteFile=This file exists. Replace it?\nYes=Yes\nYesToAll=Yes to all\nNo=No\n"
                   "NoToAll=No to all\nCancel=Cancel\nDirBrowse=Choose a folder\n");
    WriteMediaFile("Install/Config/NLS/de.nls", "[Global]\nLicenceHead=Bitte lesen\nYes=Ja\n");
    WriteMediaFile("Install/Config/NLS/Common.nls", "[Global]\nDefaultFont=#none#\n");
    WriteMediaFile("Licenses/en/eula.txt", "Licence text, line one.\r\nLine two.\r\n");
    const std::string record = (Root() / "installer.txt").string();
    WriteMediaFile("Files/Setup.exe",
                   "#!/bin/sh\nprintf 'started %s\\n' \"$PWD\" >> '" + record + "'\n"
                   "for a in \"$@\"; do printf 'arg %s\\n' \"$a\" >> '" + record + "'; done\n"
                   "sleep ${QUENLO_TEST_INSTALLER_SLEEP:-1}\nprintf 'ended\\n' >> '" + record + "'\n");
    fs::permissions(Media() / "Files" / "Setup.exe", fs::perms::owner_exec | fs::perms::group_exec,
                    fs::perm_options::add);
    WriteMediaFile("Files/readme.txt", "read me");
    WriteMediaFile("Files/Driver/x86/printer.inf", "[Version]\r\n");
    WriteMediaFile("Files/Driver/x86/locked.dll", "read-only source");
    fs::permissions(Media() / "Files" / "Driver" / "x86" / "locked.dll",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    WriteMediaFile("Files/Driver/x64/printer.inf", "[Version]\r\nx64\r\n");
    fs::last_write_time(Media() / "Files" / "readme.txt",
                        fs::file_time_type::clock::now() - std::chrono::hours(48));
  }

  fs::path C() const { return Root() / "windows"; }
  std::string InstallerRecord() const { return ReadText(Root() / "installer.txt"); }

  std::vector<ProbedControl> WaitFor(const std::string& kind, int timeoutMs = 20000) {
    return WaitForControls([&](const auto& all) { return Shows(all, kind); }, timeoutMs);
  }
  std::vector<ProbedControl> WaitUntil(const std::function<bool(const std::vector<ProbedControl>&)>& match) {
    return WaitForControls(match);
  }
  // Gives the titled window the X focus, then presses the key.
  bool Key(const std::string& title, const std::string& key) {
    return Xdotool({"search", "--sync", "--name", "^" + title + "$", "windowfocus", "--sync", "%1",
                    "sleep", "0.2", "key", key});
  }
  bool Click(const std::vector<ProbedControl>& window, const std::string& kind, int id) {
    const auto control = FindControl(window, kind, id);
    return control && ClickAt(control->CentreX(), control->CentreY());
  }
  void Screenshot(const std::vector<ProbedControl>& window, const std::string& name) {
    if (!window.empty()) SaveScreenshot(window.front(), name);
  }
};

bool WaitForFile(const fs::path& path, const std::string& text, int timeoutMs = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (ReadText(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(QuenloScreens, LicenceDeclinedClosedOrEnterEndsWithoutStartingAnything) {
  const struct {
    const char* name;
    const char* how;  // "decline", "escape" (a close request), "enter"
  } cases[] = {{"decline clicked", "decline"}, {"closed", "escape"}, {"Enter", "enter"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenRun run("PackageType=Admin\r\nInstallPath=%DestPath%\\Files\\Setup.exe\r\n");
    std::string reason;
    if (!run.Start({}, &reason)) GTEST_SKIP() << reason;
    const auto licence = WindowOf(run.WaitFor("LicenseDialog"), "LicenseDialog");
    ASSERT_FALSE(licence.empty()) << run.Wait(1000).output;
    EXPECT_EQ(licence.front().label, "Licence");
    const auto text = FindControl(licence, "wxTextCtrl");
    ASSERT_TRUE(text);
    EXPECT_NE(text->label.find("Licence text, line one.\nLine two."), std::string::npos) << text->label;
    EXPECT_TRUE(FindControl(licence, "HtmlButton", 5101)->focus);
    if (std::string(c.how) == "decline") {
      run.Screenshot(licence, "quenlo_licence");
      run.Click(licence, "HtmlButton", 5101);
    } else {
      run.Key("Licence", std::string(c.how) == "enter" ? "Return" : "Escape");
    }
    const ChildResult result = run.Wait();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(run.InstallerRecord(), "");
  }
}

TEST(QuenloScreens, AdminFromTheMediaStartsTheInstallerThatOutlivesTheLauncher) {
  ScreenRun run("PackageType=admin\r\nInstallPath=%DestPath%\\Files\\Setup.exe /from:%DestPath%\\\r\n");
  std::string reason;
  if (!run.Start({}, &reason)) GTEST_SKIP() << reason;
  auto licence = WindowOf(run.WaitFor("LicenseDialog"), "LicenseDialog");
  ASSERT_FALSE(licence.empty());
  run.Click(licence, "HtmlButton", 5100);
  const auto destination = WindowOf(run.WaitFor("DirDialog"), "DirDialog");
  ASSERT_FALSE(destination.empty()) << "accept opens the destination screen";
  run.Screenshot(destination, "quenlo_destination_admin");
  // Admin layout: install first and chosen, the folder controls disabled, OK focused.
  const auto install = FindControl(destination, "wxRadioButton", 0x7001);
  const auto copy = FindControl(destination, "wxRadioButton", 0x7002);
  ASSERT_TRUE(install && copy);
  EXPECT_LT(install->y, copy->y);
  EXPECT_FALSE(FindControl(destination, "wxTextCtrl")->enabled);
  EXPECT_TRUE(FindControl(destination, "HtmlButton", 5100)->focus);
  // The radios switch the folder controls.
  run.Click(destination, "wxRadioButton", 0x7002);
  ASSERT_FALSE(run.WaitUntil([](const auto& all) {
    const auto w = WindowOf(all, "DirDialog");
    const auto text = FindControl(w, "wxTextCtrl");
    return text && text->enabled;
  }).empty());
  run.Click(destination, "wxRadioButton", 0x7001);
  ASSERT_FALSE(run.WaitUntil([](const auto& all) {
    const auto w = WindowOf(all, "DirDialog");
    const auto text = FindControl(w, "wxTextCtrl");
    return text && !text->enabled;
  }).empty());

  run.Key("Destination", "Return");
  const ChildResult result = run.Wait();
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // The installer runs from its own folder with the media folder in its arguments, and is still
  // running after the launcher ended.
  ASSERT_TRUE(WaitForFile(run.Root() / "installer.txt", "started")) << run.DebugLogText();
  const std::string record = run.InstallerRecord();
  EXPECT_NE(record.find("started " + (run.Media() / "Files").string() + "\n"), std::string::npos) << record;
  EXPECT_NE(record.find("arg /from:D:\\\n"), std::string::npos) << record;
  EXPECT_EQ(record.find("ended"), std::string::npos) << "the launcher did not wait for it";
  EXPECT_TRUE(WaitForFile(run.Root() / "installer.txt", "ended"));
}

TEST(QuenloScreens, ApwFromTheMediaWaitsForTheInstallerThenTellsTheUser) {
  ScreenRun run("HideEULA=true\r\nPackageType=APW\r\nDPInstPath=%DestPath%\\Files\\Setup.exe /apw\r\n");
  std::string reason;
  if (!run.Start({}, &reason)) GTEST_SKIP() << reason;
  const auto destination = WindowOf(run.WaitFor("DirDialog"), "DirDialog");
  ASSERT_FALSE(destination.empty());
  run.Screenshot(destination, "quenlo_destination_apw");
  const auto install = FindControl(destination, "wxRadioButton", 0x7001);
  const auto copy = FindControl(destination, "wxRadioButton", 0x7002);
  ASSERT_TRUE(install && copy);
  EXPECT_LT(copy->y, install->y) << "APW layout: copy first";
  EXPECT_TRUE(FindControl(destination, "wxTextCtrl")->enabled);
  run.Click(destination, "wxRadioButton", 0x7001);
  run.WaitUntil([](const auto& all) {
    const auto text = FindControl(WindowOf(all, "DirDialog"), "wxTextCtrl");
    return text && !text->enabled;
  });
  run.Click(destination, "HtmlButton", 5100);
  // The message box comes only after the installer ended.
  ASSERT_TRUE(WaitForFile(run.Root() / "installer.txt", "ended"));
  ASSERT_TRUE(run.Key("Done", "Return")) << "the message box after the installer";
  const ChildResult result = run.Wait();
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(run.InstallerRecord().find("arg /apw\n"), std::string::npos);
}

TEST(QuenloScreens, CopiesTheTreeThenStartsTheInstallerFromTheCopy) {
  ScreenRun run("HideEULA=true\r\nPackageType=APW\r\n"
                "InstallPath=%DestPath%\\Files\\Setup.exe /dest:%DestPath%\\\r\n");
  std::string reason;
  if (!run.Start({}, &reason)) GTEST_SKIP() << reason;
  const auto destination = WindowOf(run.WaitFor("DirDialog"), "DirDialog");
  ASSERT_FALSE(destination.empty());
  EXPECT_EQ(FindControl(destination, "wxTextCtrl")->label, "C:\\My Copies");
  run.Key("Destination", "Return");
  const ChildResult result = run.Wait(30000);
  EXPECT_EQ(result.exitCode, 0) << result.output;

  const fs::path copy = run.C() / "My Copies" / "Files";
  for (const char* file : {"Setup.exe", "readme.txt", "Driver/x86/printer.inf",
                           "Driver/x86/locked.dll", "Driver/x64/printer.inf"}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(fs::exists(copy / file));
    EXPECT_EQ(ReadText(copy / file), ReadText(run.Media() / "Files" / file));
    EXPECT_TRUE((fs::status(copy / file).permissions() & fs::perms::owner_write) != fs::perms::none)
        << "copies are writable";
  }
  EXPECT_TRUE((fs::status(copy / "Setup.exe").permissions() & fs::perms::owner_exec) != fs::perms::none);
  EXPECT_EQ(fs::last_write_time(copy / "readme.txt"),
            fs::last_write_time(run.Media() / "Files" / "readme.txt"));

  const std::string log = run.DebugLogText();
  EXPECT_NE(log.find("Quenlo::Specified Install Directory: C:\\My Copies\\\n"), std::string::npos) << log;
  EXPECT_NE(log.find("C:\\My Copies\\Files\\Driver\\x86\\locked.dll\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Quenlo: Finished File Copying."), std::string::npos);

  ASSERT_TRUE(WaitForFile(run.Root() / "installer.txt", "started")) << run.DebugLogText();
  const std::string record = run.InstallerRecord();
  EXPECT_NE(record.find("started " + copy.string() + "\n"), std::string::npos) << record;
  EXPECT_NE(record.find("arg /dest:C:\\My Copies\\\n"), std::string::npos) << "one argument: " << record;
}

}  // namespace
