#include "host/package/zip/deflatepool.h"

#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <system_error>

#include "host/package/zip/removalonsignal.h"

namespace host::package {

DeflatePool::DeflatePool(unsigned workers)
{
    // The threads start with the signals held, and keep them held.
    SignalsHeld held;
    for (unsigned i = 0; i < workers; ++i) {
        try {
            _threads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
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
        _queue.clear();
    }
    _queued.notify_all();
    for (std::thread& thread : _threads) thread.join();
}

void DeflatePool::Submit(DeflateJob& job)
{
    {
        std::lock_guard guard(_lock);
        job._done = false;
        _queue.push_back(&job);
    }
    _queued.notify_one();
}

bool DeflatePool::IsDone(const DeflateJob& job)
{
    std::lock_guard guard(_lock);
    return job._done;
}

void DeflatePool::RunHere(DeflateJob& job, Deflater& deflater, std::unique_lock<std::mutex>& lock)
{
    lock.unlock();
    Run(job, deflater);
    lock.lock();
    if (FAILED(job.result) && SUCCEEDED(_failure.load(std::memory_order_relaxed))) _failure.store(job.result, std::memory_order_release);
    job._done = true;
    _finished.notify_all();
}

void DeflatePool::Wait(DeflateJob& job)
{
    std::unique_lock lock(_lock);
    while (!job._done) {
        if (_queue.empty()) {
            _finished.wait(lock);
            continue;
        }
        DeflateJob* next = _queue.front();
        _queue.pop_front();
        RunHere(*next, _waiterDeflater, lock);
    }
}

void DeflatePool::Work()
{
    Deflater deflater;
    std::unique_lock lock(_lock);
    for (;;) {
        _queued.wait(lock, [this] { return _stopping || !_queue.empty(); });
        if (_stopping) return;
        DeflateJob* job = _queue.front();
        _queue.pop_front();
        RunHere(*job, deflater, lock);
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
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
    return std::max(std::thread::hardware_concurrency(), 1u);
}

unsigned DeflateWorkersFor(unsigned processors)
{
    return std::min(processors > 0 ? processors - 1 : 0, kMaxDeflateWorkers);
}

}  // namespace host::package
