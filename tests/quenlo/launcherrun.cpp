/*
 * Builds a private temporary tree for each run, starts an Xvfb server, then starts the program
 * copied into that tree with an environment that points its Windows root, registry, profile, TEMP
 * and leak suppressions into the tree. A test configures the run before Start, because Start
 * writes profile.txt and leaks.supp and reads the key-repeat setting. Afterwards the test polls
 * the probe file for controls and drives windows with xdotool on the same display. The destructor
 * drops the program, then the server, then deletes the tree.
 */
#include "launcherrun.h"

#include "guitest.h"
#include "typeaheadguard.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

LauncherRun::LauncherRun() {
  // The process id plus a per-process counter keeps roots apart across concurrent test processes
  // and across runs in one process. The second run in process 4321 gets quenlo_run_4321_2.
  static int counter = 0;
  m_root = fs::temp_directory_path() /
           ("quenlo_run_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
  fs::remove_all(m_root);
  m_media = m_root / "media";
  fs::create_directories(m_media);
  fs::create_directories(m_root / "windows");
  fs::create_directories(m_root / "temp");
  // copy_file without an error_code throws when it fails, so a missing program fails the
  // constructor.
  fs::copy_file(QUENLO_PATH, m_media / "Quenlo");
  m_probe = m_root / "probe.txt";
}

LauncherRun::~LauncherRun() {
  // The program is released before the server it draws on. The error_code overload keeps the
  // destructor from throwing.
  m_program.reset();
  m_server.reset();
  std::error_code ignored;
  fs::remove_all(m_root, ignored);
}

void LauncherRun::WriteMediaFile(const std::string& relative, const std::string& text) {
  const fs::path path = m_media / relative;
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

bool LauncherRun::Start(const std::vector<std::string>& arguments, std::string* reason) {
  // The profile always starts with the tempfolder line, followed by whatever SetProfile stored.
  std::ofstream(m_root / "profile.txt") << "tempfolder=C:\\Temp\n" << m_profileLines;
  std::ofstream(m_root / "leaks.supp") << m_leakSuppressions;
  // Calling RepeatHeldKeys after this point has no effect.
  m_server = XvfbServer::Start(reason, m_keyRepeat);
  if (!m_server) return false;
  std::vector<std::string> argv{(m_media / "Quenlo").string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  m_program = std::make_unique<BackgroundChild>(
      argv, std::map<std::string, std::string>{
                {"DISPLAY", m_server->Display()},
                {"GDK_BACKEND", "x11"},
                {"NO_AT_BRIDGE", "1"},
                {"QUENLO_PROBE", m_probe.string()},
                {"XPSDRV_WINDOWS_ROOT", (m_root / "windows").string()},
                {"XPSDRV_REGISTRY", (m_root / "windows" / "registry.txt").string()},
                {"XPSDRV_PROFILE", (m_root / "profile.txt").string()},
                {"TEMP", (m_root / "temp").string()},
                {"TMP", (m_root / "temp").string()},
                {"LSAN_OPTIONS", "suppressions=" + (m_root / "leaks.supp").string()},
            });
  if (!m_program->Started()) {
    *reason = "the program did not start";
    return false;
  }
  return true;
}

std::vector<ProbedControl> LauncherRun::WaitForControls(
    const std::function<bool(const std::vector<ProbedControl>&)>& match, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    // An empty probe, meaning not yet written, is never passed to match.
    std::vector<ProbedControl> controls = ReadProbe(m_probe.string());
    if (!controls.empty() && match(controls)) return controls;
    // If the program has exited, waiting stops at once instead of using up the whole timeout.
    if (m_program && !m_program->Running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

std::string LauncherRun::DebugLogText() const {
  std::ifstream file(m_root / "windows" / "Temp" / "BxProxy.log", std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

bool LauncherRun::ProbeWritten() const { return fs::exists(m_probe); }

ChildResult LauncherRun::Wait(int timeoutMs) {
  // Before a successful Start there is no program, so this returns a default ChildResult.
  return m_program ? m_program->Wait(timeoutMs) : ChildResult{};
}

bool LauncherRun::Xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  // Without a server no xdotool runs; success means exit code 0 within 10 seconds.
  return m_server && RunChild(argv, {{"DISPLAY", m_server->Display()}}, 10000).exitCode == 0;
}

std::string LauncherRun::XdotoolOutput(const std::vector<std::string>& args, int timeoutMs) {
  if (!m_server) return {};
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  const ChildResult result = RunChild(argv, {{"DISPLAY", m_server->Display()}}, timeoutMs);
  // A failure and an empty output both come back as an empty string.
  return result.exitCode == 0 ? result.output : std::string();
}

std::string LauncherRun::MappedWindow(const std::string& title, int timeoutMs) {
  // xdotool treats the name as a regular expression, so regex characters are escaped and the
  // pattern is anchored. The title "Setup (1)" becomes ^Setup \(1\)$, which matches only that
  // exact title.
  std::string pattern = "^";
  for (const char c : title) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  pattern += "$";
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    std::string id = XdotoolOutput({"search", "--onlyvisible", "--limit", "1", "--name", pattern});
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
    // The search runs before the clock is checked, so a timeoutMs of 0 still makes one attempt.
    if (!id.empty() || std::chrono::steady_clock::now() >= end) return id;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::optional<wxRect> LauncherRun::WindowGeometry(const std::string& title) {
  const std::string id = MappedWindow(title);
  if (id.empty()) return std::nullopt;
  // The --shell output has lines such as WIDTH=640. Each of X, Y, WIDTH and HEIGHT fills its
  // field, and the rectangle counts only if all four are seen.
  std::istringstream lines(XdotoolOutput({"getwindowgeometry", "--shell", id}));
  wxRect rect;
  int found = 0;
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = line.substr(0, equals);
    const int value = std::atoi(line.c_str() + equals + 1);
    if (name == "X") rect.x = value, ++found;
    if (name == "Y") rect.y = value, ++found;
    if (name == "WIDTH") rect.width = value, ++found;
    if (name == "HEIGHT") rect.height = value, ++found;
  }
  if (found != 4) return std::nullopt;
  return rect;
}

bool LauncherRun::Key(const std::string& title, const std::string& key) {
  const std::string id = MappedWindow(title, 20000);
  // windowfocus --sync returns only once the focus has moved.
  if (id.empty() || !Xdotool({"windowfocus", "--sync", id})) return false;
  // A screen takes keys only once it has been on view for a moment.
  std::this_thread::sleep_for(kKeysTakenAfter + std::chrono::milliseconds(200));
  // --delay puts 100 ms between the keystrokes of a key sequence.
  return Xdotool({"key", "--delay", "100", key});
}

bool LauncherRun::ClickAt(int x, int y) {
  // One xdotool chain moves the pointer, pauses 0.1 s, then clicks the left button.
  return Xdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.1", "click", "1"});
}

bool LauncherRun::SaveScreenshot(const ProbedControl& area, const std::string& name) {
  // Give the program a few frames to draw what the probe already reports.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The probe's area is used as-is as screen coordinates on the server's display.
  return m_server &&
         SaveScreenshotOf(m_server->Display(), wxRect(area.x, area.y, area.width, area.height), name);
}
