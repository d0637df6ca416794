// A folder of the media that the copy cannot list (no read permission, or a name without a
// Windows form) leaves its files out of the copy: the run counts it as a file that could not be
// copied, so that the installer is not started from an incomplete copy. The copy thread runs
// whole here, against a stand-in for the screen that needs no windows.
#include "../launcher_engine/enginelog.h"
#include "../launcher_engine/scopeddrives.h"

#include "appsettings.h"
#include "copyhandoff.h"
#include "quenlothread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Stands in for the copy-progress screen: answers each request of the copy thread from a thread
// of its own (the copy thread holds the hand-off's lock while it posts), yes to every overwrite
// question, and keeps how the run ended.
class AnsweringScreen : public wxEvtHandler {
 public:
  ~AnsweringScreen() override {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_stop = true;
    }
    m_arrived.notify_all();
    m_answerer.join();
    m_handOff->Detach();
  }

  const std::shared_ptr<CopyHandOff>& HandOff() const { return m_handOff; }

  void QueueEvent(wxEvent* event) override {
    std::unique_ptr<wxEvent> owned(event);
    std::lock_guard<std::mutex> hold(m_lock);
    if (event->GetEventType() == CopyDoneEventType) {
      const auto& done = static_cast<const wxThreadEvent&>(*event);
      m_end = static_cast<CopyRunEnd>(done.GetExtraLong());
      m_failed = done.GetInt();
    } else {
      m_requests.push_back(event->GetEventType());
    }
    m_arrived.notify_all();
  }

  // How the run ended and how many files it reported as failed; read once the thread has ended.
  CopyRunEnd End() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_end;
  }
  int Failed() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_failed;
  }

 private:
  void AnswerRequests() {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
      m_arrived.wait(hold, [this] { return m_stop || !m_requests.empty(); });
      if (m_requests.empty()) return;
      const wxEventType request = m_requests.front();
      m_requests.pop_front();
      hold.unlock();
      if (request == FileExistEventType) {
        m_handOff->Answer(true);
      } else {
        m_handOff->ProgressShown();
      }
      hold.lock();
    }
  }

  std::mutex m_lock;
  std::condition_variable m_arrived;
  std::deque<wxEventType> m_requests;
  bool m_stop = false;
  CopyRunEnd m_end = kRunCancelled;
  int m_failed = -1;
  std::shared_ptr<CopyHandOff> m_handOff = std::make_shared<CopyHandOff>(this);
  std::thread m_answerer{[this] { AnswerRequests(); }};
};

// The media's tree "D:\Files" with files beside and below the folder that cannot be listed.
class UnlistedFolderTest : public ::testing::Test {
 protected:
  UnlistedFolderTest() : m_log(m_drives), m_saved(Settings()) {
    AppSettings& s = Settings();
    s.SourceDir = "D:\\Files";
    s.Nav_Foot = "Copying %s";
    // Not there: a run that got as far as the start would start nothing.
    s.InstallPath = "%DestPath%\\Files\\absent.exe";
    for (const char* name : {"a.txt", "Driver/b.inf", "Driver/x64/c.cat"}) {
      ScopedDrives::WriteFile(Source() / name, name);
    }
  }
  ~UnlistedFolderTest() override { Settings() = m_saved; }

  fs::path Source() const { return m_drives.D() / "Files"; }
  fs::path Copy() const { return m_drives.C() / "Copies" / "Files"; }

  // The whole copy run; the files beside and below the unlisted folder are copied all the same.
  void RunCopyAndExpectOneFailure() {
    AnsweringScreen screen;
    {
      QuenloThread thread;
      thread.SetParameters(screen.HandOff(), "D:\\Files", "C:\\Copies\\");
      ASSERT_TRUE(thread.Run());
      thread.Wait();
    }
    EXPECT_EQ(screen.End(), kRunFilesFailed) << "the installer was started from an incomplete copy";
    EXPECT_EQ(screen.Failed(), 1) << "the folder counts as one file that could not be copied";
    for (const char* name : {"a.txt", "Driver/b.inf", "Driver/x64/c.cat"}) {
      EXPECT_EQ(ScopedDrives::ReadFile(Copy() / name), name);
    }
    EXPECT_TRUE(m_log.HasMessage("Quenlo::Copy incomplete, installer not started: 1 file(s) could not be copied.")) << m_log.Text();
    EXPECT_NE(m_log.Text().find("Quenlo::Folder could not be listed, counted as one file not copied: D:\\Files\\Driver\\"),
              std::string::npos) << m_log.Text();
  }

  ScopedDrives m_drives;
  EngineLog m_log;
  AppSettings m_saved;
};

TEST_F(UnlistedFolderTest, AFolderWhoseNameHasNoWindowsFormStopsTheInstaller) {
  ScopedDrives::WriteFile(Source() / "Driver" / std::string("d\xe9") / "lost.dll");
  RunCopyAndExpectOneFailure();
}

TEST_F(UnlistedFolderTest, AFolderWithoutReadPermissionStopsTheInstaller) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads a folder without read permission";
  const fs::path locked = Source() / "Driver" / "locked";
  ScopedDrives::WriteFile(locked / "lost.dll");
  // The drives go at the end of the test, the folder's content too.
  struct Unlock {
    fs::path folder;
    ~Unlock() {
      std::error_code error;
      fs::permissions(folder, fs::perms::owner_all, error);
    }
  } unlock{locked};
  fs::permissions(locked, fs::perms::none);
  RunCopyAndExpectOneFailure();
}

}  // namespace
