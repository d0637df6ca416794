/*
 * Runs in-process GUI tests against a private X server: the first test that needs the screen
 * starts the server and the toolkit, and every later test in the process reuses them or is skipped
 * with the same reason. All shared state lives in one function-local GuiSession. GuiTest::SetUp
 * calls EnsureGuiSession, and the test then drives windows by pumping events through PumpOnce.
 * Real input goes through xdotool and screenshots through import, each run as a child process on
 * the session's display. A global test environment tears things down after the last test, shutting
 * the toolkit before the X server.
 */
#include "guitest.h"

#include "childprocess.h"
#include "xvfbserver.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

// Its OnInit creates no window and answers true, so start-up succeeds; each test makes its own
// frames.
class GuiTestApp : public wxApp {
 public:
  bool OnInit() override {
    // Messages go to the test's output; a message box would wait for a click that never comes.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    return true;
  }
};

// `tried` limits start-up to one attempt per process, even a failed one. `failure` keeps the
// reason for every later skip. `running` turns true only once the toolkit and its event loop are
// up.
struct GuiSession {
  std::unique_ptr<XvfbServer> server;
  std::unique_ptr<wxGUIEventLoop> loop;
  std::string failure;
  bool tried = false;
  bool running = false;
};

// A function-local static is built on first call, so Session is usable from SetUp and TearDown
// whenever they run.
GuiSession& Session() {
  static GuiSession session;
  return session;
}

// wxEntryStart takes the count by reference and a writable argv, so these are mutable globals;
// argv ends with a null pointer as usual.
int g_argc = 1;
char g_arg0[] = "test_quenlo";
char* g_argv[] = {g_arg0, nullptr};

// Ends the application and the X server after the last test of the process.
class GuiSessionTeardown : public ::testing::Environment {
 public:
  // This does nothing unless start-up succeeded. Destroy only schedules deletion, so 50 ms of
  // pumping lets it happen. The loop is deactivated before it is deleted, and the toolkit is
  // cleaned up before the X server it is connected to is stopped.
  void TearDown() override {
    GuiSession& session = Session();
    if (!session.running) return;
    for (wxWindow* top : wxTopLevelWindows) top->Destroy();
    PumpEvents(50);
    wxEventLoopBase::SetActive(nullptr);
    session.loop.reset();
    wxEntryCleanup();
    session.server.reset();
    session.running = false;
  }
};

// Registered during static initialisation, before any test runs; gtest takes ownership of the
// environment.
[[maybe_unused]] ::testing::Environment* const g_teardown =
    ::testing::AddGlobalTestEnvironment(new GuiSessionTeardown);

// One non-blocking pass: every queued window-system event is dispatched, then posted events, then
// one idle round. Before start-up or after teardown there is no active loop, and only the
// application's queues are handled.
void PumpOnce() {
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  if (loop) {
    while (loop->Pending()) loop->Dispatch();
  }
  wxTheApp->ProcessPendingEvents();
  wxTheApp->ProcessIdle();
}

}  // namespace

// DISPLAY and the backend variables are set before wxEntryStart, which opens the display. If the
// toolkit fails, the server is dropped, so GuiDisplay answers empty.
bool EnsureGuiSession(std::string* reason) {
  GuiSession& session = Session();
  if (!session.tried) {
    session.tried = true;
    session.server = XvfbServer::Start(&session.failure);
    if (session.server) {
      setenv("DISPLAY", session.server->Display().c_str(), 1);
      setenv("GDK_BACKEND", "x11", 1);
      setenv("NO_AT_BRIDGE", "1", 1);
      wxApp::SetInstance(new GuiTestApp);
      if (!wxEntryStart(g_argc, g_argv) || !wxTheApp->CallOnInit()) {
        session.failure = "the GUI toolkit did not start on " + session.server->Display();
        session.server.reset();
      } else {
        // No MainLoop runs, so this loop is made active by hand; PumpOnce finds it through
        // GetActive.
        session.loop = std::make_unique<wxGUIEventLoop>();
        wxEventLoopBase::SetActive(session.loop.get());
        wxInitAllImageHandlers();
        session.running = true;
      }
    }
  }
  // `reason` may be null and is only written on failure.
  if (!session.running && reason) *reason = session.failure;
  return session.running;
}

// The static empty string keeps the returned reference valid when there is no server.
const std::string& GuiDisplay() {
  static const std::string none;
  return Session().server ? Session().server->Display() : none;
}

void GuiTest::SetUp() {
  std::string reason;
  if (!EnsureGuiSession(&reason)) {
    GTEST_SKIP() << "no X server for GUI tests: " << reason;
  }
}

// Waits up to 2 s for the deferred deletions to empty the top-level list; a timeout is ignored.
void GuiTest::TearDown() {
  if (!Session().running) return;
  for (wxWindow* top : wxTopLevelWindows) top->Destroy();
  PumpUntil([] { return wxTopLevelWindows.empty(); }, 2000);
}

// The do-while makes at least one pass even for 0 ms. Each pass sleeps 5 ms, so PumpEvents(50)
// makes about ten passes at most.
void PumpEvents(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    PumpOnce();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < end);
}

// `done` is checked before each pass. Once past the deadline it is asked once more, so a condition
// met by the last pass still answers true.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return done();
    PumpOnce();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void Settle() {
  // The toolkit draws on its frame clock; a few frames get every change to the X server.
  PumpEvents(200);
}

namespace {

// Each call is limited to 10 s and gets the session's display explicitly.
ChildResult RunXdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunChild(argv, {{"DISPLAY", GuiDisplay()}}, 10000);
}

}  // namespace

// The title is anchored as a whole-name pattern, so "Setup" does not match "Setup Wizard". The
// trailing newline of xdotool's output is stripped, and a failed search gives an empty id.
std::string XWindowOf(wxWindow* topLevel) {
  // The toolkit's own window is found by its title, which the tests keep unique.
  const ChildResult result = RunXdotool({"search", "--onlyvisible", "--limit", "1", "--name",
                                         "^" + std::string(topLevel->GetLabel().utf8_str()) + "$"});
  std::string id = result.output;
  while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
  return result.exitCode == 0 ? id : std::string();
}

bool Xdotool(const std::vector<std::string>& args) { return RunXdotool(args).exitCode == 0; }

// The function waits up to 2 s for the toolkit to see activation, even when xdotool failed. A
// window that is not top-level casts to null and skips the wait. It answers only xdotool's result.
bool FocusWindow(wxWindow* topLevel) {
  const std::string id = XWindowOf(topLevel);
  const bool ok = !id.empty() && Xdotool({"windowfocus", "--sync", id});
  auto* top = dynamic_cast<wxTopLevelWindow*>(topLevel);
  PumpUntil([top] { return !top || top->IsActive(); }, 2000);
  return ok;
}

bool MoveMouseTo(const wxPoint& screen) {
  // No --sync: it waits forever when the pointer is already there.
  const bool ok = Xdotool({"mousemove", std::to_string(screen.x), std::to_string(screen.y), "sleep", "0.05"});
  // The 30 ms of pumping lets the enter and leave events reach the application before the caller
  // checks them.
  PumpEvents(30);
  return ok;
}

std::string ScreenshotFolder() { return QUENLO_SCREENSHOT_DIR; }

// The folder is created first. The crop geometry is WxH+X+Y, so a 420x200 window at 0,0 gives
// "420x200+0+0". The +repage option drops the crop's offset from the PNG. The child is limited to
// 15 s.
bool SaveScreenshotOf(const std::string& display, const wxRect& screenRect, const std::string& name) {
  std::filesystem::create_directories(ScreenshotFolder());
  const std::string path = ScreenshotFolder() + "/" + name + ".png";
  const std::string geometry = std::to_string(screenRect.width) + "x" +
                               std::to_string(screenRect.height) + "+" +
                               std::to_string(screenRect.x) + "+" + std::to_string(screenRect.y);
  const ChildResult result = RunChild(
      {"import", "-display", display, "-window", "root", "-crop", geometry, "+repage", path}, {}, 15000);
  return result.exitCode == 0;
}

// The screen is settled first so the shot shows the latest drawing. On any failure the image stays
// default-constructed, so IsOk is false.
wxImage Screenshot(const wxRect& screenRect, const std::string& name) {
  Settle();
  wxImage image;
  if (SaveScreenshotOf(GuiDisplay(), screenRect, name)) {
    image.LoadFile(ScreenshotFolder() + "/" + name + ".png", wxBITMAP_TYPE_PNG);
  }
  return image;
}
