/*
 * Records a stage's shutdown requests and finished notices under one lock, so the runner can read
 * them from other threads.
 */
#include "platform/pipeline/managercontrol.h"

#include <new>

namespace platform::pipeline {

HRESULT ManagerControl::RequestShutdown(HRESULT reason, IImgErrorInfo*)
{
    try {
        std::lock_guard guard(_lock);
        _shutdownRequests.push_back(reason);
    } catch (const std::bad_alloc&) {
        // The request still stops the job below; only its record is lost.
    }
    // The listener runs after the lock is released, even when recording the reason failed.
    if (_listener) _listener(reason);
    return S_OK;
}

HRESULT ManagerControl::FilterFinished()
{
    std::lock_guard guard(_lock);
    ++_finishedCalls;
    return S_OK;
}

std::vector<HRESULT> ManagerControl::ShutdownRequests() const
{
    std::lock_guard guard(_lock);
    return _shutdownRequests;
}

unsigned ManagerControl::FinishedCalls() const
{
    std::lock_guard guard(_lock);
    return _finishedCalls;
}

}  // namespace platform::pipeline
