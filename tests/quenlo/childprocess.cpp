/*
 * Runs helper programs for the tests and collects what they print. The constructor forks and execs
 * argv. In the child, standard output and standard error both go into one pipe, standard input
 * reads /dev/null, and the child leads its own process group. Running checks the child without
 * blocking: it reads whatever output is ready and reaps the exit status once the child has ended.
 * Wait calls Running every 10 ms until a deadline, then kills the whole group, and the destructor
 * kills a child that has not finished. RunChild is one constructor plus one Wait, and
 * ProgramAvailable searches PATH.
 */
#include "childprocess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

BackgroundChild::BackgroundChild(const std::vector<std::string>& argv,
                                 const std::map<std::string, std::string>& environment) {
  int pipeFds[2];
  // O_CLOEXEC stops the pipe ends from staying open in the executed program apart from the dup2
  // copies. An empty argv or a failed pipe leaves m_pid at -1, so Started is false.
  if (argv.empty() || pipe2(pipeFds, O_CLOEXEC) != 0) {
    return;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return;
  }
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    dup2(pipeFds[1], STDERR_FILENO);
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, STDIN_FILENO);
    for (const auto& [name, value] : environment) {
      setenv(name.c_str(), value.c_str(), 1);
    }
    // Its own process group lets Wait's kill(-m_pid) also reach programs the child starts.
    setpgid(0, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Exit status 127 marks an exec that failed. _exit skips the copied parent's atexit handlers
    // and buffered output.
    _exit(127);
  }
  // The parent must close its write end, or read would never see end-of-file after the child
  // closes its own.
  close(pipeFds[1]);
  m_pid = pid;
  m_outputFd = pipeFds[0];
  m_result.started = true;
}

BackgroundChild::~BackgroundChild() {
  if (m_pid > 0 && !m_finished) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_outputFd >= 0) close(m_outputFd);
}

void BackgroundChild::Drain() {
  if (m_outputFd < 0) return;
  char buffer[4096];
  pollfd fd{m_outputFd, POLLIN, 0};
  // A zero timeout reads only what is ready. A read of 0 or less means end-of-file or an error, so
  // the descriptor is closed, and later Drain calls return at once.
  while (poll(&fd, 1, 0) > 0 && (fd.revents & (POLLIN | POLLHUP))) {
    const ssize_t n = read(m_outputFd, buffer, sizeof buffer);
    if (n <= 0) {
      close(m_outputFd);
      m_outputFd = -1;
      return;
    }
    m_result.output.append(buffer, static_cast<size_t>(n));
  }
}

bool BackgroundChild::Running() {
  if (m_pid <= 0 || m_finished) return false;
  Drain();
  int status = 0;
  if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
    m_finished = true;
    m_result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // A second drain picks up output written just before the exit.
    Drain();
    return false;
  }
  return true;
}

ChildResult BackgroundChild::Wait(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      m_result.timedOut = true;
      kill(-m_pid, SIGKILL);
      // The direct kill covers a child that was killed before its setpgid had run.
      kill(m_pid, SIGKILL);
      int status = 0;
      waitpid(m_pid, &status, 0);
      m_finished = true;
      Drain();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return m_result;
}

ChildResult RunChild(const std::vector<std::string>& argv,
                     const std::map<std::string, std::string>& environment, int timeoutMs) {
  BackgroundChild child(argv, environment);
  // A child that never started gives a default result, with started false and exitCode -1.
  if (!child.Started()) return ChildResult{};
  return child.Wait(timeoutMs);
}

bool ProgramAvailable(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string dirs = path;
  size_t start = 0;
  // Empty PATH entries are skipped; for example, "/bin::/usr/bin" tries /bin and then /usr/bin.
  while (start <= dirs.size()) {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}
