/*
 * Runs a chain of print filters on threads joined by part channels. The source writes into the
 * first channel, stage i reads channel i and writes channel i+1, and the sink drains the last
 * channel. Start initializes the filters in order, then launches the supervisor, source, stage and
 * sink threads; Wait joins them and fills the report. A shared State keeps the first stop reason
 * and aborts every channel. After a stop, the filters' ShutdownOperation calls run at most once.
 */
#include "platform/pipeline/pipelinerunner.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>

#include "platform/pipeline/interfiltercommunicator.h"

namespace platform::pipeline {

// Whether and why the job was stopped, and whether every thread has ended.
struct FilterPipeline::State {
    std::mutex lock;
    std::condition_variable changed;
    bool stopped = false;
    HRESULT stopReason = S_OK;
    bool finished = false;
    std::vector<PartChannelPtr> channels;

    // The first reason counts. Aborting the channels needs nothing from any filter, so it happens
    // at once on the calling thread, whatever that thread holds.
    void Stop(HRESULT reason)
    {
        {
            std::lock_guard guard(lock);
            if (stopped) return;
            stopped = true;
            // A success code given as a reason is recorded as E_ABORT, so a stopped job never
            // reports success.
            stopReason = FAILED(reason) ? reason : E_ABORT;
        }
        // Runs outside the lock; `channels` is filled in the constructor before any control exists
        // that could call Stop.
        for (const PartChannelPtr& channel : channels) channel->Abort(E_ABORT);
        changed.notify_all();
    }
};

HRESULT PipelineReport::Result() const
{
    // Checked in this order: the stop reason, then each stage (initialization failure, never
    // started, start failure), then the source, then the sink. A stage that never started but has
    // no failure recorded gives E_UNEXPECTED.
    if (stopped) return stopReason;
    for (const StageReport& stage : stages) {
        if (FAILED(stage.initializeResult)) return stage.initializeResult;
        if (!stage.started) return E_UNEXPECTED;
        if (FAILED(stage.startResult)) return stage.startResult;
    }
    if (FAILED(sourceResult)) return sourceResult;
    if (FAILED(sinkResult)) return sinkResult;
    return S_OK;
}

FilterPipeline::FilterPipeline(std::vector<CComPtr<IPrintPipelineFilter>> filters, CComPtr<IPrintPipelinePropertyBag> propertyBag,
                               PartFactoryPtr factory, PipelineOptions options)
    : _filters(std::move(filters)),
      _propertyBag(std::move(propertyBag)),
      _factory(factory ? std::move(factory) : std::make_shared<PartFactory>()),
      _state(std::make_shared<State>())
{
    // There is one more channel than filters. With two filters, channels 0, 1 and 2 link the
    // source to stage 0, stage 0 to stage 1, and stage 1 to the sink.
    for (std::size_t i = 0; i <= _filters.size(); ++i) _channels.push_back(std::make_shared<PartChannel>(options.channelCapacity));
    _state->channels = _channels;
    _report.stages.resize(_filters.size());
    // Each control holds only a weak reference, so a shutdown request arriving after the pipeline
    // is gone stops nothing, though the onShutdownRequest callback still runs.
    std::weak_ptr<State> state = _state;
    for (std::size_t i = 0; i < _filters.size(); ++i) {
        CComPtr<ManagerControl> control;
        control.Attach(new ManagerControl([state, i, tell = options.onShutdownRequest](HRESULT reason) {
            if (auto alive = state.lock()) alive->Stop(reason);
            if (tell) tell(i, reason);
        }));
        _controls.push_back(control);
    }
}

FilterPipeline::~FilterPipeline()
{
    // A job that was started but never waited for is cancelled and joined, so that no thread
    // outlives the members it uses.
    if (_startCalled && !_waited) {
        Cancel();
        Wait();
    }
}

HRESULT FilterPipeline::Start(PartSource source, PartSink sink)
{
    // The flag is set before anything can fail, so a failed Start cannot be retried.
    if (_startCalled) return E_UNEXPECTED;
    _startCalled = true;

    HRESULT failure = S_OK;
    // The loop ends at the first failure, so the stages after it keep their initializeResult
    // untouched.
    for (std::size_t i = 0; i < _filters.size() && SUCCEEDED(failure); ++i) {
        CComPtr<IInterFilterCommunicator> communicator;
        try {
            CComPtr<IXpsDocumentProvider> reader;
            reader.Attach(new ChannelReader(_channels[i]));
            CComPtr<IXpsDocumentConsumer> writer;
            writer.Attach(new ChannelWriter(_channels[i + 1], _factory));
            communicator.Attach(new InterFilterCommunicator(reader, writer));
            _communicators.push_back(communicator);
        } catch (const std::bad_alloc&) {
            _report.stages[i].initializeResult = failure = E_OUTOFMEMORY;
            break;
        }
        // A null filter counts as an E_POINTER initialization failure.
        HRESULT hr = _filters[i] ? _filters[i]->InitializeFilter(communicator, _propertyBag, _controls[i]) : E_POINTER;
        _report.stages[i].initializeResult = hr;
        if (FAILED(hr)) failure = hr;
    }
    if (SUCCEEDED(failure)) {
        std::lock_guard guard(_state->lock);
        // A filter may have requested shutdown during InitializeFilter; such a request ends the
        // job here, before any thread starts.
        if (_state->stopped) failure = _state->stopReason;
    }
    if (FAILED(failure)) {
        _state->Stop(failure);
        // No supervisor thread exists yet, so the shutdown calls are made directly.
        CallShutdownOperations();
        return failure;
    }

    try {
        _supervisor = std::thread(&FilterPipeline::Supervise, this);
        _threads.emplace_back(&FilterPipeline::RunSource, this, std::move(source));
        for (std::size_t i = 0; i < _filters.size(); ++i) _threads.emplace_back(&FilterPipeline::RunStage, this, i);
        _threads.emplace_back(&FilterPipeline::RunSink, this, std::move(sink));
    } catch (const std::system_error&) {
        failure = E_OUTOFMEMORY;
    } catch (const std::bad_alloc&) {
        failure = E_OUTOFMEMORY;
    }
    if (FAILED(failure)) _state->Stop(failure);  // what did start then ends; Wait joins it
    return failure;
}

void FilterPipeline::RunSource(PartSource source)
{
    CComPtr<IXpsDocumentConsumer> writer;
    writer.Attach(new ChannelWriter(_channels.front(), _factory));
    HRESULT hr = source ? source(writer) : S_OK;
    // Closed even when the source failed, so the first stage sees the end of its input.
    _channels.front()->CloseWriting();
    _report.sourceResult = hr;
    if (FAILED(hr)) _state->Stop(hr);
}

void FilterPipeline::RunStage(std::size_t index)
{
    // Set before StartOperation, so the report can tell a stage that ran from one that was never
    // launched.
    _report.stages[index].started = true;
    HRESULT hr = _filters[index]->StartOperation();
    _report.stages[index].startResult = hr;
    // The stage is over: its output ends with it, and nobody reads its input any more. A failure
    // stops the job before the input is aborted, so that the stage before, failing on the abort,
    // cannot make the abort the job's reason.
    _report.stages[index].closedOutput = _channels[index + 1]->CloseWriting() == S_FALSE;
    if (FAILED(hr)) _state->Stop(hr);
    _channels[index]->Abort(E_ABORT);
}

void FilterPipeline::RunSink(PartSink sink)
{
    const PartChannelPtr& channel = _channels.back();
    HRESULT hr = S_OK;
    for (;;) {
        SentPart part;
        hr = channel->Take(part);
        // S_FALSE from Take marks the normal end of the channel; the report records it as S_OK.
        if (hr == S_FALSE) {
            hr = S_OK;
            break;
        }
        // Any failure from Take ends the loop and becomes the sink's result, including the one
        // that follows an abort.
        if (FAILED(hr)) break;
        if (sink) {
            // A sink failure stops the job; with no sink, parts are taken and dropped.
            hr = sink(part);
            if (FAILED(hr)) {
                _state->Stop(hr);
                break;
            }
        }
    }
    channel->Abort(E_ABORT);
    _report.sinkResult = hr;
}

void FilterPipeline::Supervise()
{
    std::unique_lock guard(_state->lock);
    // Wakes on Stop or on Wait setting `finished`; the predicate also catches a stop that happened
    // before this wait began.
    _state->changed.wait(guard, [&] { return _state->stopped || _state->finished; });
    bool stopped = _state->stopped;
    guard.unlock();
    // Filters hear of the stop from here rather than inside the RequestShutdown call of one of
    // them, which may hold locks of its own.
    if (stopped) CallShutdownOperations();
}

void FilterPipeline::CallShutdownOperations()
{
    // The exchange lets the calls happen only once, even when Start's failure path, Cancel,
    // ShutdownFilters and the supervisor all reach this point.
    if (_shutdownCalled.exchange(true)) return;
    for (const CComPtr<IPrintPipelineFilter>& filter : _filters) {
        if (filter) filter->ShutdownOperation();
    }
}

void FilterPipeline::Cancel(HRESULT reason)
{
    _state->Stop(reason);
    CallShutdownOperations();
}

void FilterPipeline::ShutdownFilters() { CallShutdownOperations(); }

PipelineReport FilterPipeline::Wait()
{
    // Without a Start there is nothing to join and _waited stays false. A repeated Wait skips
    // joining and only refreshes the report.
    if (_waited || !_startCalled) {
        _waited = _startCalled;
    } else {
        for (std::thread& thread : _threads) {
            if (thread.joinable()) thread.join();
        }
        {
            std::lock_guard guard(_state->lock);
            // Set only after every worker has been joined, so when no stop occurred the supervisor
            // exits without calling shutdown.
            _state->finished = true;
        }
        _state->changed.notify_all();
        if (_supervisor.joinable()) _supervisor.join();
        _waited = true;
    }
    // Read after the joins; `stages` was sized to the filter count, which matches the number of
    // controls.
    for (std::size_t i = 0; i < _controls.size(); ++i) {
        _report.stages[i].shutdownRequests = _controls[i]->ShutdownRequests();
        _report.stages[i].finishedCalls = _controls[i]->FinishedCalls();
    }
    {
        std::lock_guard guard(_state->lock);
        _report.stopped = _state->stopped;
        _report.stopReason = _state->stopReason;
    }
    return _report;
}

PipelineReport FilterPipeline::Run(PartSource source, PartSink sink)
{
    HRESULT hr = Start(std::move(source), std::move(sink));
    (void)hr;  // the report tells
    return Wait();
}

}  // namespace platform::pipeline
