/*
 * Builds the destination screen with two radio choices, a read-only folder box with a browse
 * button, and OK and Cancel buttons. The package type decides which choice is listed first and
 * selected at the start. The radio handlers keep m_mode and the folder controls' enabled state in
 * step, and OK acts on m_mode. Installing from the media starts the installer; an APW package
 * hides the screen and waits for it. Copying first checks the folder, ends it with one backslash
 * and runs a CopyProgressDialog modally, and the program ends only when that screen reports
 * kCopyFinished.
 */
#include "dirdialog.h"

#include "ansitext.h"
#include "appsettings.h"
#include "chooserfolder.h"
#include "copyprogressdialog.h"
#include "debuglog.h"
#include "destinationcheck.h"
#include "htmlbutton.h"
#include "installerlaunch.h"
#include "programexit.h"
#include "screenids.h"
#include "screenpage.h"

#include "platform/text/dbcs.h"
#include "platform/win32/drivetable.h"

#include <wx/dirdlg.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <ostream>

namespace {

// Border in pixels for the rows and buttons; the page under each radio button sits 15 pixels from
// the left, while the radio buttons sit 20 pixels from it.
constexpr int kWide = 20;
constexpr int kIndent = 15;

// A folder the chooser answered, in Windows form; false when no drive holds it.
bool ChosenFolderToWindows(const wxString& chosen, CStdStr& windows) {
  // The chooser path is taken as UTF-8 bytes, the form the drive table maps from. The length is
  // passed so that the string holds exactly those bytes.
  const wxScopedCharBuffer native = chosen.utf8_str();
  std::string mapped;
  if (!platform::win32::MapToWindows(std::string(native.data(), native.length()), mapped)) {
    return false;
  }
  // The out value is set only on success, so on failure the caller's folder keeps what it held.
  windows = mapped;
  return true;
}

}  // namespace

wxIMPLEMENT_CLASS(DirDialog, wxDialog);

DirDialog::DirDialog(wxWindow* parent, const wxString& title, const wxString& copyProgressTitle)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, kScreenStyle, "dialog"),
      m_copyProgressTitle(copyProgressTitle) {
  const AppSettings& settings = Settings();
  // Any other package type, compared without regard to case, keeps the default kPackageAdmin.
  if (CompareStringsNoCase(settings.PackageType.c_str(), "APW") == 0) m_packageType = kPackageApw;
  const bool apw = m_packageType == kPackageApw;

  AdoptParentFont(this);
  // These colours are kept so that the pages here, and the copy progress screen opened later, draw
  // in the screen's own colours.
  m_textColour = GetForegroundColour();
  m_backgroundColour = GetBackgroundColour();

  const CStdStr& extractText = apw ? settings.APW_Extract_Install_Radio : settings.ADMIN_Extract_Install_Radio;
  const CStdStr& installText = apw ? settings.APW_Install_Radio : settings.ADMIN_Install_Radio;
  // wxRB_GROUP on the first button starts the group, so the two radio buttons exclude each other.
  m_copyRadio = new wxRadioButton(this, kCopyRadio, LanguageToWx(extractText), wxDefaultPosition,
                                  wxDefaultSize, wxRB_GROUP, wxDefaultValidator, "radioButton");
  m_installRadio = new wxRadioButton(this, kInstallRadio, LanguageToWx(installText), wxDefaultPosition,
                                     wxDefaultSize, 0, wxDefaultValidator, "radioButton");
  // The box is read-only and starts at Nav_DefaultDir; only the browse handler changes its text.
  m_folder = new wxTextCtrl(this, wxID_ANY, AnsiToWx(settings.Nav_DefaultDir), wxDefaultPosition,
                            wxSize(380, 25), wxTE_READONLY, wxDefaultValidator, "text");
  m_browse = new HtmlButton(this, wxID_ANY, LanguageToWx(settings.Nav_Button1), wxDefaultPosition,
                            wxDefaultSize, kScreenButtonStyle);
  m_ok = new HtmlButton(this, kAcceptOrOk, LanguageToWx(settings.Nav_Button2), wxDefaultPosition,
                        wxDefaultSize, kScreenButtonStyle);
  m_cancel = new HtmlButton(this, kDeclineOrCancel, LanguageToWx(settings.Nav_Button3),
                            wxDefaultPosition, wxDefaultSize, kScreenButtonStyle);
  const CStdStr& copyBody = apw ? settings.APW_Extract_Install_Title : settings.ADMIN_Extract_Install_Title;
  const CStdStr& installBody = apw ? settings.APW_Install_Title : settings.ADMIN_Install_Title;
  m_installTitle = CreatePageWindow(this, wxSize(500, 120), installBody, m_textColour, m_backgroundColour);
  m_copyTitle = CreatePageWindow(this, wxSize(500, 120), copyBody, m_textColour, m_backgroundColour);

  auto* folderRow = new wxBoxSizer(wxHORIZONTAL);
  folderRow->Add(m_folder, 0, wxLEFT | wxTOP, kWide);
  folderRow->Add(m_browse, 0, wxLEFT | wxRIGHT | wxTOP, kWide);
  auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
  buttonRow->Add(m_ok, 0, wxLEFT | wxTOP | wxBOTTOM, kWide);
  buttonRow->Add(m_cancel, 0, wxALL, kWide);

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  // For APW, the copy choice comes first and is selected, with the folder controls left enabled.
  // For other packages, installing from the media comes first and the folder controls start
  // disabled.
  if (apw) {
    sizer->Add(m_copyRadio, 0, wxLEFT | wxTOP, kWide);
    sizer->Add(m_copyTitle, 0, wxLEFT, kIndent);
    sizer->Add(folderRow, 0);
    sizer->Add(m_installRadio, 0, wxLEFT | wxTOP, kWide);
    sizer->Add(m_installTitle, 0, wxLEFT, kIndent);
    m_copyRadio->SetValue(true);
    m_mode = kCopyFirst;
  } else {
    sizer->Add(m_installRadio, 0, wxLEFT | wxTOP, kWide);
    sizer->Add(m_installTitle, 0, wxLEFT, kIndent);
    sizer->Add(m_copyRadio, 0, wxLEFT, kWide);
    sizer->Add(m_copyTitle, 0, wxLEFT, kIndent);
    sizer->Add(folderRow, 0);
    m_installRadio->SetValue(true);
    EnableFolderControls(false);
    m_mode = kInstallFromMedia;
  }
  sizer->Add(buttonRow, 0, wxALIGN_RIGHT);
  FinishLayout(this, sizer);

  // Enter is OK.
  m_ok->SetFocus();
  m_ok->SetDefault();
  Refresh();
  Update();

  Bind(wxEVT_BUTTON, &DirDialog::OnOK, this, kAcceptOrOk);
  Bind(wxEVT_BUTTON, &DirDialog::OnCancel, this, kDeclineOrCancel);
  // Bound with no ID, so every button press on the screen reaches this handler, which checks the
  // sender.
  Bind(wxEVT_BUTTON, &DirDialog::OnBrowse, this);
  Bind(wxEVT_RADIOBUTTON, &DirDialog::OnInstallRadio, this, kInstallRadio);
  Bind(wxEVT_RADIOBUTTON, &DirDialog::OnExtractRadio, this, kCopyRadio);
  Bind(wxEVT_CLOSE_WINDOW, &DirDialog::OnClose, this);
  CloseOnEscape(this);
}

void DirDialog::EnableFolderControls(bool enable) {
  m_folder->Enable(enable);
  m_browse->Enable(enable);
}

void DirDialog::OnInstallRadio(wxCommandEvent&) {
  EnableFolderControls(false);
  m_mode = kInstallFromMedia;
}

void DirDialog::OnExtractRadio(wxCommandEvent&) {
  EnableFolderControls(true);
  m_mode = kCopyFirst;
}

// Cancel and closing the window both end the program through EndProgram.
void DirDialog::OnCancel(wxCommandEvent&) { EndProgram(this); }

void DirDialog::OnClose(wxCloseEvent&) { EndProgram(this); }

void DirDialog::OnBrowse(wxCommandEvent& event) {
  // OK and cancel have their own handlers; they reach here only when skipped.
  if (event.GetEventObject() != m_browse) {
    event.Skip();
    return;
  }
  const AppSettings& settings = Settings();
  const std::string start = ChooserStartFolder(settings.Nav_DefaultDir);
  wxDirDialog chooser(GetParent(), LanguageToWx(settings.DirBrowse), wxString::FromUTF8(start), 0,
                      wxDefaultPosition, wxDefaultSize, "wxDirCtrl");
  // The folder starts at the default. A cancelled chooser leaves it there, so the box is set back
  // to the default.
  CStdStr folder = settings.Nav_DefaultDir;
  if (chooser.ShowModal() == wxID_OK) {
    if (!ChosenFolderToWindows(chooser.GetPath(), folder)) {
      GetDebugLog().Line() << "Quenlo::Chosen folder is on no drive: " << WxToAnsi(chooser.GetPath())
                           << std::endl;
      wxMessageBox(DestinationProblemText(DestinationProblem::kNoDrive), GetTitle(),
                   wxOK | wxICON_WARNING, this);
      return;
    }
  }
  // An empty mapped path also falls back to the default folder.
  if (folder.empty()) folder = settings.Nav_DefaultDir;
  m_folder->SetValue(AnsiToWx(folder));
}

void DirDialog::OnOK(wxCommandEvent&) {
  if (m_mode == kCopyFirst) {
    CopyThenInstall();
  } else {
    InstallFromMedia();
  }
}

void DirDialog::InstallFromMedia() {
  const AppSettings& settings = Settings();
  InstallerStart start;
  // An admin package only starts its installer. Any other package runs the DPInst path and blocks
  // until it ends.
  if (m_packageType == kPackageAdmin) {
    start = StartInstaller(settings.InstallPath, settings.SetupDir, InstallerSource::kMedia);
  } else {
    Hide();
    // The wait blocks the GUI thread: the screen must be gone from the display first.
    LetScreenChangesReachTheDisplay();
    start = RunInstallerAndWait(settings.DPInstPath, settings.SetupDir, InstallerSource::kMedia);
    // The driver package was installed only when its installer ran.
    if (!start.Failed()) {
      wxMessageBox(LanguageToWx(settings.DriverInstText), LanguageToWx(settings.DriverInstTitle), wxOK,
                   nullptr);
    }
  }
  // A failure on either path is reported and sets the exit code, but the program still ends below.
  if (start.Failed()) {
    wxMessageBox(AnsiToWx(InstallerNotStartedText(start)), GetTitle(), wxOK | wxICON_ERROR, nullptr);
    SetProgramExitCode(kExitInstallerNotStarted);
  }
  EndProgram(this);
}

void DirDialog::CopyThenInstall() {
  const AppSettings& settings = Settings();
  // The box text is converted to the code-page form that CheckDestination and the copy work with.
  const CStdStr folderText = WxToAnsi(m_folder->GetValue());
  const DestinationProblem problem = CheckDestination(settings.SourceDir, folderText);
  if (problem != DestinationProblem::kNone) {
    GetDebugLog().Line() << "Quenlo::Destination refused: " << folderText << std::endl;
    wxMessageBox(DestinationProblemText(problem), GetTitle(), wxOK | wxICON_WARNING, this);
    return;
  }
  // One backslash after the folder, also when the text already ends with one.
  CStdStr destination = folderText;
  // By character: 表 (0x95 0x5C) ends with the byte of a backslash but is no separator.
  destination.resize(platform::text::LengthWithoutTrailingAnsiChar(destination, '\\'));
  // For example, "D:\Copy" becomes "D:\Copy\", and "D:\Copy\" loses its trailing backslash and
  // gets it back, so it also ends as "D:\Copy\".
  destination += "\\";
  // kCopyClosed is the default, so an end code that is never set keeps this screen open.
  int endCode = kCopyClosed;
  {
    // The block scope destroys the progress screen before EndProgram runs. Its destructor cancels
    // and stops any copy thread still running.
    CopyProgressDialog progress(this, m_copyProgressTitle, m_textColour, m_backgroundColour,
                                destination);
    endCode = progress.ShowModal();
  }
  // Any other end code, such as a closed or incomplete copy, leaves this screen open so that
  // another folder can be chosen.
  if (endCode == kCopyFinished) EndProgram(this);
}
