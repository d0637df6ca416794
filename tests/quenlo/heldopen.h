// Holds every open of a file until released: the file system's notification service asks the
// holder before each open of the file goes on (a permission event), and the holder answers only
// when released, so an opener, in another process or in this one, waits in open() for as long as
// the hold lasts, however long that is. Where the service is not to be had (it takes the
// administrator's right), nothing is held.
#pragma once

#include <fcntl.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

class HeldOpen {
 public:
  explicit HeldOpen(const std::filesystem::path& path)
      : m_group(fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_CLOEXEC)) {
    if (m_group >= 0 && fanotify_mark(m_group, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, path.c_str()) != 0) {
      Close();
    }
  }
  HeldOpen(HeldOpen&& other) noexcept
      : m_group(std::exchange(other.m_group, -1)), m_waiting(std::move(other.m_waiting)) {}
  HeldOpen& operator=(HeldOpen&&) = delete;
  ~HeldOpen() { Release(); }
  bool Held() const { return m_group >= 0; }
  // True once an opener waits in its open of the file.
  bool Asked() {
    if (!Held()) return false;
    alignas(fanotify_event_metadata) char buffer[4096];
    for (;;) {
      const ssize_t length = read(m_group, buffer, sizeof buffer);
      if (length <= 0) break;
      ssize_t left = length;
      for (auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer); FAN_EVENT_OK(event, left);
           event = FAN_EVENT_NEXT(event, left)) {
        if (event->fd >= 0) m_waiting.push_back(event->fd);
      }
    }
    return !m_waiting.empty();
  }
  // Lets every waiting opener and every later one go on.
  void Release() {
    if (!Held()) return;
    Asked();
    for (const int fd : m_waiting) {
      const fanotify_response allow{fd, FAN_ALLOW};
      [[maybe_unused]] const ssize_t ignored = write(m_group, &allow, sizeof allow);
      ::close(fd);
    }
    m_waiting.clear();
    Close();
  }

 private:
  void Close() {
    // Closing the group lets any opener go on that it did not answer.
    if (m_group >= 0) ::close(m_group);
    m_group = -1;
  }
  int m_group;
  std::vector<int> m_waiting;  // the openers' files, as the service handed them over
};

// Waits until some held file is asked for; false when none is held or none was asked for in time.
inline bool WaitUntilAsked(std::vector<HeldOpen>& files, int timeoutMs = 60000) {
  if (std::none_of(files.begin(), files.end(), [](const HeldOpen& f) { return f.Held(); })) return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (std::any_of(files.begin(), files.end(), [](HeldOpen& f) { return f.Asked(); })) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

inline bool WaitUntilAsked(HeldOpen& file, int timeoutMs = 60000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (file.Held() && std::chrono::steady_clock::now() < end) {
    if (file.Asked()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}
