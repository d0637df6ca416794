// Whole ZIP entries deflated on worker threads while the thread that writes the archive goes on.
// A job is one entry's bytes, with room for its deflated data made by the thread that submits it,
// so that the workers allocate nothing but their deflate streams; a worker deflates the bytes at
// the job's level, or only sums them for an entry stored as it is, and takes their CRC. Jobs are
// taken in the order submitted; the thread that waits for one runs queued jobs itself meanwhile,
// so a pool whose threads could not all start still finishes every job.
//
// Waking a thread costs a good part of what deflating a small page does, so a sleeping worker is
// woken only once the queue holds a few jobs, or some bytes, for every worker awake and for it; a
// worker that is awake takes job after job until none is left, and the thread that waits for a
// job wakes one for the jobs behind it. The workers hold back the signals that end the process,
// which thus reach the threads that expect them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/package/zip/deflater.h"

namespace host::package {

struct DeflateJob {
    // Set by the submitter.
    std::vector<unsigned char> input;
    bool store = false;                       // only the CRC is taken
    int level = 0;                            // zlib's, unless stored
    std::unique_ptr<unsigned char[]> output;  // Deflater::WholeBound(input.size()) bytes, unless stored

    // Set by the pool: valid once the job is done.
    std::size_t outputSize = 0;
    std::uint32_t crc = 0;
    HRESULT result = S_OK;

    DeflateJob() = default;
    DeflateJob(DeflateJob&& other) noexcept { *this = std::move(other); }
    DeflateJob& operator=(DeflateJob&& other) noexcept;

private:
    friend class DeflatePool;
    std::atomic<bool> _done{false};  // set under the pool's lock
    DeflateJob* _next = nullptr;     // the job queued after this one (under the pool's lock)
};

class DeflatePool {
public:
    // Starts `workers` threads, or as many as the system lets it.
    explicit DeflatePool(unsigned workers);
    // Drops the jobs still queued (they are never done), lets the running ones finish and ends the
    // threads.
    ~DeflatePool();
    DeflatePool(const DeflatePool&) = delete;
    DeflatePool& operator=(const DeflatePool&) = delete;

    unsigned Workers() const { return static_cast<unsigned>(_threads.size()); }

    // Queues `job`, which must stay in place until it is done or the pool is gone. Allocates
    // nothing, so it cannot fail once the caller counts the job as waiting.
    void Submit(DeflateJob& job) noexcept;
    bool IsDone(const DeflateJob& job);
    // The first failure of a job, once one failed.
    HRESULT Failure() const { return _failure.load(std::memory_order_acquire); }
    // Returns once `job` (submitted) is done; the calling thread runs queued jobs meanwhile, on
    // `deflater`, a stream of its own that it has no other use for until then.
    void Wait(DeflateJob& job, Deflater& deflater);

    // The work of a job, on `deflater`.
    static void Run(DeflateJob& job, Deflater& deflater);

private:
    void Work();
    // The oldest queued job, taken off the queue (under the lock).
    DeflateJob* Take();
    // Runs `job` on this thread (holding `lock` only before and after) and marks it done.
    void RunHere(DeflateJob& job, Deflater& deflater, std::unique_lock<std::mutex>& lock);

    std::mutex _lock;
    std::condition_variable _queued;    // a job was queued, or the pool is stopping
    std::condition_variable _finished;  // the job awaited is done
    const DeflateJob* _awaited = nullptr;
    // The queue, oldest first, linked through the jobs themselves.
    DeflateJob* _first = nullptr;
    DeflateJob* _last = nullptr;
    std::size_t _queuedJobs = 0;
    std::size_t _queuedBytes = 0;
    unsigned _sleeping = 0;  // workers waiting for jobs
    bool _stopping = false;
    std::atomic<HRESULT> _failure{S_OK};
    std::vector<std::thread> _threads;
};

// The number of processors this process may run on.
unsigned AvailableProcessors();
// The workers for a process on `processors`: one processor is left to the thread that writes the
// archive; past kMaxDeflateWorkers, more were slower, as that thread cannot keep them busy and each
// costs wake-ups and a deflate stream of its own (about 270 KB).
inline constexpr unsigned kMaxDeflateWorkers = 3;
unsigned DeflateWorkersFor(unsigned processors);

}  // namespace host::package
