// Runs a chain of filters over one job, as the print pipeline does: a source puts the job's parts
// into the first channel, each filter's StartOperation runs on a thread of its own between a
// bounded channel in and one out, and a sink takes what the last filter sends.
//
// The host plugs in its package reader as the source and its package writer as the sink; tests
// use a JobBuilder's parts and a recording sink (see jobrun.h).
//
// Stopping: a filter's RequestShutdown, a failing source or sink, or Cancel stops the job: every
// channel is aborted at once (blocked GetXpsPart and Send calls fail with E_ABORT) and every
// filter's ShutdownOperation is called (from the pipeline's supervising thread, or from the
// thread calling Cancel), so that every StartOperation returns. When a filter's StartOperation
// returns, its output is closed if the filter did not close it, and its input is aborted, so
// neither the stage after nor the stage before it can wait for it forever.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/pipeline/channelreader.h"
#include "platform/pipeline/channelwriter.h"
#include "platform/pipeline/managercontrol.h"

namespace platform::pipeline {

// Sends the job's parts in document order to `writer` (the first channel); the pipeline closes
// the writer when the source returns. A failure stops the job.
using PartSource = std::function<HRESULT(IXpsDocumentConsumer* writer)>;
// Takes each part that the last filter sent, in order. A failure stops the job.
using PartSink = std::function<HRESULT(const SentPart& part)>;

struct PipelineOptions {
    std::size_t channelCapacity = PartChannel::kDefaultCapacity;
    // Told of every shutdown request (after the job was stopped), on the requesting filter's
    // thread: for the host's log.
    std::function<void(std::size_t stage, HRESULT reason)> onShutdownRequest;
};

struct StageReport {
    HRESULT initializeResult = S_OK;
    bool started = false;       // StartOperation was called
    HRESULT startResult = S_OK; // what StartOperation answered
    bool closedOutput = false;  // the filter closed its output itself (CloseSender)
    std::vector<HRESULT> shutdownRequests;
    unsigned finishedCalls = 0;
};

struct PipelineReport {
    HRESULT sourceResult = S_OK;
    HRESULT sinkResult = S_OK;
    std::vector<StageReport> stages;
    bool stopped = false;      // by a shutdown request, Cancel, or a failing source or sink
    HRESULT stopReason = S_OK;

    // S_OK for a job that went through: not stopped, every filter initialised and returned a
    // success, source and sink fine. Otherwise the stop reason or the first failure.
    HRESULT Result() const;
};

class FilterPipeline {
public:
    FilterPipeline(std::vector<CComPtr<IPrintPipelineFilter>> filters, CComPtr<IPrintPipelinePropertyBag> propertyBag,
                   PartFactoryPtr factory, PipelineOptions options = {});
    // Cancels and waits when the job still runs.
    ~FilterPipeline();
    FilterPipeline(const FilterPipeline&) = delete;
    FilterPipeline& operator=(const FilterPipeline&) = delete;

    // Calls every filter's InitializeFilter in chain order on this thread, then starts the source,
    // the filters and the sink on threads of their own. A failed initialisation, or a shutdown
    // request during it, starts nothing and is answered. Once only.
    HRESULT Start(PartSource source, PartSink sink);
    // Stops the job (see above) with `reason`, calling ShutdownOperation from this thread.
    void Cancel(HRESULT reason = E_ABORT);
    // Calls every filter's ShutdownOperation from this thread without stopping the channels: the
    // filters are asked to finish, and the stages drain as the filters decide.
    void ShutdownFilters();
    // Waits for the source, every filter and the sink to end; then the report. Not from the
    // source, sink or a filter (their threads are the ones waited for).
    PipelineReport Wait();
    // Start and Wait.
    PipelineReport Run(PartSource source, PartSink sink);

    std::size_t FilterCount() const { return _filters.size(); }
    // Channel i feeds filter i; channel FilterCount() feeds the sink.
    const PartChannelPtr& Channel(std::size_t index) const { return _channels.at(index); }

private:
    struct State;

    void CallShutdownOperations();
    void RunSource(PartSource source);
    void RunStage(std::size_t index);
    void RunSink(PartSink sink);
    void Supervise();

    std::vector<CComPtr<IPrintPipelineFilter>> _filters;
    CComPtr<IPrintPipelinePropertyBag> _propertyBag;
    PartFactoryPtr _factory;
    std::vector<PartChannelPtr> _channels;
    std::vector<CComPtr<ManagerControl>> _controls;
    std::vector<CComPtr<IInterFilterCommunicator>> _communicators;
    // Shared with the manager controls, which filters may keep beyond the pipeline's life.
    std::shared_ptr<State> _state;
    std::atomic<bool> _shutdownCalled{false};
    bool _startCalled = false;
    bool _waited = false;

    std::vector<std::thread> _threads;
    std::thread _supervisor;
    PipelineReport _report;  // each thread fills its own fields; read after joining
};

}  // namespace platform::pipeline
