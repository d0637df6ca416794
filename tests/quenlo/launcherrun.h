// Runs the Quenlo program from a media folder that a test makes, on a private X server, with its
// own Windows root, profile, registry store and TEMP; the probe file tells what it shows.
#pragma once

#include "childprocess.h"
#include "leaksuppressions.h"
#include "probefile.h"
#include "xvfbserver.h"

#include <wx/gdicmn.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LauncherRun {
 public:
  // Makes the folders and copies the program into the media folder (a copy, not a link: the
  // program finds its folder through the kernel, which resolves links).
  LauncherRun();
  ~LauncherRun();

  const std::filesystem::path& Media() const { return m_media; }
  const std::filesystem::path& Root() const { return m_root; }
  // Writes a file under the media folder, making its folders.
  void WriteMediaFile(const std::string& relative, const std::string& text);

  // The X server repeats a held key (see XvfbServer::KeyRepeat); set before Start.
  void RepeatHeldKeys() { m_keyRepeat = XvfbServer::KeyRepeat::kOn; }
  // Lines added to the OS-facts profile (the temporary folder is always C:\Temp).
  void SetProfile(const std::string& lines) { m_profileLines = lines; }
  // A leak the sanitizer build of the program is not to report (a suppression line), for a run
  // that reaches a library which leaks on purpose.
  void SuppressLeak(const std::string& line) { m_leakSuppressions += line + "\n"; }
  // The launcher's debug log (empty when it was not written).
  std::string DebugLogText() const;

  // Starts the X server (false, with the reason, when there is none) and then the program.
  bool Start(const std::vector<std::string>& arguments, std::string* reason);
  // Waits until the probe shows a control that `match` accepts; answers the probe's controls then
  // (empty on time-out).
  std::vector<ProbedControl> WaitForControls(
      const std::function<bool(const std::vector<ProbedControl>&)>& match, int timeoutMs = 60000);
  bool ProbeWritten() const;
  // Waits for the program to end.
  ChildResult Wait(int timeoutMs = 60000);

  // Real input and screenshots on the program's display.
  bool Xdotool(const std::vector<std::string>& args);
  // xdotool's output; empty when it failed.
  std::string XdotoolOutput(const std::vector<std::string>& args, int timeoutMs = 10000);
  // The X window that the server has mapped with exactly this title; empty when none (after
  // waiting up to `timeoutMs` for one).
  std::string MappedWindow(const std::string& title, int timeoutMs = 0);
  // Where the X server shows that window (empty when it is not mapped).
  std::optional<wxRect> WindowGeometry(const std::string& title);
  // Gives the titled window the X focus, then presses the key once the window has been on view
  // long enough to take keys: two commands, so the key goes through the server to the focused
  // window, and a window that the key closes takes no later event with it.
  bool Key(const std::string& title, const std::string& key);
  bool ClickAt(int x, int y);
  bool SaveScreenshot(const ProbedControl& area, const std::string& name);

 private:
  std::filesystem::path m_root;
  std::filesystem::path m_media;
  std::filesystem::path m_probe;
  std::string m_profileLines;
  std::string m_leakSuppressions = kLeakSuppressions;
  XvfbServer::KeyRepeat m_keyRepeat = XvfbServer::KeyRepeat::kOff;
  std::unique_ptr<XvfbServer> m_server;
  std::unique_ptr<BackgroundChild> m_program;
};
