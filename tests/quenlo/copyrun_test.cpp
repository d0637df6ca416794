// The copy run in process, many times over: a copy closed at a different moment each time, then a
// second copy into what the first left, answering yes to all. Every file must arrive whole. Built
// with the address or the thread sanitizer, this is where a fault between the copy thread and the
// screen shows (scripts/tsan-stress.sh runs it under the thread sanitizer).
#include "copyscreentest.h"
#include "heldopen.h"

#include "copyprogressdialog.h"
#include "copyhandoff.h"
#include "dirdialog.h"
#include "htmlbutton.h"
#include "licensedialog.h"
#include "overwritedialog.h"
#include "quenlothread.h"
#include "screenids.h"

#include <wx/app.h>
#include <wx/eventfilter.h>
#include <wx/frame.h>
#include <wx/gauge.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Plays the user: answers every overwrite question with `answer`, and closes the copy-progress
// screen right after its progress event number `closeAfter` (0 is the first; never when
// negative).
class ScriptedUser : public wxEventFilter {
 public:
  ScriptedUser(int answer, int closeAfter) : m_answer(answer), m_closeAfter(closeAfter) {
    wxEvtHandler::AddFilter(this);
  }
  ~ScriptedUser() override { wxEvtHandler::RemoveFilter(this); }

  int FilterEvent(wxEvent& event) override {
    const wxEventType type = event.GetEventType();
    if (type == CopyProgressEventType) {
      CopyProgressDialog* screen = FindScreen();
      if (screen && m_shown++ == m_closeAfter) {
        // After the screen has shown the file, as a user's close would come.
        screen->CallAfter([screen] { screen->Close(); });
      }
    } else if (type == wxEVT_SHOW) {
      auto* question = dynamic_cast<OverWriteDialog*>(event.GetEventObject());
      if (question && static_cast<wxShowEvent&>(event).IsShown()) {
        ++m_questions;
        AnswerWhenModal(question);
      }
    }
    return Event_Skip;
  }

  int Questions() const { return m_questions; }

 private:
  static CopyProgressDialog* FindScreen() {
    for (wxWindow* top : wxTopLevelWindows) {
      if (auto* screen = dynamic_cast<CopyProgressDialog*>(top)) return screen;
    }
    return nullptr;
  }

  void AnswerWhenModal(OverWriteDialog* question) {
    const int answer = m_answer;
    question->CallAfter([this, question, answer] {
      if (!question->IsModal()) {
        AnswerWhenModal(question);
        return;
      }
      wxCommandEvent click(wxEVT_BUTTON, answer);
      click.SetEventObject(question->FindWindow(answer));
      question->ProcessWindowEvent(click);
    });
  }

  int m_answer;
  int m_closeAfter;
  int m_shown = 0;
  int m_questions = 0;
};

// The copy run's screens over a source tree of small files and a large one, with the overwrite
// question and the destination screen's texts.
class CopyRunTest : public CopyScreenTest {
 protected:
  void SetUp() override {
    CopyScreenTest::SetUp();
    if (IsSkipped()) return;
    AppSettings& s = Settings();
    s.OverwriteFileTitle = "Replace?";
    s.OverwriteFile = "This file exists. Replace it?";
    s.Yes = "Yes";
    s.YesToAll = "Yes to all";
    s.No = "No";
    s.NoToAll = "No to all";
    s.Cancel = "Cancel";
    // The destination screen copies first into the copy's folder.
    s.PackageType = "APW";
    s.Nav_DefaultDir = "C:\\Copies";
    s.Nav_Button2 = "OK";
    s.Nav_Button3 = "Cancel";
    // Small files in two levels and one file large enough to be cut in the middle of its copy.
    for (const char* name : {"a.txt", "b.inf", "sub/c.dll", "sub/d.cat", "sub/deeper/e.txt"}) {
      ScopedDrives::WriteFile(Source() / name, std::string(3000, name[0]));
    }
    ScopedDrives::WriteFile(Source() / "sub" / "big.bin", std::string(1 << 20, 'b'));
  }

  fs::path Copy() const { return m_drives->C() / "Copies" / "Files"; }

  // Every file is shown, so that a close after a given file comes at the same point of the walk
  // every time.
  int RunCopy() {
    CopyProgressDialog screen(m_owner, "Copying", *wxBLACK, *wxWHITE, "C:\\Copies\\",
                              std::chrono::milliseconds(0));
    return screen.ShowModal();
  }

  // Every file of the copy is whole; answers how many there are.
  int WholeFiles() {
    int count = 0;
    if (!fs::exists(Copy())) return 0;
    for (const auto& entry : fs::recursive_directory_iterator(Copy())) {
      if (!entry.is_regular_file()) continue;
      const fs::path source = Source() / fs::relative(entry.path(), Copy());
      EXPECT_TRUE(fs::exists(source)) << "a stray file: " << entry.path();
      if (fs::exists(source)) {
        EXPECT_EQ(fs::file_size(entry.path()), fs::file_size(source)) << entry.path();
      }
      ++count;
    }
    return count;
  }
};

// The 200 iterations run in four shards of 50, each a test of its own, so that each stays within
// a test's time limit under a sanitizer and the shards can run side by side.
class CopyRunStressTest : public CopyRunTest, public ::testing::WithParamInterface<int> {};

TEST_P(CopyRunStressTest, CloseMidCopyThenASecondCopyCompletesEveryTime) {
  constexpr int kFiles = 6;
  // Per shard; a longer hunt sets more.
  int iterations = 50;
  if (const char* text = std::getenv("QUENLO_STRESS_ITERATIONS")) iterations = std::atoi(text);
  const int first = GetParam() * iterations;
  for (int i = first; i < first + iterations; ++i) {
    SCOPED_TRACE("iteration " + std::to_string(i));
    // Closed after 1 to 5 shown files, or never (the copy completes). A close after the last
    // file would come when the copy can no longer be cancelled.
    const int closeAfter = i % kFiles == kFiles - 1 ? -1 : i % kFiles;
    const bool fresh = WholeFiles() == 0;
    int firstEnd = 0;
    {
      ScriptedUser user(kAnswerYesToAll, closeAfter);
      firstEnd = RunCopy();
    }
    EXPECT_EQ(firstEnd, closeAfter < 0 ? kCopyFinished : kCopyClosed);
    const int left = WholeFiles();
    // The files shown, and at most the one the thread finished before the close came.
    if (fresh && closeAfter >= 0) {
      EXPECT_LE(left, closeAfter + 2);
    }

    ScriptedUser user(kAnswerYesToAll, -1);
    EXPECT_EQ(RunCopy(), kCopyFinished);
    EXPECT_EQ(user.Questions(), left > 0 ? 1 : 0) << "yes to all asks once";
    EXPECT_EQ(WholeFiles(), kFiles);
    if (::testing::Test::HasFailure()) break;
    // Every other time the next run starts from an empty destination.
    if (i % 2 == 1) fs::remove_all(m_drives->C() / "Copies");
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, CopyRunStressTest, ::testing::Range(0, 4));

// A copy thread that does not come back from the system (here: an open of a file that is held
// until the test lets it go) must not hold the close of the screen: the screen ends within its
// bound, and the thread, forgotten, ends by itself once the file is let go.
TEST_F(CopyRunTest, AStuckCopyThreadDoesNotHoldTheCloseForEver) {
  auto held = std::make_unique<HeldOpen>(Source() / "sub" / "big.bin");
  if (!held->Held()) GTEST_SKIP() << "no file can be held here (the notification service needs the administrator's right)";
  CopyProgressDialog screen(m_owner, "Copying", *wxBLACK, *wxWHITE, "C:\\Copies\\");
  // The user closes the screen once the thread waits in its open of the held file. The file is
  // let go only once the screen has ended: a close that waited for the thread would wait for
  // ever, so after a long bound the file is let go anyway, and that fails the test.
  std::atomic<bool> ended{false};
  std::atomic<bool> asked{false};
  std::atomic<bool> letGoFirst{false};
  std::thread user([&] {
    asked = WaitUntilAsked(*held, 20000);
    screen.CallAfter([&] { screen.Close(); });
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ended && std::chrono::steady_clock::now() < bound) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    letGoFirst = !ended;
    held->Release();
  });
  EXPECT_EQ(screen.ShowModal(), kCopyClosed);
  ended = true;
  user.join();
  ASSERT_TRUE(asked) << "the copy did not reach the held file";
  EXPECT_FALSE(letGoFirst) << "the close waited for the stuck copy thread";
  EXPECT_TRUE(QuenloThread::WaitForForgotten(std::chrono::seconds(20))) << "the forgotten thread did not end";
  WholeFiles();
  EXPECT_FALSE(fs::exists(Copy() / "sub" / "big.bin")) << "a cancelled copy went on";
}

// Ending the program closes the screens' owner, whose windows go only when the toolkit is idle
// again. Input queued behind the end (an Escape and an Enter that came together while the program
// was busy, or an Enter right after the copy) must start nothing: a copy started then would run
// its screen's modal loop inside a window that the end destroys under it.
TEST_F(CopyRunTest, NoScreenTakesInputOnceTheProgramEnds) {
  const struct {
    const char* name;
    int first;  // the button that ends the program
  } cases[] = {{"cancel, then OK", kDeclineOrCancel}, {"a finished copy, then OK", kAcceptOrOk}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!m_owner) m_owner = new wxFrame(nullptr, wxID_ANY, "owner");
    auto* screen = new DirDialog(m_owner, "Destination", "Copying");
    screen->Show();
    auto* ok = dynamic_cast<HtmlButton*>(screen->FindWindow(kAcceptOrOk));
    auto* first = dynamic_cast<HtmlButton*>(screen->FindWindow(c.first));
    ASSERT_TRUE(ok && first);
    std::unique_ptr<ScriptedUser> user;
    if (c.first == kAcceptOrOk) {
      // The copy runs to its end (yes to all when the tree is there from the case before), and
      // the screen ends the program.
      user = std::make_unique<ScriptedUser>(kAnswerYesToAll, -1);
      first->Click();
      user.reset();
      EXPECT_EQ(WholeFiles(), 6);
      fs::remove_all(m_drives->C() / "Copies");
    } else {
      first->Click();
    }
    ok->Click();
    EXPECT_TRUE(PumpUntil([] { return wxTopLevelWindows.empty(); }, 5000));
    EXPECT_FALSE(fs::exists(m_drives->C() / "Copies")) << "a copy started after the end";
    m_owner = nullptr;
  }
}

// Counts the file progress that the screen is asked to show.
class ProgressCounter : public wxEventFilter {
 public:
  ProgressCounter() { wxEvtHandler::AddFilter(this); }
  ~ProgressCounter() override { wxEvtHandler::RemoveFilter(this); }
  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == CopyProgressEventType) ++m_count;
    return Event_Skip;
  }
  int Count() const { return m_count; }

 private:
  int m_count = 0;
};

// A file handled before the next repaint is due does not wait for the screen; the last one is
// shown all the same, so the screen ends with the full count and the last file.
TEST_F(CopyRunTest, FilesWaitForTheScreenOnlyWhenARepaintIsDueAndTheLastIsShown) {
  constexpr int kFiles = 6;
  const struct {
    const char* name;
    std::chrono::milliseconds showEvery;
    int shown;
  } cases[] = {{"every file shown", std::chrono::milliseconds(0), kFiles},
               {"no repaint due after the first file", std::chrono::hours(1), 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(m_drives->C() / "Copies");
    ProgressCounter counter;
    CopyProgressDialog screen(m_owner, "Copying", *wxBLACK, *wxWHITE, "C:\\Copies\\", c.showEvery);
    EXPECT_EQ(screen.ShowModal(), kCopyFinished);
    EXPECT_EQ(counter.Count(), c.shown);
    EXPECT_EQ(screen.GetCopiedCount(), kFiles);
    auto* gauge = dynamic_cast<wxGauge*>(wxWindow::FindWindowByName("gauge", &screen));
    ASSERT_TRUE(gauge);
    EXPECT_EQ(gauge->GetValue(), kFiles);
    EXPECT_EQ(WholeFiles(), kFiles);
  }
}

// Two accepts queued for the licence screen before the first is handled open one destination
// screen: the second comes to a screen that is hidden already.
TEST_F(CopyRunTest, ASecondQueuedAcceptOpensNoSecondDestinationScreen) {
  auto* licence = new LicenseDialog(m_owner, "Licence");
  licence->Show();
  auto* accept = dynamic_cast<HtmlButton*>(licence->FindWindow(kAcceptOrOk));
  ASSERT_TRUE(accept);
  for (int i = 0; i < 2; ++i) {
    auto* click = new wxCommandEvent(wxEVT_BUTTON, kAcceptOrOk);
    click->SetEventObject(accept);
    accept->GetEventHandler()->QueueEvent(click);
  }
  const auto destinations = [] {
    return std::count_if(wxTopLevelWindows.begin(), wxTopLevelWindows.end(),
                         [](wxWindow* top) { return dynamic_cast<DirDialog*>(top) != nullptr; });
  };
  EXPECT_TRUE(PumpUntil([&] { return !wxTheApp->HasPendingEvents() && destinations() > 0; }));
  PumpEvents(50);
  EXPECT_FALSE(licence->IsShown());
  EXPECT_EQ(destinations(), 1);
}

}  // namespace
