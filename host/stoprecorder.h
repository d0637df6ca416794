// Which filter asked first for the job to stop, and why: the filter that a stop message names.
// Once one filter has stopped the job, the others fail too and ask the same, so the first request
// is the one that counts. Each filter is wrapped so that its manager control takes note before the
// pipeline hears of the request.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "platform/com/comptr.h"
#include "platform/pipeline/filterpipeline.h"

namespace host {

class StopRecord {
public:
    struct Request {
        std::size_t filter = 0;  // 0-based place in the chain
        HRESULT reason = S_OK;
    };

    void Note(std::size_t filter, HRESULT reason);
    std::optional<Request> First() const;

private:
    mutable std::mutex _lock;
    std::optional<Request> _first;
};

// `filter` as the pipeline sees it, with its shutdown requests noted in `record` under `index`.
CComPtr<IPrintPipelineFilter> RecordStops(IPrintPipelineFilter* filter, std::size_t index, std::shared_ptr<StopRecord> record);

}  // namespace host
