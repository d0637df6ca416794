#include "appsettings.h"

#include "debuglog.h"
#include "expandstring.h"
#include "inifile.h"
#include "languagetable.h"
#include "nlsfile.h"
#include "pathobject.h"
#include "textconvert.h"
#include "textfile.h"

#include "platform/text/wide.h"

#include <ostream>

namespace {

// Start-up's own log lines: the text and the value on one line, written at once.
void LogPlain(const char* text, const CStdStr& value) {
  GetDebugLog().Line() << text << value.c_str() << std::endl;
}

}  // namespace

AppSettings& Settings() {
  static AppSettings settings;
  return settings;
}

CStdStr ExpandDisplayText(const CStdStr& text) { return ExpandString(text); }

void LoadLanguageFiles(const CStdStr& setupFolder, AppSettings& settings) {
  PathObject folder;
  folder.SetDirectory(setupFolder);
  folder.AppendDirectory("Install");
  folder.AppendDirectory("Config");
  folder.AppendDirectory("NLS");
  // Missing or unusable files are logged by the loader; the texts then keep their variables.
  NlsFile::InitializeFromFiles(folder, settings.Language);
  settings.Language = NlsFile::GetLanguage();
}

CStdStr DefaultFontFace() {
  const CStdStr face = NlsFile::GetString("DefaultFont");
  // A "#...#" text is a translator's placeholder, not a face.
  return IsNotHashPlaceholder(face) ? face : CStdStr();
}

SetupChoices LoadSetupIni(const CStdStr& setupFolder, bool is64BitWindows, AppSettings& s) {
  // A UTF-16 "Setup.ini" is read as UTF-8 so that its screen texts stay whole, and the language
  // texts they name are kept in UTF-8 too, whatever their files; its other values then go to the
  // system's code page. The screen texts of an ANSI one are in the language's code page, as are
  // the language texts they name.
  const CStdStr setupIni = setupFolder + "\\Setup.ini";
  const bool utf16 = TextFile::DetectEncoding(setupIni) == TextFile::kUtf16;
  IniFile ini(false);
  if (utf16) ini.SetReadCodePages(0, CP_UTF8);
  ini.Read(setupIni, false);
  auto key = [&ini, utf16](const char* name) {
    const CStdStr value = ini.GetValue("Setup", name);
    return utf16 ? Recoded(value, CP_UTF8, 0) : value;
  };
  // A folder or a word in the system's code page: the language texts it names join it there.
  auto expanded = [&key](const char* name) { return ExpandAnsiText(key(name)); };
  // The language texts may have been read into a code page of their own (UTF-8 from a UTF-16
  // language file): a screen text joins them there.
  auto shown = [&ini, utf16, &s](const char* name) {
    const unsigned from = utf16 ? CP_UTF8 : LanguageTable::AnsiCodePage(s.Language);
    return ExpandDisplayText(Recoded(ini.GetValue("Setup", name), from, NlsFile::TextCodePage()));
  };
  SetupChoices choices;

  s.SetupDir = setupFolder + "\\";
  s.Language = key("Language");
  s.SourceDir = setupFolder;
  const CStdStr copyDir = key("Copydir");
  if (!copyDir.empty()) {
    s.SourceDir = setupFolder + "\\" + copyDir;
  }
  LogPlain("Quenlo::SourceDir: ", s.SourceDir);

  NlsFile::SetUnicodeTexts(utf16);
  LoadLanguageFiles(setupFolder, s);

  choices.hideEula = key("HideEULA").CompareNoCase("true") == 0;

  s.App_Title = shown("App_Title");
  s.App_Head = shown("App_Head");
  s.App_Foot = shown("App_Foot");

  // The licence file: "%Language%" replaced, the first character (the "." of ".\") dropped, the
  // rest put in the folder of Setup.ini; a rest without its own leading separator still lands
  // inside that folder rather than being glued to its name.
  CStdStr appFile = key("App_File");
  appFile.Replace("%Language%", s.Language.c_str());
  const CStdStr rest = appFile.Mid(1);
  s.App_File = setupFolder;
  if (!rest.empty()) {
    if (rest[0] != '\\' && rest[0] != '/') s.App_File += "\\";
    s.App_File += rest;
  }

  s.App_Button1 = shown("App_Button1");
  s.App_Button2 = shown("App_Button2");
  s.Nav_Title = shown("Nav_Title");
  s.Nav_CopyProgressTitle = shown("Nav_CopyProgressTitle");
  s.Nav_Head = shown("Nav_Head");
  s.Nav_Foot = shown("Nav_Foot");
  s.Nav_DefaultDir = expanded("Nav_DefaultDir");
  s.Nav_Button1 = shown("Nav_Button1");
  s.Nav_Button2 = shown("Nav_Button2");
  s.Nav_Button3 = shown("Nav_Button3");
  s.ADMIN_Extract_Install_Title = shown("ADMIN_Extract_Install_Title");
  s.ADMIN_Install_Title = shown("ADMIN_Install_Title");
  s.ADMIN_Extract_Install_Radio = shown("ADMIN_Extract_Install_Radio");
  s.ADMIN_Install_Radio = shown("ADMIN_Install_Radio");
  s.APW_Extract_Install_Title = shown("APW_Extract_Install_Title");
  s.APW_Install_Title = shown("APW_Install_Title");
  s.APW_Extract_Install_Radio = shown("APW_Extract_Install_Radio");
  s.APW_Install_Radio = shown("APW_Install_Radio");
  s.PackageType = expanded("PackageType");

  s.OverwriteFileTitle = ExpandDisplayText("%OverwriteFileTitle%");
  s.OverwriteFile = ExpandDisplayText("%OverwriteFile%");
  s.Yes = ExpandDisplayText("%Yes%");
  s.YesToAll = ExpandDisplayText("%YesToAll%");
  s.No = ExpandDisplayText("%No%");
  s.NoToAll = ExpandDisplayText("%NoToAll%");
  s.Cancel = ExpandDisplayText("%Cancel%");
  s.DirBrowse = ExpandDisplayText("%DirBrowse%");

  s.DriverInstText = shown("DriverInstText");
  s.DriverInstTitle = shown("DriverInstTitle");

  // 64-bit Windows takes the 64-bit installers, whether this process runs as 32-bit or 64-bit.
  if (is64BitWindows) {
    s.InstallPath = key("InstallPath64");
    LogPlain("Quenlo::InstallPath (x64): ", s.InstallPath);
    s.DPInstPath = key("DPInstPath64");
    LogPlain("Quenlo::DPInstallPath (x64): ", s.DPInstPath);
  } else {
    s.InstallPath = key("InstallPath");
    LogPlain("Quenlo::InstallPath (x86): ", s.InstallPath);
    s.DPInstPath = key("DPInstPath");
    LogPlain("Quenlo::DPInstallPath (x86): ", s.DPInstPath);
  }

  if (s.InstallPath.Find("%DestPath%") >= 0) {
    // Replaced by the destination when the installer starts.
  } else if (s.InstallPath.Find("%ExtrPath%") >= 0) {
    s.InstallPath.Replace("%ExtrPath%", setupFolder.c_str());
  } else {
    s.InstallPath = "";
    GetDebugLog().Line() << "Quenlo::Cannot launch an application: InstallPath does not have right settings. "
                         << std::endl;
  }
  return choices;
}
