#include "copyprogressdialog.h"

#include "ansitext.h"
#include "appsettings.h"
#include "debuglog.h"
#include "overwritedialog.h"
#include "programexit.h"
#include "quenfilecopier.h"
#include "quenlothread.h"
#include "screenids.h"
#include "screenpage.h"

#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include <algorithm>
#include <chrono>
#include <ostream>

namespace {
constexpr int kBorder = 10;
constexpr int kInitialRange = 5000;
// A cancelled copy thread ends within one chunk of a file; one that takes longer is stuck in the
// system and is not waited for.
constexpr std::chrono::milliseconds kStopWait(5000);
}  // namespace

wxIMPLEMENT_CLASS(CopyProgressDialog, wxDialog);

CopyProgressDialog::CopyProgressDialog(wxWindow* parent, const wxString& title,
                                       const wxColour& text, const wxColour& background,
                                       const CStdStr& destinationFolder,
                                       std::chrono::milliseconds showEvery)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, kScreenStyle, "dialog"),
      m_textColour(text),
      m_backgroundColour(background),
      m_handOff(std::make_shared<CopyHandOff>(this, showEvery)),
      m_destinationFolder(destinationFolder) {
  const AppSettings& settings = Settings();
  m_gauge = new wxGauge(this, wxID_ANY, kInitialRange, wxDefaultPosition, wxSize(300, 20),
                        wxGA_HORIZONTAL | wxGA_SMOOTH, wxDefaultValidator, "gauge");
  m_gauge->Hide();
  m_page = CreatePageWindow(this, wxSize(300, 50), "", m_textColour, m_backgroundColour);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_gauge, 0, wxEXPAND | wxALL, kBorder);
  sizer->Add(m_page, 0, wxEXPAND | wxALL, kBorder);
  FinishLayout(this, sizer);

  int folderCount = 0;
  GetDirFiles(settings.SourceDir, m_fileCount, folderCount);
  // A gauge needs a range above 0; an empty tree shows an empty bar.
  m_gauge->SetRange(std::max(m_fileCount, 1));
  m_gauge->Show();
  // The screen was fitted and centred without the gauge; with it, it is taller.
  FitAndCentre(this);

  Bind(FileExistEventType, &CopyProgressDialog::OnFileExists, this);
  Bind(CopyProgressEventType, &CopyProgressDialog::OnCopyProgress, this);
  Bind(CopyProgressPendingEventType, &CopyProgressDialog::OnProgressPending, this);
  Bind(wxEVT_TIMER, &CopyProgressDialog::OnCatchUp, this, m_catchUp.GetId());
  Bind(CopyDoneEventType, &CopyProgressDialog::OnCopyDone, this);
  Bind(wxEVT_CLOSE_WINDOW, &CopyProgressDialog::OnClose, this);
  CloseOnEscape(this);

  GetDebugLog().Line() << "Quenlo::Specified Install Directory: " << m_destinationFolder << std::endl;
  StartCopyThread();
  GetDebugLog().WriteEndBanner("Quenlo: Finished File Copying.");
}

CopyProgressDialog::~CopyProgressDialog() {
  m_catchUp.Stop();
  // Never leave a thread behind that reports to a screen that is gone.
  if (m_thread) {
    m_handOff->Cancel();
    StopThread();
  }
  m_handOff->Detach();
}

void CopyProgressDialog::StartCopyThread() {
  auto thread = std::make_unique<QuenloThread>();
  thread->SetParameters(m_handOff, Settings().SourceDir, m_destinationFolder);
  if (!thread->Run()) {
    GetDebugLog().Line() << "Quenlo::Failed: the copy thread could not be started." << std::endl;
    wxMessageBox("The files could not be copied: the copy could not be started.", GetTitle(),
                 wxOK | wxICON_ERROR, GetParent());
    m_endCode = kCopyClosed;
    return;
  }
  m_thread = std::move(thread);
}

int CopyProgressDialog::ShowModal() {
  if (m_endCode != 0) return m_endCode;
  return wxDialog::ShowModal();
}

void CopyProgressDialog::Finish(int code) {
  if (IsModal()) {
    EndModal(code);
  } else if (m_endCode == 0) {
    m_endCode = code;
  }
}

void CopyProgressDialog::JoinThread() {
  if (!m_thread) return;
  m_thread->Wait();
  m_thread.reset();
}

void CopyProgressDialog::StopThread() {
  if (!m_thread) return;
  if (m_handOff->WaitUntilDone(kStopWait)) {
    m_thread->Wait();
  } else {
    m_thread->Forget();
  }
  m_thread.reset();
}

void CopyProgressDialog::OnFileExists(wxCommandEvent&) {
  if (m_handOff->Cancelled()) return;
  if (m_askAgain) {
    const AppSettings& settings = Settings();
    OverWriteDialog question(this, LanguageToWx(settings.OverwriteFileTitle),
                             m_handOff->ExistingFileName());
    switch (question.ShowModal()) {
      case kAnswerYes: m_overwriteAnswer = true; break;
      case kAnswerNo: m_overwriteAnswer = false; break;
      case kAnswerYesToAll: m_overwriteAnswer = true; m_askAgain = false; break;
      case kAnswerNoToAll: m_overwriteAnswer = false; m_askAgain = false; break;
      default: break;  // cancel or closed: the previous answer stands
    }
  }
  Refresh();
  Update();
  m_handOff->Answer(m_overwriteAnswer);
}

void CopyProgressDialog::ShowProgress(int copiedCount, const CStdStr& text) {
  m_copiedCount = copiedCount;
  m_gauge->SetValue(std::min(m_copiedCount, m_gauge->GetRange()));
  ShowPage(m_page, text, m_textColour, m_backgroundColour);
  Refresh();
  Update();
  // The desktop toolkit moves the bar's end only in its next layout, which comes after the paint
  // that was just forced, and that layout paints nothing itself: without another paint request
  // the bar would stay one step short, also after the last file while the installer runs.
  m_gauge->Refresh();
  m_lastShown = std::chrono::steady_clock::now();
}

void CopyProgressDialog::OnCopyProgress(wxCommandEvent&) {
  if (m_handOff->Cancelled()) return;
  ShowProgress(m_handOff->CopiedCount(), m_handOff->ProgressText());
  m_handOff->ProgressShown();
}

void CopyProgressDialog::OnProgressPending(wxCommandEvent&) {
  if (m_handOff->Cancelled() || m_catchUp.IsRunning()) return;
  // At most one repaint a frame: a burst of small files shows as fast as the eye follows.
  const auto due = m_lastShown + kOneFrame;
  const auto now = std::chrono::steady_clock::now();
  if (now >= due) {
    ShowPendingProgress();
    return;
  }
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now);
  m_catchUp.StartOnce(static_cast<int>(std::max<long long>(wait.count(), 1)));
}

void CopyProgressDialog::OnCatchUp(wxTimerEvent&) { ShowPendingProgress(); }

void CopyProgressDialog::ShowPendingProgress() {
  if (m_handOff->Cancelled()) return;
  int copiedCount = 0;
  CStdStr text;
  m_handOff->LatestProgress(copiedCount, text);
  ShowProgress(copiedCount, text);
}

void CopyProgressDialog::OnCopyDone(wxThreadEvent& event) {
  JoinThread();
  if (m_endCode != 0) return;
  switch (static_cast<CopyRunEnd>(event.GetExtraLong())) {
    case kRunInstallerStarted:
    case kRunSourceInvalid:
      Finish(kCopyFinished);
      break;
    case kRunFilesFailed: {
      wxString text;
      text.Printf("%d file(s) could not be copied. The installer was not started.",
                  event.GetInt());
      wxMessageBox(text, GetTitle(), wxOK | wxICON_ERROR, this);
      Finish(kCopyClosed);
      break;
    }
    case kRunCancelled:
      Finish(kCopyClosed);
      break;
    case kRunInstallerFailed:
      // The copy is whole; the user learns why nothing started, and the program ends with it.
      wxMessageBox(AnsiToWx(m_handOff->EndText()), GetTitle(), wxOK | wxICON_ERROR, this);
      SetProgramExitCode(kExitInstallerNotStarted);
      Finish(kCopyFinished);
      break;
  }
}

void CopyProgressDialog::OnClose(wxCloseEvent& event) {
  if (m_thread) {
    // Once the installer runs the copy is over; the screen stays until the installer ends.
    if (!m_handOff->Cancel()) {
      event.Veto();
      return;
    }
    StopThread();
  }
  Finish(kCopyClosed);
}
