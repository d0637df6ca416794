// The copy-progress screen: counts the source tree, starts the copy thread and shows a gauge and
// the file being copied; asks about existing targets for the thread. It ends its modal run with
// 3001 when the copy is done and the installer started (or the source could not be listed), and
// with 3002 when the user closed it or the copy was incomplete.
#pragma once

#include "copyhandoff.h"
#include "stdstr.h"
#include "typeaheadguard.h"

#include <wx/colour.h>
#include <wx/dialog.h>
#include <wx/timer.h>

#include <chrono>
#include <memory>

class QuenloThread;
class wxGauge;
class wxHtmlWindow;

class CopyProgressDialog : public wxDialog {
  wxDECLARE_CLASS(CopyProgressDialog);

 public:
  // `showEvery`: how often the screen shows the file being copied (see CopyHandOff); zero shows
  // every file.
  CopyProgressDialog(wxWindow* parent, const wxString& title, const wxColour& text,
                     const wxColour& background, const CStdStr& destinationFolder,
                     std::chrono::milliseconds showEvery = kOneFrame);
  ~CopyProgressDialog() override;

  // Answers at once when the run ended before the modal run could start.
  int ShowModal() override;

  bool GetOverwriteAnswer() const { return m_overwriteAnswer; }
  int GetCopiedCount() const { return m_copiedCount; }
  int GetFileCount() const { return m_fileCount; }

 private:
  void StartCopyThread();
  void OnFileExists(wxCommandEvent& event);
  void OnCopyProgress(wxCommandEvent& event);
  void OnProgressPending(wxCommandEvent& event);
  void OnCatchUp(wxTimerEvent& event);
  // Shows the latest file the thread handled, which it did not wait to show.
  void ShowPendingProgress();
  // Shows the count and the text, repainted at once.
  void ShowProgress(int copiedCount, const CStdStr& text);
  void OnCopyDone(wxThreadEvent& event);
  void OnClose(wxCloseEvent& event);
  // For a run that has reported its end.
  void JoinThread();
  // For a cancelled run: waits for its end, but not without bound.
  void StopThread();
  void Finish(int code);

  wxGauge* m_gauge;
  wxHtmlWindow* m_page;
  bool m_overwriteAnswer = false;  // a cancelled first question keeps the existing file
  bool m_askAgain = true;
  wxColour m_textColour;
  wxColour m_backgroundColour;
  int m_copiedCount = 0;
  int m_fileCount = 0;
  std::shared_ptr<CopyHandOff> m_handOff;
  std::unique_ptr<QuenloThread> m_thread;
  CStdStr m_destinationFolder;
  int m_endCode = 0;
  // When the screen last showed progress, and the timer that shows what is pending a frame after.
  std::chrono::steady_clock::time_point m_lastShown;
  wxTimer m_catchUp{this};
  TypeAheadGuard m_typeAhead{this};
};
