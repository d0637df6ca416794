/*
 * Runs a list of parts through a filter pipeline and collects what leaves its end. SourceFromParts
 * feeds the parts to the first writer, and PartRecorder's sink stores, under a lock, each part the
 * pipeline hands out.
 */
#include "platform/pipeline/jobrun.h"

#include <new>

namespace platform::pipeline {

PartSource SourceFromParts(std::vector<SentPart> parts)
{
    return [parts = std::move(parts)](IXpsDocumentConsumer* writer) -> HRESULT {
        for (const SentPart& part : parts) {
            HRESULT hr = SendPart(writer, part.kind, part.part);
            // The first failed send ends the feed with its HRESULT; later parts are not sent.
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    };
}

HRESULT PartRecorder::Receive(const SentPart& part)
{
    try {
        std::lock_guard guard(_lock);
        _parts.push_back(part);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

std::vector<SentPart> PartRecorder::Parts() const
{
    std::lock_guard guard(_lock);
    return _parts;
}

PartSink PartRecorder::Sink()
{
    return [this](const SentPart& part) { return Receive(part); };
}

JobRun RunJob(std::vector<CComPtr<IPrintPipelineFilter>> filters, IPrintPipelinePropertyBag* propertyBag,
              PartFactoryPtr factory, std::vector<SentPart> parts, PipelineOptions options)
{
    PartRecorder recorder;
    JobRun run;
    {
        // The pipeline is destroyed at the end of this block, before the recorder's parts are
        // copied; the recorder, declared first, outlives the sink that points at it.
        FilterPipeline pipeline(std::move(filters), propertyBag, std::move(factory), options);
        run.report = pipeline.Run(SourceFromParts(std::move(parts)), recorder.Sink());
    }
    run.received = recorder.Parts();
    return run;
}

}  // namespace platform::pipeline
