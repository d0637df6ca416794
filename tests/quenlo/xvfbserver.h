// A private X server (Xvfb) on a free display, for one test process.
#pragma once

#include <memory>
#include <string>

class XvfbServer {
 public:
  // How the server treats a key held down.
  enum class KeyRepeat {
    kOff,
    // As a desktop does, but sooner and faster (a press 200 ms down repeats every 50 ms), so
    // that a test of held keys holds them briefly.
    kOn,
  };
  // Starts Xvfb, letting it pick a free display; null (with the reason in `error`) when it cannot.
  static std::unique_ptr<XvfbServer> Start(std::string* error, KeyRepeat repeat = KeyRepeat::kOff);
  ~XvfbServer();

  // ":N"
  const std::string& Display() const { return m_display; }

 private:
  XvfbServer(int pid, std::string display) : m_pid(pid), m_display(std::move(display)) {}

  int m_pid;
  std::string m_display;
};
