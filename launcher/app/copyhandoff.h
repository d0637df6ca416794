// The exchange between the copy thread and the copy-progress screen, for one copy run. The thread
// never touches a window: it stores what the screen should show or ask, posts an event to the
// screen and waits until the screen has answered or the run was cancelled. Nothing here is named
// or visible outside the process, so two launchers never answer each other. The screen and the
// thread share it: a thread that the screen stopped waiting for still finds it, and posts nothing
// once the screen has let go of it.
#pragma once

#include "stdstr.h"

#include <wx/event.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/com/hresult.h"

// Copy thread to screen: a target file exists, ask the user.
inline const wxEventTypeTag<wxCommandEvent> FileExistEventType(8011);
// Copy thread to screen: one more file was handled.
inline const wxEventTypeTag<wxCommandEvent> CopyProgressEventType(8012);
// Copy thread to screen: a file was handled that the screen does not wait to show; the screen
// shows the latest by itself within a frame, as the next file may take long (a large one, a slow
// folder). Posted once until the screen has shown it; the thread does not wait.
inline const wxEventTypeTag<wxCommandEvent> CopyProgressPendingEventType(wxNewEventType());
// Copy thread to screen: the run is over (the thread is about to return); the int is the number
// of files that failed, the extra long a CopyRunEnd.
inline const wxEventTypeTag<wxThreadEvent> CopyDoneEventType(wxNewEventType());

enum CopyRunEnd : long {
  kRunInstallerStarted,  // every file handled, installer started
  kRunSourceInvalid,     // the source tree could not be listed; nothing started
  kRunFilesFailed,       // some files could not be copied; nothing started
  kRunCancelled,         // the user closed the screen
  kRunInstallerFailed,   // every file handled, but the installer could not be started
};

// The progress the eye can follow: at most one repaint a frame.
inline constexpr std::chrono::milliseconds kOneFrame(16);

class CopyHandOff {
 public:
  // A file handled within `showEvery` of the end of the last repaint does not wait for the
  // screen; zero shows every file.
  explicit CopyHandOff(wxEvtHandler* screen, std::chrono::milliseconds showEvery = kOneFrame)
      : m_screen(screen), m_showEvery(showEvery) {}

  // Copy thread. Each answers false when the run was cancelled (the wait then ends at once).
  bool AskOverwrite(const CStdStr& fileName, bool& overwrite);
  // Shows the file and waits for the screen when a repaint is due; otherwise keeps the count and
  // text, and tells the screen that they wait to be shown.
  bool ReportProgress(int copiedCount, const CStdStr& text);
  // Shows the last count and text reported, when the screen has not shown them yet; at the end of
  // the walk, so that the screen ends current.
  bool ShowLastProgress();
  // False when the run was cancelled; otherwise the run can no longer be cancelled: the screen
  // stays until the installer, when waited for, has ended.
  bool BeginInstall();
  // The thread's last word: nothing of the run is touched after it. `text` tells the user why a
  // run ended as it did (a failed start of the installer), when there is more to tell.
  void ReportDone(CopyRunEnd end, int failedCount, const CStdStr& text = CStdStr());

  // Screen.
  CStdStr ExistingFileName();
  int CopiedCount();
  CStdStr ProgressText();
  // What the thread's last word had to tell (see ReportDone).
  CStdStr EndText();
  void Answer(bool overwrite);
  void ProgressShown();
  // The latest count and text the thread reported, for a screen that shows them by itself now
  // (a repaint, to the thread); a file handled after this call is pending again.
  void LatestProgress(int& copiedCount, CStdStr& text);
  // Sets the cancel flag and wakes the thread; false (nothing changed) once the installer runs.
  bool Cancel();
  // Waits at most `limit` for the thread's last word; true when it came.
  bool WaitUntilDone(std::chrono::milliseconds limit);
  // The screen goes: the run is cancelled (unless the installer runs) and no event is posted to
  // the screen from now on.
  void Detach();

  bool Cancelled();
  // The engine copy's cancel token: read between chunks of a file.
  BOOL* CancelToken() { return &m_cancelToken; }

 private:
  bool PostAndWait(wxEventType type);
  bool ShowProgress();

  wxEvtHandler* m_screen;
  const std::chrono::milliseconds m_showEvery;
  // Whether and when the screen had last shown a file (when the thread waited for it, or when it
  // showed the latest by itself), and whether a file was reported since that it has not shown.
  bool m_anyShown = false;
  std::chrono::steady_clock::time_point m_lastShown;
  bool m_progressUnshown = false;
  // A CopyProgressPendingEventType is on its way and the screen has not shown the latest yet.
  bool m_pendingPosted = false;
  std::mutex m_lock;
  std::condition_variable m_replied;
  std::condition_variable m_finished;
  bool m_done = false;
  bool m_waiting = false;
  bool m_cancelled = false;
  bool m_installing = false;
  BOOL m_cancelToken = FALSE;
  CStdStr m_existingFileName;
  CStdStr m_progressText;
  CStdStr m_endText;
  int m_copiedCount = 0;
  bool m_overwrite = false;
};
