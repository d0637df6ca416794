// One stage's reports to the pipeline: shutdown requests with their reasons and "finished"
// notices, recorded for the job's report. A listener (the pipeline runner, the host) hears each
// shutdown request as it comes, on the reporting filter's thread.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "platform/pipeline/comobject.h"
#include "platform/pipeline/filterpipeline.h"

namespace platform::pipeline {

class ManagerControl final : public ComObject<IPrintPipelineManagerControl> {
public:
    using ShutdownListener = std::function<void(HRESULT reason)>;

    explicit ManagerControl(ShutdownListener listener = nullptr) : _listener(std::move(listener)) {}

    // Recorded, then passed to the listener (outside any lock: it may call back into filters).
    HRESULT RequestShutdown(HRESULT reason, IImgErrorInfo* errorInfo) override;
    HRESULT FilterFinished() override;

    std::vector<HRESULT> ShutdownRequests() const;
    unsigned FinishedCalls() const;

private:
    const ShutdownListener _listener;
    mutable std::mutex _lock;
    std::vector<HRESULT> _shutdownRequests;
    unsigned _finishedCalls = 0;
};

}  // namespace platform::pipeline
