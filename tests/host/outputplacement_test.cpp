// A signal that would end the process while an output is being put in place waits for the outcome:
// it ends the process by the signal once the placement failed, and once it succeeded as the program
// chose (by the signal, or with success). Each case runs in a child of its own, since the choice
// and the signals' handlers are the process's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "endingsignals.h"
#include "host/package/zip/removalonsignal.h"

namespace host::package {
namespace {

// How the child ended: its exit code, or 128 + the signal that ended it.
int EndOf(const std::function<int()>& child)
{
    const pid_t process = fork();
    if (process == 0) {
        pipetest::DumpNoCore();
        _exit(child());
    }
    int status = 0;
    if (waitpid(process, &status, 0) != process) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

TEST(OutputPlacementTest, ASignalWaitsForTheOutcome)
{
    for (int signalNumber : pipetest::kEndingSignals) {
        SCOPED_TRACE(strsignal(signalNumber));
        const struct {
            const char* what;
            bool successOncePlaced;
            bool placed;
            int end;
        } cases[] = {
            // 7: the child went on past the placement's end.
            {"placement failed", false, false, 128 + signalNumber},
            {"placement failed, success chosen", true, false, 128 + signalNumber},
            {"placed", false, true, 128 + signalNumber},
            {"placed, success chosen", true, true, 7},
        };
        for (const auto& test : cases) {
            SCOPED_TRACE(test.what);
            EXPECT_EQ(EndOf([&] {
                          if (test.successOncePlaced) EndWithSuccessOnceOutputPlaced();
                          {
                              OutputPlacement placement;
                              raise(signalNumber);
                              if (!placement.Interrupted()) return 3;
                              if (test.placed) placement.Placed();
                          }
                          return 7;
                      }),
                      test.end);
        }
        // Once placed, a later signal ends the process with success where that was chosen, and
        // without it takes its usual course.
        for (const bool success : {false, true}) {
            EXPECT_EQ(EndOf([&] {
                          if (success) EndWithSuccessOnceOutputPlaced();
                          {
                              OutputPlacement placement;
                              placement.Placed();
                          }
                          raise(signalNumber);
                          return 7;
                      }),
                      success ? 0 : 128 + signalNumber);
        }
    }
}

// Signals held while a file is made and entered for removal are held for the whole process: one
// that reaches another thread meanwhile waits, and removes the file once it is entered and the
// hold ends.
TEST(OutputPlacementTest, AHoldKeepsASignalOnAnotherThreadWaiting)
{
    char pattern[] = "/tmp/xpspipe-held-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/made";
    EXPECT_EQ(EndOf([&] {
                  int events[2];
                  if (pipe(events) != 0) return 3;
                  // Waits for the signal with it held until the wait begins, then tells that its
                  // handler returned.
                  std::thread other([&] {
                      sigset_t held, none;
                      sigemptyset(&held);
                      sigaddset(&held, SIGTERM);
                      sigemptyset(&none);
                      pthread_sigmask(SIG_BLOCK, &held, nullptr);
                      (void)!write(events[1], "r", 1);
                      sigsuspend(&none);
                      (void)!write(events[1], "h", 1);
                      for (;;) pause();
                  });
                  char event = 0;
                  if (read(events[0], &event, 1) != 1) return 4;
                  RemovalOnSignal removal;
                  {
                      SignalsHeld held;
                      const int file = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
                      if (file < 0) return 5;
                      close(file);
                      pthread_kill(other.native_handle(), SIGTERM);
                      if (read(events[0], &event, 1) != 1 || event != 'h') return 6;
                      removal.Enter(path);
                  }
                  return 7;
              }),
              128 + SIGTERM);
    EXPECT_FALSE(std::filesystem::exists(path));
    std::filesystem::remove_all(pattern);
}

// A signal that the process ignores stays ignored, also while an output is being placed.
TEST(OutputPlacementTest, AnIgnoredSignalStaysIgnored)
{
    EXPECT_EQ(EndOf([] {
                  signal(SIGHUP, SIG_IGN);
                  OutputPlacement placement;
                  raise(SIGHUP);
                  return placement.Interrupted() ? 3 : 0;
              }),
              0);
}

}  // namespace
}  // namespace host::package
