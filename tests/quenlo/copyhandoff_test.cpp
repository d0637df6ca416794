// The hand-off between the copy thread and the copy-progress screen repaints the screen at most
// once a frame: what the screen showed by itself, when the thread did not wait for it, counts as
// a repaint, and is not shown again.
#include "copyhandoff.h"

#include <gtest/gtest.h>
#include <wx/event.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace copyhandoff_test {
namespace {

// A screen that answers every repaint the thread waits for at once, and counts the events.
class CountingScreen : public wxEvtHandler {
 public:
  void QueueEvent(wxEvent* event) override {
    const wxEventType type = event->GetEventType();
    delete event;
    std::lock_guard<std::mutex> hold(m_lock);
    if (type == CopyProgressEventType) {
      ++repaintsWaitedFor;
      m_answer = true;
      m_changed.notify_all();
    } else if (type == CopyProgressPendingEventType) {
      ++pendingNotices;
    }
  }
  // Answers the repaints asked for until `done`.
  void Answer(CopyHandOff& handOff, const bool& done) {
    std::unique_lock<std::mutex> hold(m_lock);
    while (!done) {
      m_changed.wait(hold, [&] { return m_answer || done; });
      if (m_answer) {
        m_answer = false;
        hold.unlock();
        handOff.ProgressShown();
        hold.lock();
      }
    }
  }
  void Stop(bool& done) {
    std::lock_guard<std::mutex> hold(m_lock);
    done = true;
    m_changed.notify_all();
  }

  int repaintsWaitedFor = 0;
  int pendingNotices = 0;

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_answer = false;
};

}  // namespace

TEST(CopyHandOff, ALatestProgressTheScreenShowedByItselfIsARepaint) {
  const struct {
    const char* what;
    bool screenShowsTheLatest;  // the screen took the latest progress by itself before the end
    int repaintsWaitedFor;      // the first file's, and the end's when it had something new
  } cases[] = {
      {"shown by the screen: not shown again at the end", true, 1},
      {"not shown yet: shown at the end", false, 2},
  };
  for (const auto& c : cases) {
    CountingScreen screen;
    // No file after the first is within reach of a repaint the thread waits for.
    CopyHandOff handOff(&screen, std::chrono::hours(1));
    bool done = false;
    std::thread answering([&] { screen.Answer(handOff, done); });
    EXPECT_TRUE(handOff.ReportProgress(1, "first"));
    EXPECT_TRUE(handOff.ReportProgress(2, "second"));
    EXPECT_TRUE(handOff.ReportProgress(3, "third"));
    EXPECT_EQ(screen.pendingNotices, 1) << c.what;
    if (c.screenShowsTheLatest) {
      int count = 0;
      CStdStr text;
      handOff.LatestProgress(count, text);
      EXPECT_EQ(count, 3) << c.what;
      EXPECT_EQ(text, "third") << c.what;
    }
    EXPECT_TRUE(handOff.ShowLastProgress());
    screen.Stop(done);
    answering.join();
    EXPECT_EQ(screen.repaintsWaitedFor, c.repaintsWaitedFor) << c.what;
    EXPECT_EQ(handOff.CopiedCount(), 3) << c.what;
  }
}

// A file handled after the screen took the latest is pending again, and shown at the end.
TEST(CopyHandOff, AFileHandledAfterTheScreenTookTheLatestIsShownAtTheEnd) {
  CountingScreen screen;
  CopyHandOff handOff(&screen, std::chrono::hours(1));
  bool done = false;
  std::thread answering([&] { screen.Answer(handOff, done); });
  EXPECT_TRUE(handOff.ReportProgress(1, "first"));
  EXPECT_TRUE(handOff.ReportProgress(2, "second"));
  int count = 0;
  CStdStr text;
  handOff.LatestProgress(count, text);
  EXPECT_TRUE(handOff.ReportProgress(3, "third"));
  EXPECT_EQ(screen.pendingNotices, 2);
  EXPECT_TRUE(handOff.ShowLastProgress());
  screen.Stop(done);
  answering.join();
  EXPECT_EQ(screen.repaintsWaitedFor, 2);
  EXPECT_EQ(handOff.ProgressText(), "third");
}

}  // namespace copyhandoff_test
