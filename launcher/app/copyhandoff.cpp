/*
 * All state sits behind m_lock; the copy thread calls the reporting methods, and the screen's
 * handlers call the answering ones. PostAndWait posts an event and blocks on m_replied until
 * Answer or ProgressShown clears m_waiting, or Cancel or Detach set m_cancelled. ReportDone wakes
 * WaitUntilDone through m_finished and posts CopyDoneEventType. Once BeginInstall has set
 * m_installing, Cancel refuses and Detach only drops the screen.
 */
#include "copyhandoff.h"

bool CopyHandOff::PostAndWait(wxEventType type) {
  std::unique_lock<std::mutex> hold(m_lock);
  // Nothing is posted once cancelled or detached, so the thread never blocks on a screen that
  // cannot answer.
  if (m_cancelled || m_screen == nullptr) return false;
  m_waiting = true;
  wxQueueEvent(m_screen, new wxCommandEvent(type, 0));
  // The lock is released while waiting so the screen can answer; the predicate absorbs spurious
  // wakeups.
  m_replied.wait(hold, [this] { return !m_waiting || m_cancelled; });
  // Cleared here too, because a wait ended by cancelling leaves m_waiting true.
  m_waiting = false;
  return !m_cancelled;
}

bool CopyHandOff::AskOverwrite(const CStdStr& fileName, bool& overwrite) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_existingFileName = fileName;
  }
  // The name was stored before the event went out, so the screen's handler finds it through
  // ExistingFileName.
  if (!PostAndWait(FileExistEventType)) return false;
  std::lock_guard<std::mutex> hold(m_lock);
  overwrite = m_overwrite;
  return true;
}

bool CopyHandOff::ReportProgress(int copiedCount, const CStdStr& text) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // A count is kept only when it is greater than 0.
    if (copiedCount > 0) m_copiedCount = copiedCount;
    m_progressText = text;
    // Example with 16 ms: a file reported 5 ms after the last repaint only marks progress unshown
    // and posts at most one pending event. A file reported 20 ms after it waits for a full
    // repaint.
    if (m_anyShown && std::chrono::steady_clock::now() - m_lastShown < m_showEvery) {
      m_progressUnshown = true;
      if (!m_pendingPosted && !m_cancelled && m_screen != nullptr) {
        m_pendingPosted = true;
        wxQueueEvent(m_screen, new wxCommandEvent(CopyProgressPendingEventType, 0));
      }
      // Answers at once: the thread does not wait for the pending repaint.
      return !m_cancelled;
    }
  }
  return ShowProgress();
}

bool CopyHandOff::ShowLastProgress() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_progressUnshown) return !m_cancelled;
  }
  return ShowProgress();
}

bool CopyHandOff::ShowProgress() {
  // The time is taken after the wait, so the interval counts from the end of the repaint. Even a
  // wait ended by cancelling marks the progress as shown.
  const bool shown = PostAndWait(CopyProgressEventType);
  std::lock_guard<std::mutex> hold(m_lock);
  m_progressUnshown = false;
  m_anyShown = true;
  m_lastShown = std::chrono::steady_clock::now();
  return shown;
}

void CopyHandOff::LatestProgress(int& copiedCount, CStdStr& text) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_pendingPosted = false;
  // The screen shows these now, by itself: a repaint as much as one the thread waited for, so that
  // the thread neither waits for another within a frame of it nor has it shown again at the end.
  m_progressUnshown = false;
  m_anyShown = true;
  m_lastShown = std::chrono::steady_clock::now();
  copiedCount = m_copiedCount;
  text = m_progressText;
}

bool CopyHandOff::BeginInstall() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_cancelled) return false;
  m_installing = true;
  return true;
}

void CopyHandOff::ReportDone(CopyRunEnd end, int failedCount, const CStdStr& text) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_endText = text;
  m_done = true;
  // Notified before the screen check, so WaitUntilDone learns of the end even after Detach.
  m_finished.notify_all();
  if (m_screen == nullptr) return;
  auto* event = new wxThreadEvent(CopyDoneEventType);
  event->SetInt(failedCount);
  event->SetExtraLong(end);
  wxQueueEvent(m_screen, event);
}

CStdStr CopyHandOff::ExistingFileName() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_existingFileName;
}

int CopyHandOff::CopiedCount() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_copiedCount;
}

CStdStr CopyHandOff::ProgressText() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_progressText;
}

CStdStr CopyHandOff::EndText() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_endText;
}

void CopyHandOff::Answer(bool overwrite) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_overwrite = overwrite;
  m_waiting = false;
  m_replied.notify_all();
}

void CopyHandOff::ProgressShown() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_waiting = false;
  m_replied.notify_all();
}

bool CopyHandOff::Cancel() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_installing) return false;
  m_cancelled = true;
  // Written with an atomic store, since the pointer that CancelToken hands out is not guarded by
  // m_lock.
  __atomic_store_n(&m_cancelToken, TRUE, __ATOMIC_RELAXED);
  m_replied.notify_all();
  return true;
}

bool CopyHandOff::WaitUntilDone(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> hold(m_lock);
  return m_finished.wait_for(hold, limit, [this] { return m_done; });
}

void CopyHandOff::Detach() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_screen = nullptr;
  // Once the installer runs the run is left to finish; only the screen pointer goes, so ReportDone
  // posts nothing.
  if (!m_installing) {
    m_cancelled = true;
    __atomic_store_n(&m_cancelToken, TRUE, __ATOMIC_RELAXED);
  }
  // Wakes any thread in PostAndWait so it re-checks its predicate.
  m_replied.notify_all();
}

bool CopyHandOff::Cancelled() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_cancelled;
}
