#include "quenlo.h"

#include "ansitext.h"
#include "appsettings.h"
#include "asserthandler.h"
#include "debuglog.h"
#include "fileop.h"
#include "languagefont.h"
#include "osinfo.h"
#include "pathobject.h"
#include "dirdialog.h"
#include "licensedialog.h"

#include "platform/win32/drivetable.h"
#include "platform/win32/osfacts.h"

#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/stdpaths.h>

#include <ostream>

namespace {

// The hidden owner of every screen: caption, system menu, resize border, minimise, maximise and
// close boxes, clipped children.
constexpr long kMainFrameStyle = wxDEFAULT_FRAME_STYLE;
constexpr int kDialogPointSize = 10;

// The temporary folder, Windows form, with its trailing separator.
CStdStr TemporaryFolder() {
  char buffer[1024] = {};
  const DWORD length = GetTempPathA(sizeof buffer, buffer);
  return length > 0 && length < sizeof buffer ? CStdStr(buffer) : CStdStr();
}

// The program's folder in Windows form (the media drive), empty when no drive holds it. The
// kernel names the program with its links resolved, so a linked program looks beside its target.
CStdStr ProgramFolderWindows() {
  std::string windows;
  const wxString folder = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
  const wxScopedCharBuffer native = folder.utf8_str();
  if (!platform::win32::MapToWindows(std::string(native.data(), native.length()), windows)) {
    return CStdStr();
  }
  return CStdStr(windows);
}

}  // namespace

bool Quenlo::OnInit() {
  InstallQuietDiagnostics();
  // The toolkit's own command line: help and verbose only; anything else prints the usage and
  // ends the program.
  if (!wxApp::OnInit()) {
    return false;
  }
  m_probe = ControlProbe::FromEnvironment();

  DebugLog& log = GetDebugLog();
  PathObject logFile(TemporaryFolder());
  logFile.SetFileName("BxProxy.log");
  log.SetLogFile(logFile.GetPath());
  log.WriteStartBanner("Setup.exe", "", "", "Quenlo: to Launch Application.");

  PathObject setupIni(ProgramFolderWindows());
  setupIni.SetFileName("Setup.ini");
  if (!FileOp::PathExists(setupIni)) {
    log.Line() << "Quenlo::Failed: No Setup.ini exists. " << std::endl;
    return false;
  }

  AppSettings& settings = Settings();
  const SetupChoices choices = LoadSetupIni(setupIni.GetDirectory(), GetOSInfo().Is64Bit(), settings);

  auto* frame = new wxFrame(nullptr, wxID_ANY, AnsiToWx(settings.App_Title), wxDefaultPosition,
                            wxDefaultSize, kMainFrameStyle, "frame");
  SetTopWindow(frame);
  // No face from the language files yet; without any face for the language the toolkit's
  // default font stays.
  if (std::unique_ptr<wxFont> font = CreateLanguageFont(settings.Language, "", kDialogPointSize)) {
    frame->SetFont(*font);
  }

  wxDialog* screen = nullptr;
  if (choices.hideEula) {
    screen = new DirDialog(frame, AnsiToWx(settings.Nav_Title),
                           AnsiToWx(settings.Nav_CopyProgressTitle));
  } else {
    screen = new LicenseDialog(frame, AnsiToWx(settings.App_Title));
  }
  screen->Show();

  log.Line() << "Quenlo::HideEULA equals " << (choices.hideEula ? "1" : "0") << std::endl;
  return true;
}
