#include "quenlo.h"

#include "asserthandler.h"
#include "standinscreen.h"

#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/stdpaths.h>

#include <cstdio>

namespace {

// The hidden owner of every screen: caption, system menu, resize border, minimise, maximise and
// close boxes, clipped children.
constexpr long kMainFrameStyle = wxDEFAULT_FRAME_STYLE;

void WritePlainLine(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
}

}  // namespace

wxString ProgramFolder() {
  return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
}

bool Quenlo::OnInit() {
  InstallQuietDiagnostics();
  // The toolkit's own command line: help and verbose only; anything else prints the usage and
  // ends the program.
  if (!wxApp::OnInit()) {
    return false;
  }
  m_probe = ControlProbe::FromEnvironment();

  const wxString setupIni = wxFileName(ProgramFolder(), "Setup.ini").GetFullPath();
  if (!wxFileName::FileExists(setupIni)) {
    WritePlainLine("Quenlo::Failed: No Setup.ini exists. ");
    return false;
  }

  auto* frame = new wxFrame(nullptr, wxID_ANY, "Quenlo", wxDefaultPosition, wxDefaultSize,
                            kMainFrameStyle, "frame");
  SetTopWindow(frame);
  auto* screen = new StandInScreen(frame, "Quenlo");
  screen->Show();
  return true;
}
