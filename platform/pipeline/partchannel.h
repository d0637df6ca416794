// The bounded queue between two stages. The writing stage puts parts in call order and waits
// while the queue is full, until the reading stage has taken it down to half; the reading stage
// takes them in the same order and waits while it is empty. Closing the writing side lets the reader run dry; aborting wakes everyone with a failure
// and drops what is queued. Memory thus stays bounded by the capacity, however long the job.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/pipeline/sentpart.h"

namespace platform::pipeline {

class PartChannel {
public:
    static constexpr std::size_t kDefaultCapacity = 16;

    // A capacity of 0 is taken as 1.
    explicit PartChannel(std::size_t capacity = kDefaultCapacity);
    PartChannel(const PartChannel&) = delete;
    PartChannel& operator=(const PartChannel&) = delete;

    // Queues `part` with a reference of its own, waiting for room. E_POINTER for null;
    // E_UNEXPECTED after CloseWriting; the abort reason once aborted (also while waiting).
    HRESULT Put(SendKind kind, IUnknown* part);
    // Ends the writing side: S_OK the first time, S_FALSE afterwards.
    HRESULT CloseWriting();

    // The next part, waiting for one. S_FALSE with an empty `part` once the writing side is closed
    // and every part was taken; the abort reason once aborted.
    HRESULT Take(SentPart& part);

    // Fails every waiting and later Put and Take with `reason` (a failure; E_ABORT by default) and
    // releases the queued parts. Only the first reason counts.
    void Abort(HRESULT reason = E_ABORT);

    struct Status {
        std::size_t capacity = 0;
        std::size_t queued = 0;
        std::size_t highWater = 0;       // the most parts ever queued at once
        std::size_t waitingReaders = 0;  // Take calls waiting for a part
        std::size_t waitingWriters = 0;  // Put calls waiting for room
        bool writingClosed = false;
        bool aborted = false;
        HRESULT abortReason = S_OK;
    };
    Status GetStatus() const;

    // Told of every part that Put queues, in the order put, on the putting thread, before the
    // reading side can take it (the host's trace and checks watch each stage's output through
    // it). Called with the channel locked: it must not use the channel. Set before any Put.
    using Observer = std::function<void(SendKind kind, IUnknown* part)>;
    void SetObserver(Observer observer) { _observer = std::move(observer); }

private:
    const std::size_t _capacity;
    mutable std::mutex _lock;
    std::condition_variable _notEmpty;
    std::condition_variable _notFull;
    std::deque<SentPart> _queue;
    std::size_t _highWater = 0;
    std::size_t _waitingReaders = 0;
    std::size_t _waitingWriters = 0;
    bool _writingClosed = false;
    HRESULT _abortReason = S_OK;  // a failure once aborted
    Observer _observer;
};

using PartChannelPtr = std::shared_ptr<PartChannel>;

}  // namespace platform::pipeline
