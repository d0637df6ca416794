/*
 * Wraps filters so that each shutdown request is noted in a shared StopRecord before it is
 * forwarded. RecordStops wraps a filter, keeping its index in the chain. When the pipeline calls
 * InitializeFilter, the wrapper swaps in a RecordingControl built around the manager control it
 * was given. That control notes each RequestShutdown under the filter's index, then passes it on
 * unchanged. Every wrapper of a chain holds the same StopRecord through its shared_ptr. A mutex
 * guards the record's single slot, so Note and First may be called from different threads.
 */
#include "host/stoprecorder.h"

#include "platform/pipeline/comobject.h"

namespace host {

namespace {

using platform::pipeline::ComObject;

class RecordingControl final : public ComObject<IPrintPipelineManagerControl> {
public:
    RecordingControl(IPrintPipelineManagerControl* control, std::size_t index, std::shared_ptr<StopRecord> record)
        : _control(control), _index(index), _record(std::move(record))
    {
    }

    HRESULT RequestShutdown(HRESULT reason, IImgErrorInfo* errorInfo) override
    {
        _record->Note(_index, reason);
        // If there is no control to forward to, the request is still noted and reported as
        // accepted.
        return _control ? _control->RequestShutdown(reason, errorInfo) : S_OK;
    }
    HRESULT FilterFinished() override { return _control ? _control->FilterFinished() : S_OK; }

private:
    CComPtr<IPrintPipelineManagerControl> _control;
    std::size_t _index;
    std::shared_ptr<StopRecord> _record;
};

class RecordingFilter final : public ComObject<IPrintPipelineFilter> {
public:
    RecordingFilter(IPrintPipelineFilter* filter, std::size_t index, std::shared_ptr<StopRecord> record)
        : _filter(filter), _index(index), _record(std::move(record))
    {
    }

    HRESULT InitializeFilter(IInterFilterCommunicator* communicator, IPrintPipelinePropertyBag* propertyBag,
                             IPrintPipelineManagerControl* control) override
    {
        CComPtr<IPrintPipelineManagerControl> recording;
        // A null control is passed on as null, not wrapped, so nothing is noted for that filter.
        if (control) recording.Attach(new RecordingControl(control, _index, _record));
        return _filter->InitializeFilter(communicator, propertyBag, recording);
    }
    HRESULT ShutdownOperation() override { return _filter->ShutdownOperation(); }
    HRESULT StartOperation() override { return _filter->StartOperation(); }

private:
    CComPtr<IPrintPipelineFilter> _filter;
    std::size_t _index;
    std::shared_ptr<StopRecord> _record;
};

}  // namespace

void StopRecord::Note(std::size_t filter, HRESULT reason)
{
    std::lock_guard guard(_lock);
    // Every request after the first is dropped: filter 2 asking with E_FAIL, then filter 0 with
    // E_ABORT, leaves First as {2, E_FAIL}.
    if (!_first) _first = Request{filter, reason};
}

std::optional<StopRecord::Request> StopRecord::First() const
{
    std::lock_guard guard(_lock);
    return _first;
}

CComPtr<IPrintPipelineFilter> RecordStops(IPrintPipelineFilter* filter, std::size_t index, std::shared_ptr<StopRecord> record)
{
    CComPtr<IPrintPipelineFilter> recording;
    // A null filter gives a null result, which the caller must check.
    if (filter) recording.Attach(new RecordingFilter(filter, index, std::move(record)));
    return recording;
}

}  // namespace host
