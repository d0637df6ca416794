// The licence, destination, overwrite and copy-progress screens of the Quenlo program, driven with
// real keys and clicks on a private X server over media folders the tests make: two languages,
// Common.nls, a licence, nested files (read-only and executable ones too) and a stand-in
// installer that records how it was started.
#include "guitest.h"
#include "heldopen.h"
#include "launcherrun.h"
#include "themebuttonmargins.h"
#include "typeaheadguard.h"

#include "../launcher_engine/pebuilder.h"
#include "../launcher_engine/utf16file.h"
#include "platform/text/ansi.h"
#include "platform/text/wide.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/wfstream.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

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
  // licence and the tree "Files" with the stand-in installer; the copy folder names "Files".
  explicit ScreenRun(const std::string& keys, const std::string& copyDir = "Files") {
    SetProfile("architecture=0\nwow64=0\n");
    WriteMediaFile("Setup.ini",
                   "[Setup]\r\nLanguage=en\r\nApp_Title=Licence\r\nApp_Head=<b>%LicenceHead%</b>\r\n"
                   "App_Foot=Accept?\r\nApp_File=.\\Licenses\\%Language%\\eula.txt\r\n"
                   "App_Button1=Accept\r\nApp_Button2=Decline\r\nNav_Title=Destination\r\n"
                   "Nav_CopyProgressTitle=Copying\r\nNav_Foot=Copying %s (100%)\r\n"
                   "Nav_DefaultDir=C:\\My Copies\r\nNav_Button1=Browse...\r\nNav_Button2=OK\r\n"
                   "Nav_Button3=Cancel\r\nCopydir=" + copyDir + "\r\n"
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
    WriteInstaller(2);
    WriteMediaFile("Files/readme.txt", "read me");
    WriteMediaFile("Files/Driver/x86/printer.inf", "[Version]\r\n");
    WriteMediaFile("Files/Driver/x86/locked.dll", "read-only source");
    fs::permissions(Media() / "Files" / "Driver" / "x86" / "locked.dll",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    WriteMediaFile("Files/Driver/x64/printer64.inf", "[Version]\r\nx64\r\n");
    fs::last_write_time(Media() / "Files" / "readme.txt",
                        fs::file_time_type::clock::now() - std::chrono::hours(48));
  }

  // The stand-in installer: records how it was started, runs until the test releases it (or
  // `seconds` pass), records its end. A test that looks at what happens while it runs releases it
  // only afterwards, so a slow machine cannot end it early.
  void WriteInstaller(int seconds, const std::string& folder = "Files") {
    const std::string record = (Root() / "installer.txt").string();
    const std::string release = (Root() / "release-installer").string();
    WriteMediaFile(folder + "/Setup.exe",
                   "#!/bin/sh\nprintf 'started %s\\n' \"$PWD\" >> '" + record + "'\n"
                   "for a in \"$@\"; do printf 'arg %s\\n' \"$a\" >> '" + record + "'; done\n"
                   "i=0\nwhile [ ! -e '" + release + "' ] && [ $i -lt " + std::to_string(seconds * 10) +
                   " ]; do sleep 0.1; i=$((i + 1)); done\n"
                   "printf 'ended\\n' >> '" + record + "'\n");
    fs::permissions(Media() / folder / "Setup.exe", fs::perms::owner_exec | fs::perms::group_exec,
                    fs::perm_options::add);
  }

  fs::path C() const { return Root() / "windows"; }
  std::string InstallerRecord() const { return ReadText(Root() / "installer.txt"); }
  void ReleaseInstaller() const { std::ofstream(Root() / "release-installer").put('\n'); }

  std::vector<ProbedControl> WaitFor(const std::string& kind, int timeoutMs = 60000) {
    return WaitForControls([&](const auto& all) { return Shows(all, kind); }, timeoutMs);
  }
  std::vector<ProbedControl> WaitUntil(const std::function<bool(const std::vector<ProbedControl>&)>& match) {
    return WaitForControls(match);
  }
  bool Click(const std::vector<ProbedControl>& window, const std::string& kind, int id) {
    const auto control = FindControl(window, kind, id);
    return control && ClickAt(control->CentreX(), control->CentreY());
  }
  void Screenshot(const std::vector<ProbedControl>& window, const std::string& name) {
    if (!window.empty()) SaveScreenshot(window.front(), name);
  }

 protected:
  // For a media folder that the derived run makes itself.
  struct OwnMedia {};
  explicit ScreenRun(OwnMedia) {}
};

// The project's own sample media (scripts/sample-media.sh: the licence first, an "Admin" package,
// the default folder C:\Drivers, which does not exist yet, and an installer beside Setup.ini that
// the copy run waits for), with the stand-in installer and a few files in its copy folder.
class SampleMediaRun : public ScreenRun {
 public:
  SampleMediaRun() : ScreenRun(OwnMedia{}) {
    const fs::path build = fs::path(QUENLO_PATH).parent_path().parent_path();
    const ChildResult made =
        RunChild({"bash", QUENLO_SAMPLE_MEDIA_SCRIPT, build.string(), Media().string()});
    EXPECT_EQ(made.exitCode, 0) << made.output;
    WriteInstaller(90, "Driver");
    WriteMediaFile("Driver/x86/printer.inf", "[Version]\r\n");
    WriteMediaFile("Driver/x64/printer64.inf", "[Version]\r\nx64\r\n");
    WriteMediaFile("Driver/readme.txt", "read me");
    // The folder chooser takes GLib past its first block of quarks, and GLib leaves the block
    // behind when it grows the table (it is read without a lock); its stack ends in g_malloc.
    SuppressLeak("leak:g_malloc");
  }
  static constexpr int kFiles = 4;
};

bool WaitForFile(const fs::path& path, const std::string& text, int timeoutMs = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (ReadText(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// The X server shows the titled window in the middle of the screen, both ways.
void ExpectCentredOnTheScreen(LauncherRun& run, const std::string& title) {
  const auto rect = run.WindowGeometry(title);
  ASSERT_TRUE(rect) << title << " is not mapped";
  EXPECT_NEAR(rect->x, (kScreenWidth - rect->width) / 2, 1) << title;
  EXPECT_NEAR(rect->y, (kScreenHeight - rect->height) / 2, 1) << title;
}

void ScreenshotOfTheScreen(LauncherRun& run, const std::string& name) {
  ProbedControl screen;
  screen.width = kScreenWidth;
  screen.height = kScreenHeight;
  run.SaveScreenshot(screen, name);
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
      // Fitted to its contents (570 pixels and a border of 5 each side; the decline button at
      // the bottom) and centred on the screen.
      ExpectCentredOnTheScreen(run, "Licence");
      const auto rect = run.WindowGeometry("Licence");
      const auto decline = FindControl(licence, "HtmlButton", 5101);
      ASSERT_TRUE(rect && decline);
      EXPECT_EQ(rect->width, 580);
      EXPECT_EQ(decline->y + decline->height + 5, licence.front().y + licence.front().height);
      ScreenshotOfTheScreen(run, "quenlo_licence_centred");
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

// A text in a Windows code page, as a translator's editor would save it.
std::string InCodePage(const std::u16string& text, unsigned codePage) {
  std::string bytes;
  EXPECT_TRUE(platform::text::Utf16ToAnsi(text, codePage, bytes)) << codePage;
  return bytes;
}

// Language files, licences and Setup.ini in the language's code page or in UTF-16: every text
// reads as written, also one that the language's code page lacks (Korean in Japanese UTF-16 files).
TEST(QuenloScreens, LanguageFilesAreReadInTheirOwnCodePage) {
  const struct {
    const char* language;
    unsigned codePage;
    bool utf16Language, utf16Licence, utf16Setup;
    std::u16string title, head, accept, decline, licence;
    std::u16string titleTail;  // Setup.ini's own text after the language's title
    const char* screenshot;
  } cases[] = {
      {"ja", 932, false, false, false, u"セットアップ", u"使用許諾契約をお読みください。", u"はい",
       u"同意しない", u"ライセンス本文", u"", "quenlo_licence_ja"},
      {"ru", 1251, false, false, false, u"Установка", u"Прочтите лицензионное соглашение.", u"Да",
       u"Отклонить", u"Текст лицензии", u"", "quenlo_licence_ru"},
      {"ja", 932, true, true, true, u"セットアップ 한국어", u"使用許諾契約をお読みください（UTF-16）。",
       u"はい", u"同意しない", u"ライセンス本文 한국어", u" – 설치", "quenlo_licence_ja_utf16"},
      // A UTF-16 language file beside a licence in the language's code page.
      {"ru", 1251, true, false, false, u"Установка", u"Прочтите лицензионное соглашение (UTF-16).",
       u"Да", u"Отклонить", u"Текст лицензии", u"", "quenlo_licence_ru_utf16"},
      // A UTF-16 Setup.ini beside an ANSI language file: its own text keeps what windows-1252 lacks.
      {"en", 1252, false, false, true, u"Setup café", u"Read the licence.", u"Accept", u"Decline",
       u"Licence text", u" – Emoji 😀 日本語 Ωμέγα café", "quenlo_licence_en_utf16_setup"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screenshot);
    const auto encoded = [&c](const std::u16string& text, bool utf16) {
      return utf16 ? Utf16File(text) : InCodePage(text, c.codePage);
    };
    ScreenRun run("");
    const std::u16string language(c.language, c.language + std::char_traits<char>::length(c.language));
    run.WriteMediaFile("Setup.ini",
                       encoded(u"[Setup]\r\nLanguage=" + language + u"\r\nApp_Title=%Title%" + c.titleTail +
                                   u"\r\nApp_Head=<b>%Head%</b>\r\nApp_Foot=\r\n"
                                   u"App_File=.\\Licenses\\%Language%\\eula.txt\r\nApp_Button1=%Accept%\r\n"
                                   u"App_Button2=%Decline%\r\nNav_Title=Destination\r\nPackageType=Admin\r\n"
                                   u"InstallPath=%DestPath%\\Files\\Setup.exe\r\n",
                               c.utf16Setup));
    run.WriteMediaFile(std::string("Install/Config/NLS/") + c.language + ".nls",
                       encoded(u"[Global]\r\nTitle=" + c.title + u"\r\nHead=" + c.head + u"\r\nAccept=" +
                                   c.accept + u"\r\nDecline=" + c.decline + u"\r\n",
                               c.utf16Language));
    run.WriteMediaFile(std::string("Licenses/") + c.language + "/eula.txt",
                       encoded(c.licence + u"\r\n", c.utf16Licence));
    std::string reason;
    if (!run.Start({}, &reason)) GTEST_SKIP() << reason;
    const auto licence = WindowOf(run.WaitFor("LicenseDialog"), "LicenseDialog");
    ASSERT_FALSE(licence.empty()) << run.Wait(1000).output;
    const auto utf8 = [](const std::u16string& text) { return platform::text::ToUtf8(text); };
    EXPECT_EQ(licence.front().label, utf8(c.title + c.titleTail));
    EXPECT_NE(FindControl(licence, "wxHtmlWindow")->label.find(utf8(c.head)), std::string::npos)
        << FindControl(licence, "wxHtmlWindow")->label;
    EXPECT_EQ(FindControl(licence, "HtmlButton", 5100)->label, utf8(c.accept));
    EXPECT_EQ(FindControl(licence, "HtmlButton", 5101)->label, utf8(c.decline));
    EXPECT_NE(FindControl(licence, "wxTextCtrl")->label.find(utf8(c.licence)), std::string::npos)
        << FindControl(licence, "wxTextCtrl")->label;
    run.Screenshot(licence, c.screenshot);
    run.Click(licence, "HtmlButton", 5101);
    EXPECT_EQ(run.Wait().exitCode, 0);
  }
}

TEST(QuenloScreens, AdminFromTheMediaStartsTheInstallerThatOutlivesTheLauncher) {
  ScreenRun run("PackageType=admin\r\nInstallPath=%DestPath%\\Files\\Setup.exe /from:%DestPath%\\\r\n");
  // Held until the test has seen the launcher end.
  run.WriteInstaller(90);
  std::string reason;
  if (!run.Start({}, &reason)) GTEST_SKIP() << reason;
  auto licence = WindowOf(run.WaitFor("LicenseDialog"), "LicenseDialog");
  ASSERT_FALSE(licence.empty());
  run.Click(licence, "HtmlButton", 5100);
  const auto destination = WindowOf(run.WaitFor("DirDialog"), "DirDialog");
  ASSERT_FALSE(destination.empty()) << "accept opens the destination screen";
  run.Screenshot(destination, "quenlo_destination_admin");
  ExpectCentredOnTheScreen(run, "Destination");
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
  EXPECT_EQ(record.find("ended"), std::string::npos) << "the installer ended with the launcher";
  run.ReleaseInstaller();
  EXPECT_TRUE(WaitForFile(run.Root() / "installer.txt", "ended"));
}

// A Return typed right after the click on accept, before the destination screen could be seen,
// was meant for the licence screen: it must not press the destination screen's OK and start the
// installer from the media, which the user never chose. The Escape typed once the screen is on
// view comes after it, so once the program has ended the Return has been handled.
TEST(QuenloScreens, AReturnTypedRightAfterAcceptDoesNotActOnTheDestinationScreen) {
  ScreenRun run("PackageType=Admin\r\nInstallPath=%DestPath%\\Files\\Setup.exe\r\n");
  std::string reason;
  if (!run.Start({}, &reason)) GTEST_SKIP() << reason;
  const auto licence = WindowOf(run.WaitFor("LicenseDialog"), "LicenseDialog");
  ASSERT_FALSE(licence.empty()) << run.Wait(1000).output;
  const auto accept = FindControl(licence, "HtmlButton", 5100);
  ASSERT_TRUE(accept);
  ASSERT_TRUE(run.Xdotool({"mousemove", std::to_string(accept->CentreX()), std::to_string(accept->CentreY()),
                           "sleep", "0.1", "click", "1", "key", "Return"}));
  // A Return that acted would have ended the program already.
  run.WaitFor("DirDialog");
  run.Key("Destination", "Escape");
  const ChildResult result = run.Wait();
  EXPECT_FALSE(result.timedOut) << "the program did not end";
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(run.InstallerRecord(), "") << "the Return started the installer from the media";
}

TEST(QuenloScreens, ApwFromTheMediaWaitsForTheInstallerThenTellsTheUser) {
  ScreenRun run("HideEULA=true\r\nPackageType=APW\r\nDPInstPath=%DestPath%\\Files\\Setup.exe /apw\r\n");
  // Held while the test looks at the screen of the waiting launcher.
  run.WriteInstaller(90);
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
  // While the launcher waits for the installer the X server has the destination screen unmapped.
  ASSERT_TRUE(WaitForFile(run.Root() / "installer.txt", "started"));
  EXPECT_EQ(run.MappedWindow("Destination"), "") << "the destination screen is still on view";
  ScreenshotOfTheScreen(run, "quenlo_apw_installer_running");
  ASSERT_EQ(run.InstallerRecord().find("ended"), std::string::npos)
      << "the installer ended before the screen was looked at";
  EXPECT_EQ(run.MappedWindow("Done"), "") << "the message box came before the installer ended";
  // The message box comes only after the installer ended.
  run.ReleaseInstaller();
  ASSERT_TRUE(WaitForFile(run.Root() / "installer.txt", "ended"));
  ASSERT_TRUE(run.Key("Done", "Return")) << "the message box after the installer";
  const ChildResult result = run.Wait();
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(run.InstallerRecord().find("arg /apw\n"), std::string::npos);
}

TEST(QuenloScreens, CopiesTheTreeThenStartsTheInstallerFromTheCopy) {
  struct Case {
    const char* what;
    const char* copyDir;
    const char* sourceDir;  // as the launcher logs it
  };
  // Both copy the media's "Files" to "C:\My Copies\Files": the named folder keeps its name as the
  // top level, and a drive root, which has no name, puts the whole media straight into the folder.
  const Case cases[] = {
      {"the copy folder names a folder of the media", "Files", "D:\\Files"},
      {"an empty copy folder names the media's root", "", "D:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenRun run("HideEULA=true\r\nPackageType=APW\r\n"
                  "InstallPath=%DestPath%\\Files\\Setup.exe /dest:%DestPath%\\\r\n",
                  c.copyDir);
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
                             "Driver/x86/locked.dll", "Driver/x64/printer64.inf"}) {
      SCOPED_TRACE(file);
      ASSERT_TRUE(fs::exists(copy / file));
      EXPECT_EQ(ReadText(copy / file), ReadText(run.Media() / "Files" / file));
      EXPECT_TRUE((fs::status(copy / file).permissions() & fs::perms::owner_write) != fs::perms::none)
          << "copies are writable";
    }
    EXPECT_TRUE((fs::status(copy / "Setup.exe").permissions() & fs::perms::owner_exec) != fs::perms::none);
    EXPECT_EQ(fs::last_write_time(copy / "readme.txt"),
              fs::last_write_time(run.Media() / "Files" / "readme.txt"));
    EXPECT_EQ(fs::exists(run.C() / "My Copies" / "Setup.ini"), *c.copyDir == 0);

    const std::string log = run.DebugLogText();
    EXPECT_NE(log.find(std::string("Quenlo::SourceDir: ") + c.sourceDir + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Quenlo::Specified Install Directory: C:\\My Copies\\\n"), std::string::npos) << log;
    // Each copied file is logged by its target path, one separator between names.
    EXPECT_NE(log.find("\nC:\\My Copies\\Files\\Driver\\x86\\locked.dll\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nC:\\My Copies\\Files\\readme.txt\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("My Copies\\\\"), std::string::npos) << log;
    EXPECT_NE(log.find("Quenlo: Finished File Copying."), std::string::npos);

    ASSERT_TRUE(WaitForFile(run.Root() / "installer.txt", "started")) << run.DebugLogText();
    const std::string record = run.InstallerRecord();
    EXPECT_NE(record.find("started " + copy.string() + "\n"), std::string::npos) << record;
    EXPECT_NE(record.find("arg /dest:C:\\My Copies\\\n"), std::string::npos) << "one argument: " << record;
  }
}

// A screenshot of a shown window (its probed rectangle), read back; not ok when none was taken.
wxImage WindowScreenshot(ScreenRun& run, const std::vector<ProbedControl>& window, const std::string& name) {
  wxImage image;
  if (!window.empty() && run.SaveScreenshot(window.front(), name)) {
    // Read with a handler of its own: this test program runs no toolkit that would free one
    // registered for every image.
    wxPNGHandler png;
    wxFileInputStream file(ScreenshotFolder() + "/" + name + ".png");
    if (!file.IsOk() || !png.LoadFile(&image, file)) image = wxImage();
  }
  return image;
}

// The pixels of a control in a screenshot of its window that `match` accepts, as the smallest
// rectangle holding them all, in the control's own pixels; empty when none match.
wxRect PixelsOf(const wxImage& shot, const ProbedControl& window, const ProbedControl& control,
                const std::function<bool(int, int, int)>& match) {
  wxRect found;
  for (int y = 0; y < control.height; ++y) {
    for (int x = 0; x < control.width; ++x) {
      const int sx = control.x - window.x + x;
      const int sy = control.y - window.y + y;
      if (sx < 0 || sy < 0 || sx >= shot.GetWidth() || sy >= shot.GetHeight()) continue;
      if (!match(shot.GetRed(sx, sy), shot.GetGreen(sx, sy), shot.GetBlue(sx, sy))) continue;
      found = found.IsEmpty() ? wxRect(x, y, 1, 1) : found.Union(wxRect(x, y, 1, 1));
    }
  }
  return found;
}

// The text of a button's label (its dark pixels) lies centred between the button's sides and
// wholly inside the area that the focus box is drawn around, none of it cut.
void ExpectLabelInsideItsButton(const wxImage& shot, const std::vector<ProbedControl>& window,
                                const ProbedControl& button) {
  SCOPED_TRACE(button.label);
  const wxRect text = PixelsOf(shot, window.front(), button,
                               [](int r, int g, int b) { return r < 128 && g < 128 && b < 128; });
  ASSERT_FALSE(text.IsEmpty()) << "no label is drawn";
  const ButtonMargins margins = ThemeButtonMargins();
  const int left = text.x;
  const int right = button.width - 1 - text.GetRight();
  EXPECT_NEAR(left, right, 2) << "the label is not centred";
  EXPECT_GT(left, margins.left + 1);
  EXPECT_GT(right, margins.right + 1);
  EXPECT_GT(text.y, margins.top + 1);
  EXPECT_GT(button.height - 1 - text.GetBottom(), margins.bottom + 1);
}

// The sample media from the licence to the copy that waits for its installer: labels with
// <center> inside their buttons, one destination screen, the folder chooser at the nearest folder
// that exists, and a full, centred progress screen that stays up while the installer runs.
TEST(QuenloScreens, SampleMediaLooksRightUpToTheInstallerItWaitsFor) {
  SampleMediaRun run;
  std::string reason;
  if (!run.Start({}, &reason)) GTEST_SKIP() << reason;

  const auto licence = WindowOf(run.WaitFor("LicenseDialog"), "LicenseDialog");
  ASSERT_FALSE(licence.empty()) << run.Wait(1000).output;
  const std::string licenceTitle = licence.front().label;
  ExpectCentredOnTheScreen(run, licenceTitle);
  const wxImage licenceShot = WindowScreenshot(run, licence, "quenlo_licence_sample");
  ASSERT_TRUE(licenceShot.IsOk()) << "no screenshot";
  for (const int id : {5100, 5101}) {
    const auto button = FindControl(licence, "HtmlButton", id);
    ASSERT_TRUE(button);
    ExpectLabelInsideItsButton(licenceShot, licence, *button);
  }

  // Enter twice on accept, as a repeating key sends it: one destination screen. (The toolkit drops
  // a key that comes to a hidden screen; two accepts that reach it are CopyRunTest's.)
  ASSERT_TRUE(run.Key(licenceTitle, "shift+Tab"));
  ASSERT_FALSE(run.WaitUntil([](const auto& all) {
    const auto accept = FindControl(WindowOf(all, "LicenseDialog"), "HtmlButton", 5100);
    return accept && accept->focus;
  }).empty()) << "accept did not get the focus";
  ASSERT_TRUE(run.Xdotool({"key", "--delay", "0", "Return", "Return"}));
  const auto destination = WindowOf(run.WaitFor("DirDialog"), "DirDialog");
  ASSERT_FALSE(destination.empty());
  const auto destinations = [](const std::vector<ProbedControl>& all) {
    return std::count_if(all.begin(), all.end(), [](const ProbedControl& c) {
      return c.depth == 0 && c.kind == "DirDialog";
    });
  };

  // Copy first; the default folder does not exist, so the chooser opens at C:\, which it then
  // answers.
  EXPECT_EQ(FindControl(destination, "wxTextCtrl")->label, "C:\\Drivers");
  run.Click(destination, "wxRadioButton", 0x7002);
  ASSERT_FALSE(run.WaitUntil([](const auto& all) {
    const auto text = FindControl(WindowOf(all, "DirDialog"), "wxTextCtrl");
    return text && text->enabled;
  }).empty());
  const auto browse = std::find_if(destination.begin(), destination.end(), [](const ProbedControl& c) {
    return c.kind == "HtmlButton" && c.label == "Browse...";
  });
  ASSERT_NE(browse, destination.end());
  ASSERT_TRUE(run.ClickAt(browse->CentreX(), browse->CentreY()));
  const std::string chooserTitle = "Choose the destination folder (en_US)";
  ASSERT_NE(run.MappedWindow(chooserTitle, 20000), "") << "the folder chooser did not open";
  ScreenshotOfTheScreen(run, "quenlo_folder_chooser");
  ExpectCentredOnTheScreen(run, chooserTitle);
  ASSERT_TRUE(run.Key(chooserTitle, "alt+o"));
  ASSERT_FALSE(run.WaitUntil([](const auto& all) {
    const auto text = FindControl(WindowOf(all, "DirDialog"), "wxTextCtrl");
    return text && text->label == "C:\\";
  }).empty()) << "the chooser did not answer C:\\, the folder it should have opened at";

  // The copy: every file counted, then the installer runs from the media while the copy run
  // waits for it, with the full gauge on view.
  run.Click(destination, "HtmlButton", 5100);
  const std::string files = std::to_string(SampleMediaRun::kFiles);
  const std::string full = files + "/" + files;
  const auto copied = run.WaitUntil([&](const auto& all) {
    const auto gauge = FindControl(WindowOf(all, "CopyProgressDialog"), "wxGauge");
    return gauge && gauge->label == full;
  });
  ASSERT_FALSE(copied.empty()) << "the gauge did not reach " << full;
  ASSERT_TRUE(WaitForFile(run.Root() / "installer.txt", "started"));
  EXPECT_EQ(destinations(copied), 1) << "more than one destination screen";
  const auto progress = WindowOf(copied, "CopyProgressDialog");
  const std::string progressTitle = progress.front().label;
  ExpectCentredOnTheScreen(run, progressTitle);
  const wxImage progressShot = WindowScreenshot(run, progress, "quenlo_copy_progress_done");
  ASSERT_TRUE(progressShot.IsOk()) << "no screenshot";
  const auto gauge = FindControl(progress, "wxGauge");
  const wxRect bar = PixelsOf(progressShot, progress.front(), *gauge,
                              [](int r, int g, int b) { return b > r + 60; });
  ASSERT_FALSE(bar.IsEmpty()) << "no bar is drawn";
  EXPECT_LE(bar.x, 2) << "the bar does not start at the gauge's left end";
  EXPECT_GE(bar.GetRight(), gauge->width - 3) << "the bar stops short of the gauge's right end";

  // Closing is refused while the installer runs; the launcher ends after the installer.
  ASSERT_TRUE(run.Key(progressTitle, "Escape"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(run.WaitFor("CopyProgressDialog").empty()) << "the progress screen closed";
  run.ReleaseInstaller();
  const ChildResult result = run.Wait();
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(run.InstallerRecord().find("ended"), std::string::npos)
      << "the launcher ended before the installer it waited for";
  EXPECT_NE(run.InstallerRecord().find("started " + (run.Media() / "Driver").string()), std::string::npos);
  EXPECT_EQ(ReadText(run.C() / "Driver" / "x64" / "printer64.inf"), "[Version]\r\nx64\r\n");
}

// A program file with a version resource.
std::string ProgramWithVersion(const std::u16string& version) {
  const pe::Bytes image = pe::Image(version, false);
  return std::string(image.begin(), image.end());
}

TEST(QuenloScreens, OverwriteYesToAllFollowsTheVersionThenTheTimeRule) {
  ScreenRun run("HideEULA=true\r\nPackageType=APW\r\nInstallPath=%DestPath%\\Files\\Setup.exe\r\n");
  run.WriteMediaFile("Files/more/extra1.txt", "extra one");
  run.WriteMediaFile("Files/more/extra2.txt", "extra two");
  // Every target exists already. Without versions the time decides: each target is older than
  // its source except readme.txt. With versions the version decides, whatever the times; only
  // equal versions fall back to the times.
  const struct {
    const char* file;
    std::u16string source;  // version of the source ("" for none)
    std::u16string target;  // version of the existing target ("" for plain "old" text)
    int targetAgeHours;     // the sources were written now, readme.txt 48 hours ago
    bool replaced;
  } cases[] = {
      {"Setup.exe", u"", u"", 96, true},
      {"readme.txt", u"", u"", 1, false},
      {"Driver/x86/printer.inf", u"", u"", 96, true},
      {"Driver/x86/locked.dll", u"", u"", 96, true},
      {"Driver/x64/printer64.inf", u"", u"", 96, true},
      {"more/extra1.txt", u"", u"", 96, true},
      {"more/extra2.txt", u"", u"", 96, true},
      {"ver/newer.dll", u"2.1.0.0", u"2.0.9.0", -24, true},   // newer version, older time
      {"ver/older.dll", u"1.0.0.0", u"1.5.0.0", 96, false},   // older version, newer time
      {"ver/same.dll", u"3.0.0.0", u"3.0.0.0", 96, true},     // same version: the time decides
      {"ver/samenewer.dll", u"3.0.0.0", u"3.0.0.0", -24, false},
  };
  const fs::path copy = run.C() / "My Copies" / "Files";
  for (const auto& c : cases) {
    if (!c.source.empty()) run.WriteMediaFile(std::string("Files/") + c.file, ProgramWithVersion(c.source));
    fs::create_directories((copy / c.file).parent_path());
    std::ofstream(copy / c.file, std::ios::binary)
        << (c.target.empty() ? std::string("old") : ProgramWithVersion(c.target) + "old");
    fs::last_write_time(copy / c.file, fs::file_time_type::clock::now() -
                                           std::chrono::hours(c.targetAgeHours));
  }
  std::string reason;
  if (!run.Start({}, &reason)) GTEST_SKIP() << reason;
  ASSERT_FALSE(run.WaitFor("DirDialog").empty());
  run.Key("Destination", "Return");

  // One answer, yes to all: no further question in this run.
  const auto question = WindowOf(run.WaitFor("OverWriteDialog"), "OverWriteDialog");
  ASSERT_FALSE(question.empty());
  EXPECT_TRUE(FindControl(question, "HtmlButton", 5103)->focus) << "yes is the default";
  ExpectCentredOnTheScreen(run, "Replace?");
  run.Screenshot(question, "quenlo_overwrite_question");
  run.Click(question, "HtmlButton", 5113);
  const ChildResult result = run.Wait(30000);
  EXPECT_EQ(result.exitCode, 0) << result.output;

  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string source = ReadText(run.Media() / "Files" / c.file);
    const std::string target = ReadText(copy / c.file);
    if (c.replaced) {
      EXPECT_EQ(target, source);
    } else {
      EXPECT_NE(target, source);
      EXPECT_EQ(target.substr(target.size() - 3), "old");
    }
  }
}

// The name the overwrite question asks about: the last word of its page.
std::string QuestionName(const std::vector<ProbedControl>& question) {
  const auto page = FindControl(question, "wxHtmlWindow");
  if (!page) return "";
  std::string text = page->label;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  const size_t blank = text.find_last_of(" \n");
  return blank == std::string::npos ? text : text.substr(blank + 1);
}

TEST(QuenloScreens, OverwriteAnswersOneAfterAnother) {
  // No installer named: a Setup.exe kept as "old" is no program, and a start of it would fail.
  ScreenRun run("HideEULA=true\r\nPackageType=APW\r\n");
  run.WriteMediaFile("Files/more/extra1.txt", "extra one");
  run.WriteMediaFile("Files/more/extra2.txt", "extra two");
  // Every target exists and is older than its source: yes replaces it.
  const fs::path copy = run.C() / "My Copies" / "Files";
  const std::vector<std::string> files{"Setup.exe", "readme.txt", "Driver/x86/printer.inf",
                                       "Driver/x86/locked.dll", "Driver/x64/printer64.inf",
                                       "more/extra1.txt", "more/extra2.txt"};
  for (const std::string& file : files) {
    fs::create_directories((copy / file).parent_path());
    std::ofstream(copy / file, std::ios::binary) << "old";
    fs::last_write_time(copy / file, fs::file_time_type::clock::now() - std::chrono::hours(96));
  }
  std::string reason;
  if (!run.Start({}, &reason)) GTEST_SKIP() << reason;
  ASSERT_FALSE(run.WaitFor("DirDialog").empty());
  run.Key("Destination", "Return");

  // No, yes (Enter), cancel (the answer before stands), closed (the same as cancel), then no to
  // all: no further question.
  const std::vector<std::string> answers{"no", "enter", "cancel", "escape", "notoall"};
  std::vector<std::string> asked;
  for (const std::string& answer : answers) {
    SCOPED_TRACE(answer);
    const auto controls = run.WaitUntil([&](const auto& all) {
      const std::string name = QuestionName(WindowOf(all, "OverWriteDialog"));
      return !name.empty() && std::find(asked.begin(), asked.end(), name) == asked.end();
    });
    const auto question = WindowOf(controls, "OverWriteDialog");
    ASSERT_FALSE(question.empty()) << "question " << asked.size() + 1 << " did not come after "
                                   << ::testing::PrintToString(asked) << run.DebugLogText();
    asked.push_back(QuestionName(question));
    EXPECT_TRUE(FindControl(question, "HtmlButton", 5103)->focus) << "yes is the default";
    run.Screenshot(question, "quenlo_overwrite_before_" + answer);
    if (answer == "no") run.Click(question, "HtmlButton", 5104);
    if (answer == "cancel") run.Click(question, "HtmlButton", 5101);
    if (answer == "notoall") run.Click(question, "HtmlButton", 5114);
    if (answer == "enter" || answer == "escape") {
      ASSERT_TRUE(run.Key("Replace?", answer == "enter" ? "Return" : "Escape"));
    }
  }
  const ChildResult result = run.Wait(30000);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(asked.size(), answers.size());

  // Replaced: the files answered yes, cancel and close (yes stood). Kept: no, no to all and
  // every file after it.
  for (const std::string& file : files) {
    const std::string name = fs::path(file).filename().string();
    const size_t index = std::find(asked.begin(), asked.end(), name) - asked.begin();
    SCOPED_TRACE(file + " asked as question " + std::to_string(index + 1));
    const bool replaced = index >= 1 && index <= 3;
    EXPECT_EQ(ReadText(copy / file), replaced ? ReadText(run.Media() / "Files" / file) : "old");
  }
}

TEST(QuenloScreens, ClosingMidCopyLeavesWholeFilesAndASecondCopyCompletes) {
  ScreenRun run("HideEULA=true\r\nPackageType=APW\r\nInstallPath=%DestPath%\\Files\\Setup.exe\r\n");
  const std::string small(4096, 's');
  for (int i = 0; i < 300; ++i) run.WriteMediaFile("Files/many/f" + std::to_string(i) + ".txt", small);
  {
    std::ofstream big(run.Media() / "Files" / "many" / "big.bin", std::ios::binary);
    const std::string chunk(1 << 20, 'b');
    for (int i = 0; i < 192; ++i) big << chunk;
  }
  // A fast machine copies all of it before a key arrives: the copy is held at a file.
  std::vector<HeldOpen> held;
  held.emplace_back(run.Media() / "Files" / "many" / "big.bin");
  held.emplace_back(run.Media() / "Files" / "many" / "f150.txt");
  std::string reason;
  if (!run.Start({}, &reason)) GTEST_SKIP() << reason;
  ASSERT_FALSE(run.WaitFor("DirDialog").empty());
  run.Key("Destination", "Return");
  const auto progress = WindowOf(run.WaitFor("CopyProgressDialog"), "CopyProgressDialog");
  ASSERT_FALSE(progress.empty());
  run.Screenshot(progress, "quenlo_copy_progress");
  // The copy thread waits in its open of the first held file while the screen is closed; two
  // are held, so the one it reaches first is never the last file of the walk.
  const bool waiting = WaitUntilAsked(held);
  EXPECT_TRUE(waiting || !held.front().Held()) << "the copy did not reach a held file";
  run.Key(progress.front().label, "Escape");
  if (waiting) std::this_thread::sleep_for(std::chrono::seconds(2));
  for (HeldOpen& file : held) file.Release();
  // Back on the destination screen.
  const auto back = run.WaitUntil([](const auto& all) {
    return Shows(all, "DirDialog") && !Shows(all, "CopyProgressDialog");
  });
  ASSERT_FALSE(back.empty()) << "the destination screen did not come back";

  const fs::path copy = run.C() / "My Copies" / "Files";
  int whole = 0;
  for (const auto& entry : fs::recursive_directory_iterator(copy)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), copy);
    const fs::path source = run.Media() / "Files" / relative;
    ASSERT_TRUE(fs::exists(source)) << "a stray file: " << relative;
    EXPECT_EQ(fs::file_size(entry.path()), fs::file_size(source)) << relative;
    ++whole;
  }
  EXPECT_LT(whole, 305) << "the copy stopped early";

  // A second copy: yes to all, then it completes and starts the installer.
  run.Key("Destination", "Return");
  const auto question = WindowOf(run.WaitFor("OverWriteDialog"), "OverWriteDialog");
  if (whole > 0) {
    ASSERT_FALSE(question.empty());
    run.Click(question, "HtmlButton", 5113);
  }
  const ChildResult result = run.Wait(60000);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(fs::file_size(copy / "many" / "big.bin"), 192u << 20);
  EXPECT_TRUE(fs::exists(copy / "many" / "f299.txt"));
  EXPECT_TRUE(WaitForFile(run.Root() / "installer.txt", "started"));
}

// A FIFO among the media's files is a file that cannot be read: the copy goes on past it, ends
// without starting the installer, and the user closes the screens and the program. A copy that
// waited in the FIFO's open for ever would keep the screen, and a close of it, from ending.
TEST(QuenloScreens, AFifoInTheMediaIsAFileThatCannotBeReadAndTheProgramEnds) {
  ScreenRun run("HideEULA=true\r\nPackageType=APW\r\nInstallPath=%DestPath%\\Files\\Setup.exe\r\n");
  ASSERT_EQ(mkfifo((run.Media() / "Files" / "Driver" / "pipe.dat").c_str(), 0644), 0);
  std::string reason;
  if (!run.Start({}, &reason)) GTEST_SKIP() << reason;
  ASSERT_FALSE(run.WaitFor("DirDialog").empty());
  run.Key("Destination", "Return");
  const fs::path log = run.Root() / "windows" / "Temp" / "BxProxy.log";
  const bool ended = WaitForFile(log, "Quenlo::Copy incomplete, installer not started: 1 file(s)", 20000);
  EXPECT_TRUE(ended) << "the copy did not end: " << run.DebugLogText();
  // The user closes what is up: the message that the copy is incomplete, over the progress
  // screen, both titled as the progress screen; or the progress screen of a copy that hangs.
  const std::string shown = run.XdotoolOutput({"search", "--onlyvisible", "--name", "^Copying$"});
  std::istringstream windows(shown);
  for (std::string id; std::getline(windows, id);) {
    if (!run.Xdotool({"windowfocus", "--sync", id})) continue;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    run.Xdotool({"key", "Escape"});
  }
  const auto back = run.WaitForControls([](const auto& all) {
    return Shows(all, "DirDialog") && !Shows(all, "CopyProgressDialog");
  }, 20000);
  ASSERT_FALSE(back.empty()) << "the destination screen did not come back";
  run.Key("Destination", "Escape");
  const ChildResult result = run.Wait(20000);
  EXPECT_FALSE(result.timedOut) << "the program did not end";
  EXPECT_EQ(result.exitCode, 0) << result.output;

  EXPECT_NE(run.DebugLogText().find("FileAction::simpleCopy: could not copy file D:\\Files\\Driver\\pipe.dat.\n"),
            std::string::npos) << run.DebugLogText();
  const fs::path copy = run.C() / "My Copies" / "Files";
  EXPECT_FALSE(fs::exists(copy / "Driver" / "pipe.dat"));
  EXPECT_EQ(ReadText(copy / "Driver" / "x64" / "printer64.inf"), "[Version]\r\nx64\r\n");
  EXPECT_EQ(run.InstallerRecord(), "");
}

// A copy thread that does not come back from the system (here: waiting in its open of a file that
// the test holds until it ends) holds neither the close of the progress screen nor the end of the
// program: both come while the open still waits.
TEST(QuenloScreens, AStuckCopyThreadHoldsNeitherTheCloseNorTheEnd) {
  ScreenRun run("HideEULA=true\r\nPackageType=APW\r\nInstallPath=%DestPath%\\Files\\Setup.exe\r\n");
  HeldOpen held(run.Media() / "Files" / "Driver" / "x64" / "printer64.inf");
  if (!held.Held()) GTEST_SKIP() << "no file can be held here (the notification service needs the administrator's right)";
  std::string reason;
  if (!run.Start({}, &reason)) GTEST_SKIP() << reason;
  ASSERT_FALSE(run.WaitFor("DirDialog").empty());
  run.Key("Destination", "Return");
  ASSERT_TRUE(WaitUntilAsked(held, 30000)) << "the copy did not reach the held file";
  run.Key("Copying", "Escape");
  const auto back = run.WaitForControls([](const auto& all) {
    return Shows(all, "DirDialog") && !Shows(all, "CopyProgressDialog");
  }, 15000);
  ASSERT_FALSE(back.empty()) << "the close waited for the stuck copy thread";
  run.Key("Destination", "Escape");
  const ChildResult result = run.Wait(20000);
  EXPECT_FALSE(result.timedOut) << "the program did not end";
  EXPECT_EQ(result.exitCode, 0) << result.output;
  const std::string log = run.DebugLogText();
  EXPECT_NE(log.find("Quenlo::The copy thread did not end in time; it is left to end by itself.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Quenlo::A copy thread is still stuck; the program ends without waiting for it.\n"), std::string::npos) << log;
}

// Presses Return in every shown window of that title: the message over a screen of the same title
// takes it, the screen under it (disabled while the message is up) does nothing with it.
void ReturnInEvery(ScreenRun& run, const std::string& title) {
  ASSERT_NE(run.MappedWindow(title, 20000), "");
  const std::string shown = run.XdotoolOutput({"search", "--onlyvisible", "--name", "^" + title + "$"});
  std::istringstream windows(shown);
  for (std::string id; std::getline(windows, id);) {
    if (!run.Xdotool({"windowfocus", "--sync", id})) continue;
    std::this_thread::sleep_for(kKeysTakenAfter + std::chrono::milliseconds(200));
    run.Xdotool({"key", "Return"});
  }
}

// An installer that cannot be started, from the copy or from the media, is told in a message, with
// the reason in the log, and the program ends with 1; after a Driver Package Installer that did not
// start, the user is not told that the package was installed.
TEST(QuenloScreens, AnInstallerThatCannotStartIsToldAndTheProgramEndsWithOne) {
  const struct {
    const char* what;
    const char* keys;
    bool installRadio;          // the destination screen's "install from the disc" (APW: not selected)
    const char* messageTitle;   // the title of the screen the message comes from
    const char* program;        // as the message and the log name it
  } cases[] = {
      {"from the copy", "PackageType=APW\r\nInstallPath=%DestPath%\\Files\\absent.exe\r\n", false, "Copying",
       "C:\\My Copies\\Files\\absent.exe"},
      {"from the media", "PackageType=Admin\r\nInstallPath=%DestPath%\\Files\\absent.exe\r\n", false, "Destination",
       "D:\\Files\\absent.exe"},
      {"the Driver Package Installer", "PackageType=APW\r\nDPInstPath=%DestPath%\\Files\\absent.exe\r\n", true,
       "Destination", "D:\\Files\\absent.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenRun run(std::string("HideEULA=true\r\n") + c.keys);
    std::string reason;
    if (!run.Start({}, &reason)) GTEST_SKIP() << reason;
    const auto destination = WindowOf(run.WaitFor("DirDialog"), "DirDialog");
    ASSERT_FALSE(destination.empty());
    if (c.installRadio) {
      run.Click(destination, "wxRadioButton", 0x7001);
      run.WaitUntil([](const auto& all) {
        const auto text = FindControl(WindowOf(all, "DirDialog"), "wxTextCtrl");
        return text && !text->enabled;
      });
    }
    run.Key("Destination", "Return");
    const std::string line = std::string("Quenlo::Failed: the installer could not be started: The installer ") +
                             c.program + " could not be started: the file is not there. (error 2)\n";
    ASSERT_TRUE(WaitForFile(run.Root() / "windows" / "Temp" / "BxProxy.log", line)) << run.DebugLogText();
    ScreenshotOfTheScreen(run, std::string("quenlo_installer_not_started_") + (c.installRadio ? "dpinst" : c.messageTitle));
    ReturnInEvery(run, c.messageTitle);
    const ChildResult result = run.Wait(20000);
    EXPECT_FALSE(result.timedOut) << "the program did not end";
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_EQ(run.MappedWindow("Done"), "") << "the package was said to be installed";
  }
}

// With code page 932 the default folder 一覧表 and a media folder 表 end in the byte of "\"; the
// files land in 一覧表\Files\表, and the installer starts from there.
TEST(QuenloScreens, DoubleByteFoldersEndingInTheSeparatorsByteAreCopiedWhole) {
  ScreenRun run("");
  run.SetProfile("architecture=0\nwow64=0\ncodepage=932\n");
  const std::string hyo932 = "\x95\x5C";
  const std::string ichiranHyo932 = "\x88\xEA\x97\x97\x95\x5C";
  const std::string hyo = "\xE8\xA1\xA8";
  const std::string ichiranHyo = "\xE4\xB8\x80\xE8\xA6\xA7\xE8\xA1\xA8";
  run.WriteMediaFile("Setup.ini", "[Setup]\r\nLanguage=en\r\nHideEULA=true\r\nPackageType=APW\r\nCopydir=Files\r\n"
                                  "Nav_Title=Destination\r\nNav_CopyProgressTitle=Copying\r\nNav_Foot=Copying %s\r\n"
                                  "Nav_Button2=OK\r\nNav_Button3=Cancel\r\nNav_DefaultDir=C:\\" + ichiranHyo932 + "\r\n"
                                  "InstallPath=%DestPath%\\Files\\" + hyo932 + "\\Setup.exe /dest:%DestPath%\\\r\n");
  run.WriteInstaller(2, "Files/" + hyo);
  run.WriteMediaFile("Files/" + hyo + "/x.txt", "x");
  std::string reason;
  if (!run.Start({}, &reason)) GTEST_SKIP() << reason;
  const auto destination = WindowOf(run.WaitFor("DirDialog"), "DirDialog");
  ASSERT_FALSE(destination.empty());
  EXPECT_EQ(FindControl(destination, "wxTextCtrl")->label, "C:\\" + ichiranHyo);
  run.Key("Destination", "Return");
  const ChildResult result = run.Wait(30000);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  const fs::path copy = run.C() / ichiranHyo / "Files";
  EXPECT_EQ(ReadText(copy / hyo / "x.txt"), "x") << run.DebugLogText();
  EXPECT_EQ(ReadText(copy / "readme.txt"), "read me");
  ASSERT_TRUE(WaitForFile(run.Root() / "installer.txt", "started"));
  EXPECT_NE(run.InstallerRecord().find("started " + fs::canonical(copy / hyo).string() + "\n"), std::string::npos)
      << run.InstallerRecord();
  // The arguments pass as the launcher's own text, in its code page.
  EXPECT_NE(run.InstallerRecord().find("arg /dest:C:\\" + ichiranHyo932 + "\\\n"), std::string::npos)
      << run.InstallerRecord();
  EXPECT_EQ(run.DebugLogText().find("could not copy"), std::string::npos) << run.DebugLogText();
}

TEST(QuenloScreens, FailureCasesAreLoggedAndRefusedDestinationsStay) {
  // The source folder is missing: counted and walked with their log lines, nothing started, the
  // program ends.
  {
    ScreenRun run("HideEULA=true\r\nPackageType=APW\r\nCopydir=Missing\r\n"
                  "InstallPath=%DestPath%\\Files\\Setup.exe\r\n");
    std::string reason;
    if (!run.Start({}, &reason)) GTEST_SKIP() << reason;
    ASSERT_FALSE(run.WaitFor("DirDialog").empty());
    run.Key("Destination", "Return");
    const ChildResult result = run.Wait();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string log = run.DebugLogText();
    EXPECT_NE(log.find("FileAction::GetDirFiles: Source path is invalid: D:\\Missing\n"), std::string::npos) << log;
    EXPECT_NE(log.find("FileAction::recursivelyCopyAllFiles: Source path is invalid: D:\\Missing\n"),
              std::string::npos) << log;
    EXPECT_EQ(run.InstallerRecord(), "");
  }
  // A destination inside the source is refused; the destination screen stays.
  {
    ScreenRun run("HideEULA=true\r\nPackageType=APW\r\nNav_DefaultDir=D:\\Files\\Sub\r\n"
                  "InstallPath=%DestPath%\\Files\\Setup.exe\r\n");
    std::string reason;
    if (!run.Start({}, &reason)) GTEST_SKIP() << reason;
    ASSERT_FALSE(run.WaitFor("DirDialog").empty());
    run.Key("Destination", "Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::string log = run.DebugLogText();
    EXPECT_NE(log.find("Quenlo::Destination refused: D:\\Files\\Sub\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Quenlo::Specified Install Directory"), std::string::npos);
    // The message box is up over the destination screen, which stays.
    EXPECT_FALSE(run.WaitFor("DirDialog").empty());
  }
}

}  // namespace
