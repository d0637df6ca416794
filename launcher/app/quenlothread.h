// The copy thread: copies the source tree into the destination and then starts the installer
// from the copy. It reports to the screen only through the hand-off, which it shares with the
// screen. The screen waits for its end, but never without bound: a thread that does not come back
// from the system (a file that never answers) is forgotten, runs on by itself, touches nothing of
// the screen's and ends at the latest with the process.
#pragma once

#include "stdstr.h"

#include <chrono>
#include <memory>
#include <thread>

class CopyHandOff;

class QuenloThread {
 public:
  QuenloThread() = default;
  QuenloThread(const QuenloThread&) = delete;
  QuenloThread& operator=(const QuenloThread&) = delete;
  // A thread still running when its object goes is forgotten.
  ~QuenloThread();

  void SetParameters(std::shared_ptr<CopyHandOff> handOff, const CStdStr& sourceFolder,
                     const CStdStr& destinationFolder);
  // Starts the thread; false when it could not be started.
  bool Run();
  // Waits for the thread's end; for a run that has reported its end, or one that will soon.
  void Wait();
  // Lets the thread run on without anyone waiting for it (see WaitForForgotten).
  void Forget();

  // Waits at most `limit`, in all, for the forgotten threads to end; false when one still runs.
  // GUI thread only.
  static bool WaitForForgotten(std::chrono::milliseconds limit);

 private:
  static void Entry(const std::shared_ptr<CopyHandOff>& handOff, const CStdStr& sourceFolder,
                    const CStdStr& destinationFolder);

  std::shared_ptr<CopyHandOff> m_handOff;
  CStdStr m_sourceFolder;
  CStdStr m_destinationFolder;
  std::thread m_thread;
};
