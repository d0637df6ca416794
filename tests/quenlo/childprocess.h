// Runs a program as a child process with extra environment variables and a time limit.
#pragma once

#include <map>
#include <string>
#include <vector>

struct ChildResult {
  bool started = false;
  bool timedOut = false;
  int exitCode = -1;    // the exit status, or -1 when the child did not exit normally
  std::string output;   // standard output and standard error together
};

// Runs argv[0] (looked up in PATH) with argv, the current environment plus `environment`, and waits
// at most `timeoutMs` (the child is killed past it).
ChildResult RunChild(const std::vector<std::string>& argv,
                     const std::map<std::string, std::string>& environment = {},
                     int timeoutMs = 30000);

// A child that runs in the background until Wait or destruction (which kills it).
class BackgroundChild {
 public:
  BackgroundChild(const std::vector<std::string>& argv,
                  const std::map<std::string, std::string>& environment = {});
  ~BackgroundChild();
  BackgroundChild(const BackgroundChild&) = delete;
  BackgroundChild& operator=(const BackgroundChild&) = delete;

  bool Started() const { return m_pid > 0; }
  bool Running();
  // Waits for the child to end; kills it after `timeoutMs`. Answers the result so far.
  ChildResult Wait(int timeoutMs);

 private:
  void Drain();

  int m_pid = -1;
  int m_outputFd = -1;
  ChildResult m_result;
  bool m_finished = false;
};

// Whether a program can be found in PATH.
bool ProgramAvailable(const std::string& name);
