// Holds every other open of a file until released (a write lease): an opener, in another process
// or in this one, waits in open() meanwhile, for at most the system's lease-break time. Where
// leases are not to be had, nothing is held.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

class HeldOpen {
 public:
  explicit HeldOpen(const std::filesystem::path& path) : m_fd(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    // The lease's break is signalled with SIGIO, which would end the test program.
    std::signal(SIGIO, SIG_IGN);
    if (m_fd >= 0 && fcntl(m_fd, F_SETLEASE, F_WRLCK) != 0) Close();
  }
  HeldOpen(HeldOpen&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  HeldOpen& operator=(HeldOpen&&) = delete;
  ~HeldOpen() { Release(); }
  bool Held() const { return m_fd >= 0; }
  // True once another opener waits in its open of the file.
  bool Asked() const { return Held() && fcntl(m_fd, F_GETLEASE) != F_WRLCK; }
  void Release() {
    if (Held()) fcntl(m_fd, F_SETLEASE, F_UNLCK);
    Close();
  }

 private:
  void Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }
  int m_fd;
};

// Waits until some held file is asked for; false when none is held or none was asked for in time.
inline bool WaitUntilAsked(const std::vector<HeldOpen>& files, int timeoutMs = 60000) {
  if (std::none_of(files.begin(), files.end(), [](const HeldOpen& f) { return f.Held(); })) return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (std::any_of(files.begin(), files.end(), [](const HeldOpen& f) { return f.Asked(); })) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

inline bool WaitUntilAsked(const HeldOpen& file, int timeoutMs = 60000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (file.Held() && std::chrono::steady_clock::now() < end) {
    if (file.Asked()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}
