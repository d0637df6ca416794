#include "quenlo.h"

#include "ansitext.h"
#include "appsettings.h"
#include "asserthandler.h"
#include "debuglog.h"
#include "fileop.h"
#include "languagefont.h"
#include "osinfo.h"
#include "pathobject.h"
#include "programexit.h"
#include "dirdialog.h"
#include "licensedialog.h"
#include "quenlothread.h"
#include "systempath.h"

#include "platform/win32/filesizelimit.h"

#include <wx/frame.h>

#include <chrono>
#include <cstdlib>
#include <ostream>

namespace {

// The hidden owner of every screen: caption, system menu, resize border, minimise, maximise and
// close boxes, clipped children.
constexpr long kMainFrameStyle = wxDEFAULT_FRAME_STYLE;
constexpr int kDialogPointSize = 10;
// How long the end waits for a copy thread that was closed but had not come back yet.
constexpr std::chrono::milliseconds kForgottenCopyWait(5000);

}  // namespace

bool Quenlo::OnInit() {
  InstallQuietDiagnostics();
  // A file written past the file size limit fails as on a full disk; the program goes on.
  platform::win32::IgnoreFileSizeSignal();
  // The toolkit's own command line: help and verbose only; anything else prints the usage and
  // ends the program.
  if (!wxApp::OnInit()) {
    return false;
  }
  m_probe = ControlProbe::FromEnvironment();

  DebugLog& log = GetDebugLog();
  SystemPath logFile(kPathTemp);
  logFile.SetFileName("BxProxy.log");
  log.SetLogFile(logFile.GetPath());
  log.WriteStartBanner("Setup.exe", "", "", "Quenlo: to Launch Application.");

  // The program's own folder: the kernel names the program with its links resolved, so a linked
  // program looks beside its target.
  SystemPath setupIni(kPathProgram);
  setupIni.SetFileName("Setup.ini");
  if (!FileOp::PathExists(setupIni)) {
    log.Line() << "Quenlo::Failed: No Setup.ini exists. " << std::endl;
    return false;
  }

  AppSettings& settings = Settings();
  const SetupChoices choices = LoadSetupIni(setupIni.GetDirectory(), GetOSInfo().Is64Bit(), settings);

  auto* frame = new wxFrame(nullptr, wxID_ANY, LanguageToWx(settings.App_Title), wxDefaultPosition,
                            wxDefaultSize, kMainFrameStyle, "frame");
  SetTopWindow(frame);
  // Without any face for the language the toolkit's default font stays.
  if (std::unique_ptr<wxFont> font = CreateLanguageFont(settings.Language, DefaultFontFace(), kDialogPointSize)) {
    frame->SetFont(*font);
  }

  wxDialog* screen = nullptr;
  if (choices.hideEula) {
    screen = new DirDialog(frame, LanguageToWx(settings.Nav_Title),
                           LanguageToWx(settings.Nav_CopyProgressTitle));
  } else {
    screen = new LicenseDialog(frame, LanguageToWx(settings.App_Title));
  }
  screen->Show();

  log.Line() << "Quenlo::HideEULA equals " << (choices.hideEula ? "1" : "0") << std::endl;
  return true;
}

int Quenlo::OnRun() {
  const int loopCode = wxApp::OnRun();
  const int code = loopCode != 0 ? loopCode : ProgramExitCode();
  if (!QuenloThread::WaitForForgotten(kForgottenCopyWait)) {
    // The thread may come back at any time and would find the program half torn down: the
    // program ends here, without its teardown.
    GetDebugLog().Line() << "Quenlo::A copy thread is still stuck; the program ends without waiting for it."
                         << std::endl;
    std::_Exit(code);
  }
  return code;
}
