// The launcher's settings: every text and path that start-up resolves from "Setup.ini" and the
// language files and that the screens and the copy thread read.
#pragma once

#include "stdstr.h"

struct AppSettings {
  CStdStr Language;
  CStdStr App_Title;
  CStdStr App_Head;
  CStdStr App_Foot;
  CStdStr App_File;
  CStdStr SourceDir;
  CStdStr InstallPath;
  CStdStr App_Button1;
  CStdStr App_Button2;
  CStdStr Nav_Title;
  CStdStr Nav_CopyProgressTitle;
  CStdStr Nav_Head;
  CStdStr Nav_Foot;
  CStdStr Nav_DefaultDir;
  CStdStr Nav_Button1;
  CStdStr Nav_Button2;
  CStdStr Nav_Button3;
  CStdStr OverwriteFileTitle;
  CStdStr OverwriteFile;
  CStdStr Yes;
  CStdStr YesToAll;
  CStdStr No;
  CStdStr NoToAll;
  CStdStr Cancel;
  CStdStr DirBrowse;
  CStdStr APW_Extract_Install_Title;
  CStdStr APW_Install_Title;
  CStdStr APW_Extract_Install_Radio;
  CStdStr APW_Install_Radio;
  CStdStr ADMIN_Extract_Install_Title;
  CStdStr ADMIN_Install_Title;
  CStdStr ADMIN_Extract_Install_Radio;
  CStdStr ADMIN_Install_Radio;
  CStdStr PackageType;
  CStdStr SetupDir;
  CStdStr DPInstPath;
  CStdStr DriverInstTitle;
  CStdStr DriverInstText;
};

// The process-wide record (empty until start-up fills it).
AppSettings& Settings();

// What reading "Setup.ini" decided beyond the record.
struct SetupChoices {
  bool hideEula = false;
};

// Fills `settings` from the "Setup" section of "Setup.ini" in `setupFolder` (Windows form, no
// trailing separator) and from the language files it chooses, writing the start-up's plain log
// lines. `is64BitWindows` picks the 64-bit
// installer paths.
SetupChoices LoadSetupIni(const CStdStr& setupFolder, bool is64BitWindows, AppSettings& settings);

// Loads the language files of the media (the "Install\Config\NLS" folder under `setupFolder`)
// for `settings.Language`, which then names the language actually loaded.
void LoadLanguageFiles(const CStdStr& setupFolder, AppSettings& settings);

// The texts of the screens pass through here for language and system variables; a variable
// without a value stays as written.
CStdStr ExpandDisplayText(const CStdStr& text);

// The face the language files ask for the dialogs ("DefaultFont"), empty when they name none.
CStdStr DefaultFontFace();
