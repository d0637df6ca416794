#include "xvfbserver.h"

#include "childprocess.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

std::unique_ptr<XvfbServer> XvfbServer::Start(std::string* error, KeyRepeat repeat) {
  if (!ProgramAvailable("Xvfb")) {
    *error = "Xvfb is not installed";
    return nullptr;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    *error = "no pipe for Xvfb";
    return nullptr;
  }
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  const pid_t pid = fork();
  if (pid < 0) {
    *error = "cannot fork for Xvfb";
    return nullptr;
  }
  if (pid == 0) {
    const int devNull = open("/dev/null", O_RDWR);
    if (devNull >= 0) {
      dup2(devNull, STDIN_FILENO);
      dup2(devNull, STDOUT_FILENO);
      dup2(devNull, STDERR_FILENO);
    }
    const std::string fd = std::to_string(fds[1]);
    // No key repeat unless asked for: a key press whose release comes late on a loaded machine
    // (or never, when xdotool is stopped in between) would otherwise repeat into whatever window
    // is next.
    if (repeat == KeyRepeat::kOn) {
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
             "tcp", "-noreset", "-ardelay", "200", "-arinterval", "50", static_cast<char*>(nullptr));
    } else {
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
             "tcp", "-noreset", "-r", static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  close(fds[1]);

  // Xvfb writes the display number it took, then a line feed, once it accepts clients.
  std::string number;
  pollfd waitFd{fds[0], POLLIN, 0};
  while (poll(&waitFd, 1, 15000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    *error = "Xvfb did not report a display";
    return nullptr;
  }
  return std::unique_ptr<XvfbServer>(new XvfbServer(pid, ":" + number));
}

XvfbServer::~XvfbServer() {
  kill(m_pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 200; ++i) {
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) return;
    usleep(10000);
  }
  kill(m_pid, SIGKILL);
  waitpid(m_pid, &status, 0);
}
