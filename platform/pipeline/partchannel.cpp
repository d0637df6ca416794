#include "platform/pipeline/partchannel.h"

#include <new>

namespace platform::pipeline {

PartChannel::PartChannel(std::size_t capacity) : _capacity(capacity ? capacity : 1) {}

HRESULT PartChannel::Put(SendKind kind, IUnknown* part)
{
    if (part == nullptr) return E_POINTER;
    SentPart entry{kind, CComPtr<IUnknown>(part)};
    std::unique_lock guard(_lock);
    ++_waitingWriters;
    _notFull.wait(guard, [&] { return FAILED(_abortReason) || _writingClosed || _queue.size() < _capacity; });
    --_waitingWriters;
    if (FAILED(_abortReason)) return _abortReason;
    if (_writingClosed) return E_UNEXPECTED;
    try {
        _queue.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;  // `entry` still holds the reference and gives it back after the lock
    }
    if (_queue.size() > _highWater) _highWater = _queue.size();
    // Before the reading stage can take the part, so the observer sees it as it was sent.
    if (_observer) _observer(kind, part);
    guard.unlock();
    _notEmpty.notify_one();
    return S_OK;
}

HRESULT PartChannel::CloseWriting()
{
    {
        std::lock_guard guard(_lock);
        if (_writingClosed) return S_FALSE;
        _writingClosed = true;
    }
    _notEmpty.notify_all();
    _notFull.notify_all();  // a writer waiting for room on another thread must not wait forever
    return S_OK;
}

HRESULT PartChannel::Take(SentPart& part)
{
    part = SentPart{};
    std::unique_lock guard(_lock);
    ++_waitingReaders;
    _notEmpty.wait(guard, [&] { return FAILED(_abortReason) || _writingClosed || !_queue.empty(); });
    --_waitingReaders;
    if (FAILED(_abortReason)) return _abortReason;
    if (_queue.empty()) return S_FALSE;
    part = std::move(_queue.front());
    _queue.pop_front();
    // A writer waiting for room is woken once the queue is down to half: it then puts several
    // parts in a row instead of handing over between the threads at every part.
    const bool wake = _waitingWriters > 0 && _queue.size() <= _capacity / 2;
    guard.unlock();
    if (wake) _notFull.notify_all();
    return S_OK;
}

void PartChannel::Abort(HRESULT reason)
{
    std::deque<SentPart> dropped;
    {
        std::lock_guard guard(_lock);
        if (FAILED(_abortReason)) return;
        _abortReason = FAILED(reason) ? reason : E_ABORT;
        dropped.swap(_queue);
    }
    _notEmpty.notify_all();
    _notFull.notify_all();
    // `dropped` releases the queued parts here, outside the lock: their owners may be anywhere.
}

PartChannel::Status PartChannel::GetStatus() const
{
    std::lock_guard guard(_lock);
    Status status;
    status.capacity = _capacity;
    status.queued = _queue.size();
    status.highWater = _highWater;
    status.waitingReaders = _waitingReaders;
    status.waitingWriters = _waitingWriters;
    status.writingClosed = _writingClosed;
    status.aborted = FAILED(_abortReason);
    status.abortReason = _abortReason;
    return status;
}

}  // namespace platform::pipeline
