// Start-up's reading of Setup.ini into the settings record, over media folders the tests make.
#include "appsettings.h"
#include "ansitext.h"

#include "../launcher_engine/utf16file.h"

#include "platform/win32/drivetable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Each test gets a temporary root that holds a "windows" folder mapped to C: and a "media" folder
// mapped to D:, tagged cdrom in the drive string. The mapping is set through the drive table's
// environment variable, and TearDown unsets it and reloads so no later test sees this root.
class AppSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps test processes that run side by side from sharing a
    // root.
    m_root = fs::temp_directory_path() / ("quenlo_settings_" + std::to_string(getpid()));
    fs::create_directories(m_root / "windows");
    fs::create_directories(m_root / "media");
    const std::string drives =
        "C=" + (m_root / "windows").string() + ";D=" + (m_root / "media").string() + "|cdrom";
    setenv(platform::win32::kDrivesVariable, drives.c_str(), 1);
    // Reloading after setenv lets the drive table take the new mapping, and TearDown repeats the
    // pair in reverse.
    platform::win32::ReloadDrives();
  }
  void TearDown() override {
    unsetenv(platform::win32::kDrivesVariable);
    platform::win32::ReloadDrives();
    fs::remove_all(m_root);
  }

  // Writes a language file into the media's language folder.
  void WriteLanguageFile(const std::string& name, const std::string& text) {
    // Language files go under the media root, so the loader sees them as D:\Install\Config\NLS.
    const fs::path folder = m_root / "media" / "Install" / "Config" / "NLS";
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << text;
  }

  // Each call overwrites D:\Setup.ini and fills a fresh settings record, so cases never mix. The
  // file starts with an [Other] section that also sets App_Title, followed by [Setup] holding the
  // given keys, each line ending in CRLF. The choices LoadSetupIni returns are copied out only
  // when a pointer is given.
  AppSettings Load(const std::string& keys, bool is64Bit, SetupChoices* choices = nullptr) {
    fs::create_directories(m_root / "media");
    std::ofstream(m_root / "media" / "Setup.ini", std::ios::binary) << "[Other]\r\nApp_Title=No\r\n[Setup]\r\n"
                                                                     << keys;
    AppSettings settings;
    const SetupChoices made = LoadSetupIni("D:", is64Bit, settings);
    if (choices) *choices = made;
    return settings;
  }

  fs::path m_root;
};

TEST_F(AppSettingsTest, FoldersAndTheLicenceFileFollowTheirRules) {
  const struct {
    const char* keys;
    const char* sourceDir;
    const char* appFile;
  } cases[] = {
      // The language of the file that was loaded, not the one asked for.
      {"Language=de_DE\r\nApp_File=.\\Licenses\\%Language%\\eula.txt\r\n", "D:", "D:\\Licenses\\de\\eula.txt"},
      {"Copydir=Files\r\nApp_File=xLic\\eula.txt\r\n", "D:\\Files", "D:\\Lic\\eula.txt"},
      {"Copydir=\r\n", "D:", "D:"},
  };
  // Only de.nls exists, so asking for de_DE loads it, and %Language% in App_File expands to de.
  WriteLanguageFile("de.nls", "[Global]\r\nTitle=Titel\r\n");
  for (const auto& c : cases) {
    const AppSettings s = Load(c.keys, false);
    EXPECT_EQ(s.SourceDir, c.sourceDir) << c.keys;
    EXPECT_EQ(s.App_File, c.appFile) << c.keys;
    EXPECT_EQ(s.SetupDir, "D:\\");
  }
}

// A 32-bit system takes InstallPath and DPInstPath, and a 64-bit one takes the keys ending in 64.
// %ExtrPath% becomes D: at each place it appears, and %DestPath% stays as written. An installer
// path naming neither variable comes out empty, as does a 64-bit system that has only the 32-bit
// key.
TEST_F(AppSettingsTest, InstallerPathsByWindowsBitnessAndTheirCheck) {
  const char* both =
      "InstallPath=%ExtrPath%\\Setup.exe\r\nInstallPath64=%ExtrPath%\\x64\\Setup.exe\r\n"
      "DPInstPath=dp\\dpinst.exe\r\nDPInstPath64=dp\\dpinst64.exe\r\n";
  const struct {
    const char* keys;
    bool is64Bit;
    const char* installPath;
    const char* dpInstPath;
  } cases[] = {
      {both, false, "D:\\Setup.exe", "dp\\dpinst.exe"},
      {both, true, "D:\\x64\\Setup.exe", "dp\\dpinst64.exe"},
      {"InstallPath=%DestPath%\\Setup.exe\r\n", false, "%DestPath%\\Setup.exe", ""},
      {"InstallPath=C:\\Setup.exe\r\n", false, "", ""},                // neither variable: nothing to start
      {"InstallPath=%ExtrPath%\\Setup.exe\r\n", true, "", ""},         // no 64-bit installer named
      {"InstallPath64=%ExtrPath%\\a.exe %ExtrPath%\\b.ini\r\n", true, "D:\\a.exe D:\\b.ini", ""},
  };
  for (const auto& c : cases) {
    const AppSettings s = Load(c.keys, c.is64Bit);
    EXPECT_EQ(s.InstallPath, c.installPath) << c.keys << c.is64Bit;
    EXPECT_EQ(s.DPInstPath, c.dpInstPath) << c.keys << c.is64Bit;
  }
}

// Only the word true, in any letter case, sets hideEula; yes, 1 and a missing key all leave it
// off.
TEST_F(AppSettingsTest, HideEulaInAnyCaseAndTextsAsWritten) {
  const struct {
    const char* keys;
    bool hide;
  } cases[] = {{"HideEULA=true\r\n", true},  {"HideEULA=TrUe\r\n", true}, {"HideEULA=yes\r\n", false},
               {"HideEULA=1\r\n", false},    {"", false}};
  for (const auto& c : cases) {
    SetupChoices choices;
    Load(c.keys, false, &choices);
    EXPECT_EQ(choices.hideEula, c.hide) << c.keys;
  }

  // Screen texts keep markup and a lone percent sign, because "100%" names no variable.
  const AppSettings s = Load("App_Title=Setup <b>100%</b>\r\nNav_Title=Where to\r\nPackageType=APW\r\n", false);
  EXPECT_EQ(s.App_Title, "Setup <b>100%</b>");
  EXPECT_EQ(s.Nav_Title, "Where to");
  EXPECT_EQ(s.PackageType, "APW");
  // With no language file holding them, Yes and OverwriteFileTitle keep their own %Name%
  // placeholders, while Nav_Head, which is not set, is empty.
  EXPECT_EQ(s.Yes, "%Yes%") << "a language variable without a value stays as written";
  EXPECT_EQ(s.OverwriteFileTitle, "%OverwriteFileTitle%");
  EXPECT_EQ(s.Nav_Head, "");
}

// No .nls file exists, so the language falls back to en: App_File becomes D:\en.txt, and %Title%
// has nothing to expand to.
TEST_F(AppSettingsTest, WithoutLanguageFilesTheDefaultLanguageIsReported) {
  const AppSettings s = Load("Language=de_DE\r\nApp_File=.\\%Language%.txt\r\nApp_Title=%Title%\r\n", false);
  EXPECT_EQ(s.Language, "en");
  EXPECT_EQ(s.App_File, "D:\\en.txt");
  EXPECT_EQ(s.App_Title, "%Title%");
}

// Texts draw %name% values from the chosen language file and from Common.nls together (Brand from
// one, Title from the other), and $LANGUAGE$ becomes de. en.nls is present but is not used,
// because de was asked for. Paths expand only their own variables, except Nav_DefaultDir, which
// takes $LANGUAGE$.
TEST_F(AppSettingsTest, TextsTakeLanguageAndSystemVariablesButPathsStayRaw) {
  WriteLanguageFile("de.nls",
                    "[Global]\r\nTitle=Druckertreiber\r\nYes=Ja\r\nOverwriteFile=%s ersetzen?\r\n"
                    "DirBrowse=Ordner f\xfcr $LANGUAGE$\r\n");
  WriteLanguageFile("en.nls", "[Global]\r\nTitle=Printer driver\r\nYes=Yes\r\n");
  WriteLanguageFile("Common.nls", "[Global]\r\nBrand=Acme\r\n");
  const AppSettings s = Load(
      "Language=de_DE\r\nApp_Title=%Brand% %Title%\r\nNav_DefaultDir=C:\\Drivers\\$LANGUAGE$\r\n"
      "Nav_Head=%Unknown% 100%\r\nDriverInstText=$NO_SUCH_FACT$done\r\n"
      "App_File=.\\%Language%\\%Title%.txt\r\nCopydir=%Title%\r\n"
      "InstallPath=%ExtrPath%\\%Title%.exe\r\nDPInstPath=%Title%.exe\r\n",
      false);
  EXPECT_EQ(s.Language, "de");
  EXPECT_EQ(s.App_Title, "Acme Druckertreiber");
  EXPECT_EQ(s.Nav_DefaultDir, "C:\\Drivers\\de");
  EXPECT_EQ(s.Nav_Head, "%Unknown% 100%") << "an unknown variable stays as written";
  // An unknown $…$ fact is removed, while an unknown %…% name is kept as written.
  EXPECT_EQ(s.DriverInstText, "done") << "an unknown system variable is removed";
  EXPECT_EQ(s.Yes, "Ja");
  EXPECT_EQ(s.OverwriteFile, "%s ersetzen?") << "the file name's placeholder survives";
  // $LANGUAGE$ inside a language file's own text is expanded as well, and the byte \xfc passes
  // through unchanged.
  EXPECT_EQ(s.DirBrowse, "Ordner f\xfcr de");
  // No is defined in neither language file, so it keeps its placeholder.
  EXPECT_EQ(s.No, "%No%");
  // Paths are taken as written, apart from their own rules.
  EXPECT_EQ(s.App_File, "D:\\de\\%Title%.txt");
  EXPECT_EQ(s.SourceDir, "D:\\%Title%");
  EXPECT_EQ(s.InstallPath, "D:\\%Title%.exe");
  EXPECT_EQ(s.DPInstPath, "%Title%.exe");
}

// A UTF-16 Setup.ini beside an ANSI language file: its screen texts keep every character, those
// the language's code page lacks too, and the language texts they name join them whole; a folder
// stays in the system's code page with what it names.
TEST_F(AppSettingsTest, AUnicodeSetupIniKeepsItsTextsWholeBesideAnAnsiLanguageFile) {
  // The language file holds single-byte ANSI text, with é written as the byte \xe9.
  WriteLanguageFile("en.nls", "[Global]\r\nTitle=Printer caf\xe9\r\nFolder=Caf\xe9 Drivers\r\nYes=Oui\r\n");
  // This Setup.ini is written as UTF-16, unlike the ANSI files that Load writes.
  std::ofstream(m_root / "media" / "Setup.ini", std::ios::binary)
      << Utf16File(u"[Setup]\r\nLanguage=en\r\nApp_Title=Emoji \U0001F600 \u65E5\u672C\u8A9E \u03A9\u03BC\u03AD\u03B3\u03B1 caf\u00E9"
                   u" \u2013 %Title%\r\nNav_DefaultDir=C:\\%Folder%\\$LANGUAGE$\r\nNav_Head=$LANGUAGE$ \u03A9\r\n");
  AppSettings s;
  LoadSetupIni("D:", false, s);
  // Converted through the language, App_Title must hold every character of the UTF-16 text,
  // including those outside the language's code page, joined with the ANSI Title decoded to é.
  EXPECT_EQ(LanguageToWx(s.App_Title, s.Language),
            wxString::FromUTF8("Emoji \U0001F600 \u65E5\u672C\u8A9E \u03A9\u03BC\u03AD\u03B3\u03B1 caf\u00E9 \u2013 Printer caf\u00E9"));
  EXPECT_EQ(LanguageToWx(s.Nav_Head, s.Language), wxString::FromUTF8("en \u03A9"));
  EXPECT_EQ(LanguageToWx(s.Yes, s.Language), "Oui");
  // A folder keeps the language file's raw byte \xe9 instead of taking a Unicode form.
  EXPECT_EQ(s.Nav_DefaultDir, "C:\\Caf\xe9 Drivers\\en");
  // An ANSI Setup.ini after it: the language's own code page again.
  const AppSettings ansi = Load("Language=en\r\nApp_Title=%Title%\r\n", false);
  EXPECT_EQ(ansi.App_Title, "Printer caf\xe9");
  EXPECT_EQ(LanguageToWx(ansi.App_Title, ansi.Language), wxString::FromUTF8("Printer caf\u00E9"));
}

// DefaultFontFace takes no argument and reports what the latest load read, so each case rewrites
// en.nls first. #DEFAULT#, ## and a missing key all give an empty face. A single # or a # at only
// one end is kept as a face name.
TEST_F(AppSettingsTest, DefaultFontPlaceholdersNameNoFace) {
  const struct {
    const char* value;
    const char* face;
  } cases[] = {{"Arial", "Arial"}, {"#DEFAULT#", ""}, {"##", ""},       {"#", "#"},
               {"#Arial", "#Arial"}, {"Arial#", "Arial#"}, {nullptr, ""}};
  for (const auto& c : cases) {
    WriteLanguageFile("en.nls", c.value ? std::string("[Global]\r\nDefaultFont=") + c.value + "\r\n"
                                        : std::string("[Global]\r\n"));
    Load("Language=en\r\n", false);
    EXPECT_EQ(DefaultFontFace(), c.face) << (c.value ? c.value : "(no key)");
  }
}

}  // namespace
