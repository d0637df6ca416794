// Running a prepared job through a chain of filters in one call, keeping everything the last
// filter sent: the harness of filter tests.
#pragma once

#include <mutex>
#include <vector>

#include "platform/pipeline/pipelinerunner.h"

namespace platform::pipeline {

// A source that sends `parts` in order, each through the Send call of its kind.
PartSource SourceFromParts(std::vector<SentPart> parts);

// Keeps every part a sink receives, in order (safe to read from another thread meanwhile).
class PartRecorder {
public:
    HRESULT Receive(const SentPart& part);
    std::vector<SentPart> Parts() const;
    // A sink that records into this recorder, which must outlive the run.
    PartSink Sink();

private:
    mutable std::mutex _lock;
    std::vector<SentPart> _parts;
};

struct JobRun {
    PipelineReport report;
    std::vector<SentPart> received;  // what the last filter sent, in order, with its Send call
};

JobRun RunJob(std::vector<CComPtr<IPrintPipelineFilter>> filters, IPrintPipelinePropertyBag* propertyBag,
              PartFactoryPtr factory, std::vector<SentPart> parts, PipelineOptions options = {});

}  // namespace platform::pipeline
