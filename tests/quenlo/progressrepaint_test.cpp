// The copy-progress screen shows the latest file handled even when the copy thread did not wait
// for it: after a burst of small files, handled faster than the screen repaints, a large file (here
// a file whose copy the test holds in the middle) must not leave the screen on the burst's first
// file for the whole of its copy.
#include "copyscreentest.h"

#include "copyprogressdialog.h"
#include "screenids.h"

#include "platform/win32/copyreadseam.h"

#include <unistd.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/html/htmlwin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace progressrepaint_test {
namespace {

namespace fs = std::filesystem;

// The read of every copy: the names of the files read, in order; the first read of the file
// number `holdAt` (from 1) waits until the test lets it go.
struct HeldCopy {
  std::mutex lock;
  std::vector<std::string> names;
  std::size_t holdAt = 0;
  std::atomic<bool> holding{false};
  std::atomic<bool> letGo{false};
};
HeldCopy gHeld;

ssize_t HoldingRead(int fd, void* buffer, std::size_t size) {
  char path[PATH_MAX] = {};
  const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
  const std::string name = length > 0 ? fs::path(std::string(path, static_cast<std::size_t>(length))).filename().string() : "";
  bool hold = false;
  {
    std::lock_guard<std::mutex> guard(gHeld.lock);
    if (std::find(gHeld.names.begin(), gHeld.names.end(), name) == gHeld.names.end()) {
      gHeld.names.push_back(name);
      hold = gHeld.names.size() == gHeld.holdAt;
    }
  }
  if (hold) {
    gHeld.holding = true;
    while (!gHeld.letGo) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return ::read(fd, buffer, size);
}

class ProgressRepaintTest : public CopyScreenTest {
 protected:
  void TearDown() override {
    platform::win32::ReplaceCopyReadForTests(nullptr);
    CopyScreenTest::TearDown();
  }
};

TEST_F(ProgressRepaintTest, WhileAFileIsCopiedTheScreenShowsTheLastOneHandledBeforeIt) {
  constexpr std::size_t kFiles = 8;
  constexpr std::size_t kHoldAt = 5;
  for (std::size_t i = 1; i <= kFiles; ++i) {
    ScopedDrives::WriteFile(Source() / ("file" + std::to_string(i) + ".txt"), std::string(100, 'f'));
  }
  gHeld.names.clear();
  gHeld.holdAt = kHoldAt;
  gHeld.holding = false;
  gHeld.letGo = false;
  platform::win32::ReplaceCopyReadForTests(&HoldingRead);
  // The thread waits for the screen after the first file only: the next three are a burst that it
  // does not wait to show.
  CopyProgressDialog screen(m_owner, "Copying", *wxBLACK, *wxWHITE, "C:\\Copies\\", std::chrono::hours(1));
  auto* gauge = dynamic_cast<wxGauge*>(wxWindow::FindWindowByName("gauge", &screen));
  wxHtmlWindow* page = nullptr;
  for (wxWindow* child : screen.GetChildren()) {
    if (auto* html = dynamic_cast<wxHtmlWindow*>(child)) page = html;
  }
  ASSERT_TRUE(gauge && page);

  // While the fifth file is held, the screen is asked what it shows, on its own thread, until it
  // shows the fourth (or long after it should have).
  std::mutex lock;
  int shownCount = -1;
  std::string shownText;
  std::atomic<bool> held{false};
  std::thread user([&] {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!gHeld.holding && std::chrono::steady_clock::now() < bound) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    held = gHeld.holding.load();
    std::string last;
    {
      std::lock_guard<std::mutex> guard(gHeld.lock);
      if (gHeld.names.size() >= kHoldAt) last = gHeld.names[kHoldAt - 2];
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (held && std::chrono::steady_clock::now() < until) {
      std::atomic<bool> asked{false};
      screen.CallAfter([&] {
        std::lock_guard<std::mutex> guard(lock);
        shownCount = gauge->GetValue();
        shownText = page->ToText().utf8_string();
        asked = true;
      });
      while (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      {
        std::lock_guard<std::mutex> guard(lock);
        if (shownCount == static_cast<int>(kHoldAt - 1) && !last.empty() && shownText.find(last) != std::string::npos) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    gHeld.letGo = true;
  });
  const int end = screen.ShowModal();
  user.join();
  ASSERT_TRUE(held) << "the copy did not reach the fifth file";
  std::string last;
  {
    std::lock_guard<std::mutex> guard(gHeld.lock);
    last = gHeld.names[kHoldAt - 2];
  }
  EXPECT_EQ(shownCount, static_cast<int>(kHoldAt - 1)) << "the count of the burst's last file";
  EXPECT_NE(shownText.find("Copying " + last), std::string::npos) << shownText;
  EXPECT_EQ(end, kCopyFinished);
  EXPECT_EQ(screen.GetCopiedCount(), static_cast<int>(kFiles));
}

}  // namespace
}  // namespace progressrepaint_test
