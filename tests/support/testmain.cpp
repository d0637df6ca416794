// The test programs' main. ctest runs each test suite as one process (a process per case costs
// more than most cases, several times more under AddressSanitizer), so two things that ctest did
// per case are done here when ctest asks for them:
//   --xpsdrv_case_timeout=SECONDS  a case still running after SECONDS ends the program, naming the
//                                  case (ctest's own limit can only name the suite);
//   --xpsdrv_skip_exit_code=CODE   a run whose every case skipped exits with CODE, which ctest
//                                  reports as a skip.
// Run by hand, a test program behaves as with gtest's own main.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Watches the running case from a thread of its own; the cases never see it.
class CaseTimeLimit : public testing::EmptyTestEventListener {
public:
    explicit CaseTimeLimit(int seconds) : limit_(seconds), watcher_([this] { Watch(); }) {}

    ~CaseTimeLimit() override
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        watcher_.join();
    }

    void OnTestStart(const testing::TestInfo& info) override
    {
        std::lock_guard lock(mutex_);
        name_ = std::string(info.test_suite_name()) + "." + info.name();
        deadline_ = std::chrono::steady_clock::now() + limit_;
        running_ = true;
        wake_.notify_all();
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        wake_.notify_all();
    }

private:
    void Watch()
    {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            if (!running_) {
                wake_.wait(lock);
            } else if (std::chrono::steady_clock::now() < deadline_) {
                wake_.wait_until(lock, deadline_);
            } else {
                std::fprintf(stderr, "\n%s: still running after %lld s, the time limit of one test case: stopped\n",
                             name_.c_str(), static_cast<long long>(limit_.count()));
                std::fflush(stderr);
                std::_Exit(1);
            }
        }
    }

    const std::chrono::seconds limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string name_;
    std::chrono::steady_clock::time_point deadline_;
    bool running_ = false;
    bool stop_ = false;
    std::thread watcher_;  // last: starts once the rest is set up
};

// The number after "--NAME=" in argv, or -1.
int NumberOption(int argc, char** argv, const char* name)
{
    const std::string prefix = std::string("--") + name + "=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) return std::atoi(argv[i] + prefix.size());
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const int caseTimeout = NumberOption(argc, argv, "xpsdrv_case_timeout");
    const int skipExitCode = NumberOption(argc, argv, "xpsdrv_skip_exit_code");

    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    CaseTimeLimit* timeLimit = caseTimeout > 0 ? new CaseTimeLimit(caseTimeout) : nullptr;
    if (timeLimit) listeners.Append(timeLimit);

    int result = RUN_ALL_TESTS();

    if (timeLimit) delete listeners.Release(timeLimit);
    const testing::UnitTest& run = *testing::UnitTest::GetInstance();
    if (result == 0 && skipExitCode >= 0 && run.test_to_run_count() > 0 &&
        run.skipped_test_count() == run.test_to_run_count()) {
        result = skipExitCode;
    }
    return result;
}
