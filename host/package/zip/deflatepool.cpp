/*
 * Runs DeflateJobs from a first-in, first-out queue linked through the jobs, on worker threads and
 * on the thread that waits. Submit links a job under _lock and wakes a sleeping worker only once
 * the queue is long enough. Work and Wait both take jobs through Take and run them through
 * RunHere, which drops the lock for Run and marks the job done under it. The first failed result
 * is kept in _failure for the caller.
 */
#include "host/package/zip/deflatepool.h"

#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <system_error>

#include "host/package/zip/removalonsignal.h"

namespace host::package {

namespace {

// A sleeping worker is woken for this many queued jobs, or bytes.
constexpr std::size_t kWakeJobs = 8;
constexpr std::size_t kWakeBytes = 64 * 1024;

}  // namespace

DeflateJob& DeflateJob::operator=(DeflateJob&& other) noexcept
{
    input = std::move(other.input);
    store = other.store;
    level = other.level;
    output = std::move(other.output);
    outputSize = other.outputSize;
    crc = other.crc;
    result = other.result;
    // _done is carried over, so a moved job that was finished still reads as done; the queue link
    // is not copied.
    _done.store(other._done.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
}

DeflatePool::DeflatePool(unsigned workers)
{
    // The threads start with the signals held, and keep them held.
    SignalsHeld held;
    for (unsigned i = 0; i < workers; ++i) {
        try {
            _threads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // A thread that cannot start leaves the pool with fewer workers, possibly none; Wait
            // then runs the jobs on the caller's thread.
            break;
        } catch (const std::bad_alloc&) {
            break;
        }
    }
}

DeflatePool::~DeflatePool()
{
    {
        std::lock_guard guard(_lock);
        _stopping = true;
        // Queued jobs are unlinked, not run, so their _done stays false; each worker returns once
        // it sees _stopping after its current job.
        _first = _last = nullptr;
        _queuedJobs = 0;
    }
    _queued.notify_all();
    for (std::thread& thread : _threads) thread.join();
}

void DeflatePool::Submit(DeflateJob& job) noexcept
{
    bool wake = false;
    {
        std::lock_guard guard(_lock);
        job._done.store(false, std::memory_order_relaxed);
        job._next = nullptr;
        (_last ? _last->_next : _first) = &job;
        _last = &job;
        ++_queuedJobs;
        _queuedBytes += job.input.size();
        // Each worker awake already has its share of the queue.
        const std::size_t awake = _threads.size() - _sleeping;
        // With 3 threads and 1 asleep, awake is 2, so the sleeper is woken at 24 queued jobs or
        // 192 KB of queued input.
        wake = _sleeping > 0 && (_queuedJobs >= kWakeJobs * (awake + 1) || _queuedBytes >= kWakeBytes * (awake + 1));
    }
    if (wake) _queued.notify_one();
}

bool DeflatePool::IsDone(const DeflateJob& job)
{
    return job._done.load(std::memory_order_acquire);
}

DeflateJob* DeflatePool::Take()
{
    DeflateJob* job = _first;
    _first = job->_next;
    if (_first == nullptr) _last = nullptr;
    job->_next = nullptr;
    --_queuedJobs;
    _queuedBytes -= job->input.size();
    return job;
}

void DeflatePool::RunHere(DeflateJob& job, Deflater& deflater, std::unique_lock<std::mutex>& lock)
{
    lock.unlock();
    Run(job, deflater);
    lock.lock();
    // Only the first failure is kept; the lock makes the check and the store one step.
    if (FAILED(job.result) && SUCCEEDED(_failure.load(std::memory_order_relaxed))) _failure.store(job.result, std::memory_order_release);
    job._done.store(true, std::memory_order_release);
    // Only Wait sleeps on _finished, and only for _awaited, so other jobs finishing do not wake
    // it.
    if (&job == _awaited) _finished.notify_one();
}

void DeflatePool::Wait(DeflateJob& job, Deflater& deflater)
{
    std::unique_lock lock(_lock);
    while (!job._done.load(std::memory_order_relaxed)) {
        // Nothing is queued yet the job is not done, so another thread is running it; the loop
        // checks _done again after any wake-up.
        if (_first == nullptr) {
            _awaited = &job;
            _finished.wait(lock);
            _awaited = nullptr;
            continue;
        }
        // The jobs after this one are worth a worker's while now.
        if (_queuedJobs > 1 && _sleeping > 0) _queued.notify_one();
        RunHere(*Take(), deflater, lock);
    }
}

void DeflatePool::Work()
{
    Deflater deflater;
    std::unique_lock lock(_lock);
    for (;;) {
        while (!_stopping && _first == nullptr) {
            ++_sleeping;
            _queued.wait(lock);
            --_sleeping;
        }
        if (_stopping) return;
        RunHere(*Take(), deflater, lock);
    }
}

void DeflatePool::Run(DeflateJob& job, Deflater& deflater)
{
    job.outputSize = 0;
    job.result = S_OK;
    // zlib sums at most UINT_MAX bytes a call; jobs are far smaller.
    if (job.input.size() > UINT_MAX / 2) {
        job.result = E_INVALIDARG;
        return;
    }
    job.crc = static_cast<std::uint32_t>(crc32(0, job.input.data(), static_cast<uInt>(job.input.size())));
    if (job.store) return;
    job.result = deflater.DeflateWhole(job.level, job.input.data(), job.input.size(), job.output.get(), job.outputSize);
}

unsigned AvailableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask counts only the processors this process may run on; both answers are at
    // least 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
    return std::max(std::thread::hardware_concurrency(), 1u);
}

unsigned DeflateWorkersFor(unsigned processors)
{
    // e.g. 8 processors give min(7, 3) = 3 workers; 1 or 0 give none, and Wait's caller does all
    // the work.
    return std::min(processors > 0 ? processors - 1 : 0, kMaxDeflateWorkers);
}

}  // namespace host::package
