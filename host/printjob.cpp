/*
 * Runs one print job from input package to output package. It checks the job's files, opens the
 * reader, and optionally makes a job-ticket part. It then opens the writer and an optional trace,
 * publishes the property bag, and wraps each filter so its stop requests land in one shared
 * StopRecord. While the pipeline runs, each channel's observer counts parts and pages, traces them
 * and feeds the discard checks. Afterwards the job's fate is decided in a fixed order: pipeline
 * failure, discard violations, trace failure, then the writer's Finish, the caller's hook and
 * Commit.
 */
#include "host/printjob.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "host/package/hresulttext.h"
#include "host/jobfiles.h"
#include "host/package/xps/packagereader.h"
#include "host/sequenceticket.h"
#include "host/stagetrace.h"
#include "host/stoprecorder.h"
#include "platform/pipeline/discardcheck.h"
#include "platform/pipeline/jobproperties.h"
#include "platform/pipeline/pipelinerunner.h"
#include "platform/pipeline/propertybag.h"
#include "platform/text/wide.h"

namespace host {

namespace {

using platform::pipeline::DiscardCheck;
using platform::pipeline::FilterPipeline;
using platform::pipeline::Part;
using platform::pipeline::PartFactory;
using platform::pipeline::PipelineReport;
using platform::pipeline::SendKind;
using platform::pipeline::SentPart;
using platform::text::ToUtf8;

// The pipeline's own job properties go in first, then the user's in order, so a user's value for
// the same name is added after them. The loop stops at the first failing call.
HRESULT PublishProperties(IPrintPipelinePropertyBag* bag, const JobSettings& settings)
{
    platform::pipeline::JobProperties properties;
    properties.defaultPrintTicket = settings.userTicket;
    properties.printerName = settings.printerName;
    HRESULT hr = platform::pipeline::PublishJobProperties(bag, properties);
    for (std::size_t i = 0; i < settings.properties.size() && SUCCEEDED(hr); ++i) {
        const JobProperty& property = settings.properties[i];
        VARIANT value;
        VariantInit(&value);
        CComBSTR text;
        if (property.number) {
            value.vt = VT_I4;
            value.lVal = *property.number;
        } else {
            // The length is passed so the BSTR holds all of the text. `text` owns the string and
            // `value` only borrows it for AddProperty, which is why `value` is never cleared.
            text = CComBSTR(static_cast<int>(property.text.size()), property.text.c_str());
            if (!text) return E_OUTOFMEMORY;
            value.vt = VT_BSTR;
            value.bstrVal = text;
        }
        hr = bag->AddProperty(property.name.c_str(), &value);
    }
    return hr;
}

// Numbers filters from 1 for messages: index 0 with name "x" gives "filter 1 (x)".
std::string FilterLabel(const std::vector<LoadedFilter>& filters, std::size_t index)
{
    return "filter " + std::to_string(index + 1) + " (" + filters[index].name + ")";
}

// Stage 0 is the reader and stage s is filter s-1, so stage 2 gives "filter 2 (...)".
std::string StageLabel(const std::vector<LoadedFilter>& filters, std::size_t stage)
{
    return stage == 0 ? std::string("the package reader") : FilterLabel(filters, stage - 1);
}

// What the job's failure comes down to. The input's own faults come first (a filter that could
// not read a part fails because of them), then the output's, then the filter that asked first to
// stop the job, then any filter that failed without asking.
void ExplainFailure(const JobSettings& settings, const std::vector<LoadedFilter>& filters, const PipelineReport& report,
                    PackageReader& reader, const PackageWriter& writer, const StopRecord& stops, JobOutcome& outcome)
{
    // Lets reads already begun end first, so that ReadError below takes in their failures too.
    reader.FinishBegunReads();
    if (PackageError error = reader.ReadError(); FAILED(error.code)) {
        outcome.exitCode = kExitBadInput;
        outcome.message = settings.input + ": " + error.message;
        return;
    }
    if (PackageError error = writer.Error(); FAILED(error.code)) {
        outcome.exitCode = kExitCannotWrite;
        outcome.message = error.message;
        return;
    }
    outcome.exitCode = kExitStoppedByFilter;
    // A request that only followed the stop (a filter failing quietly stopped the job, and the
    // next one asked to stop once its input failed) names the wrong filter: the request that
    // counts carries the reason the job was stopped for.
    std::optional<StopRecord::Request> first = stops.First();
    // Example: filter 1 fails quietly and the job stops with its HRESULT, then filter 2 asks to
    // stop with another reason. The reasons differ, so filter 2 is passed over here.
    if (first && (!report.stopped || first->reason == report.stopReason)) {
        outcome.message = "the job was stopped by " + FilterLabel(filters, first->filter) + ": " + DescribeHresult(first->reason);
        outcome.filter = first->filter;
        return;
    }
    for (std::size_t i = 0; i < report.stages.size(); ++i) {
        const platform::pipeline::StageReport& stage = report.stages[i];
        // A stage that started, ended with the very reason the job stopped for, and asked nothing
        // is the one that failed quietly.
        if (report.stopped && stage.started && stage.startResult == report.stopReason && stage.shutdownRequests.empty()) {
            outcome.message = FilterLabel(filters, i) + " failed: " + DescribeHresult(stage.startResult);
            outcome.filter = i;
            return;
        }
    }
    for (std::size_t i = 0; i < report.stages.size(); ++i) {
        const platform::pipeline::StageReport& stage = report.stages[i];
        if (FAILED(stage.initializeResult)) {
            outcome.message = FilterLabel(filters, i) + " could not be initialised: " + DescribeHresult(stage.initializeResult);
            outcome.filter = i;
            return;
        }
    }
    for (std::size_t i = 0; i < report.stages.size(); ++i) {
        const platform::pipeline::StageReport& stage = report.stages[i];
        // E_ABORT is not taken as a cause here, so a stage ending with it is not named.
        if (stage.started && FAILED(stage.startResult) && stage.startResult != E_ABORT) {
            outcome.message = FilterLabel(filters, i) + " failed: " + DescribeHresult(stage.startResult);
            outcome.filter = i;
            return;
        }
    }
    if (FAILED(report.sourceResult) && report.sourceResult != E_ABORT) {
        outcome.exitCode = kExitBadInput;
        outcome.message = settings.input + ": the parts could not be read: " + DescribeHresult(report.sourceResult);
        return;
    }
    // No stage accounts for the failure, so the first request is named even though its reason
    // differs from the stop reason.
    if (first) {
        outcome.message = "the job was stopped by " + FilterLabel(filters, first->filter) + ": " + DescribeHresult(first->reason);
        outcome.filter = first->filter;
        return;
    }
    // Last resort: only the pipeline's overall result is left to tell.
    outcome.message = "the job failed: " + DescribeHresult(report.Result());
}

}  // namespace

std::optional<JobProperty> ParseJobProperty(const std::string& text)
{
    std::size_t equals = text.find('=');
    // A missing '=' or one in first place, which leaves no name, is not a property. Splitting at
    // the first '=' keeps later ones in the value: "A=b=c" gives name "A", text "b=c".
    if (equals == std::string::npos || equals == 0) return std::nullopt;
    JobProperty property;
    property.name = platform::text::FromUtf8(text.substr(0, equals));
    std::string value = text.substr(equals + 1);
    property.text = platform::text::FromUtf8(value);
    // `digits` is where the digits must start, after an optional sign. "-" has no digit after its
    // sign and stays text only, while "+42" becomes the number 42.
    std::size_t digits = !value.empty() && (value[0] == '-' || value[0] == '+') ? 1 : 0;
    bool integer = value.size() > digits && value.find_first_not_of("0123456789", digits) == std::string::npos;
    if (integer) {
        errno = 0;
        // Text is always kept. The number is set only when strtoll reports no range error and the
        // value fits 32 bits, so "3000000000" stays a string.
        long long number = std::strtoll(value.c_str(), nullptr, 10);
        if (errno == 0 && number >= INT32_MIN && number <= INT32_MAX) property.number = static_cast<LONG>(number);
    }
    return property;
}

JobOutcome RunPrintJob(const JobSettings& settings, const std::vector<LoadedFilter>& filters, const BeforeOutputIsPlaced& beforePlacing)
{
    JobOutcome outcome;
    // One count for the reader plus one per filter.
    outcome.stages.resize(filters.size() + 1);
    // Each early return hands back a copy of the outcome with its exit code and message set.
    auto fail = [&](int exitCode, std::string message) {
        outcome.exitCode = exitCode;
        outcome.message = std::move(message);
        return outcome;
    };
    int refusal = kExitDone;
    std::string problem;
    if (!CheckJobFiles(settings, refusal, problem)) return fail(refusal, problem);

    auto factory = std::make_shared<PartFactory>();
    std::unique_ptr<PackageReader> reader;
    PackageError error;
    HRESULT hr = PackageReader::Open(settings.input, factory, reader, error);
    if (FAILED(hr)) return fail(kExitBadInput, settings.input + ": " + error.message);

    CComPtr<Part> jobTicket;
    if (!settings.jobTicket.empty()) {
        hr = MakeJobTicketPart(*factory, settings.jobTicket, jobTicket);
        if (FAILED(hr)) return fail(kExitUsage, "the job ticket cannot be added to the job: " + DescribeHresult(hr));
    }

    std::unique_ptr<PackageWriter> writer;
    // The output name kStandardStream sends the package to standard output instead of a temporary
    // file that is renamed.
    hr = settings.output == kStandardStream ? PackageWriter::CreateOnStream(STDOUT_FILENO, "standard output", writer, error)
                                            : PackageWriter::Create(settings.output, writer, error);
    if (FAILED(hr)) return fail(kExitCannotWrite, error.message);
    writer->AddPackageOnlyParts(reader->PackageOnlyParts(), reader->PackageRelationships());
    // The callback holds `reader` by reference. `reader` is declared before `writer`, so it is
    // destroyed after it.
    writer->SetUnsentParts([&reader](const std::u16string& name, CComPtr<Part>& part, bool& leftOut) {
        return reader->UnsentPart(name, part, leftOut);
    });

    std::unique_ptr<StageTrace> trace;
    if (!settings.traceFile.empty()) {
        trace = std::make_unique<StageTrace>();
        if (FAILED(trace->Open(settings.traceFile, problem))) return fail(kExitCannotWrite, problem);
    }

    CComPtr<IPrintPipelinePropertyBag> bag;
    bag.Attach(new platform::pipeline::PropertyBag());
    hr = PublishProperties(bag, settings);
    if (FAILED(hr)) return fail(kExitUsage, "the job's properties cannot be published: " + DescribeHresult(hr));

    auto stops = std::make_shared<StopRecord>();
    std::vector<CComPtr<IPrintPipelineFilter>> chain;
    // Each filter is wrapped with its chain index, so a stop request can be traced back to the
    // filter that made it.
    for (std::size_t i = 0; i < filters.size(); ++i) chain.push_back(RecordStops(filters[i].filter, i, stops));

    // The reader sends no discard-control parts: what stage 0 is told can be discarded, the
    // package's own discard-control parts announced, of the input's pages.
    std::vector<DiscardCheck> checks(filters.size() + 1);
    // Only the input's announcements feed stage 0's check. Later stages learn theirs from the
    // discard-control parts they send, through their observers.
    if (settings.checkDiscards) {
        std::vector<PackageReader::DiscardAnnouncement> announced;
        if (FAILED(reader->DiscardAnnouncements(announced, error))) return fail(kExitBadInput, settings.input + ": " + error.message);
        for (const PackageReader::DiscardAnnouncement& announcement : announced) checks[0].Announce(announcement.sentinel, announcement.part);
    }
    PipelineReport report;
    {
        // The pipeline exists only in this block. Its observers and source borrow `outcome`,
        // `trace`, `checks`, `reader` and `writer`, all of which outlive it.
        FilterPipeline pipeline(std::move(chain), bag, factory);
        // Channel i carries what stage i sends: its observer runs on that stage's thread, so each
        // stage's count and check are its own.
        for (std::size_t stage = 0; stage <= filters.size(); ++stage) {
            pipeline.Channel(stage)->SetObserver([&, stage](SendKind kind, IUnknown* part) {
                StageCount& count = outcome.stages[stage];
                ++count.parts;
                if (kind == SendKind::FixedPage) ++count.pages;
                if (trace) trace->Record(stage, kind, part);
                if (settings.checkDiscards) checks[stage].Observe(SentPart{kind, CComPtr<IUnknown>(part)});
            });
        }
        // With a job ticket, the first consumer is wrapped so the sequence carries that ticket.
        // Without one, the reader sends to the first stage directly.
        auto source = [&](IXpsDocumentConsumer* first) -> HRESULT {
            if (!jobTicket) return reader->SendParts(first);
            CComPtr<IXpsDocumentConsumer> withTicket;
            withTicket.Attach(new SequenceTicketSetter(first, jobTicket));
            return reader->SendParts(withTicket);
        };
        report = pipeline.Run(source, [&](const SentPart& part) { return writer->Receive(part); });
    }

    std::string traceProblem;
    // The trace is closed whatever happened. Its failure is reported only if nothing else went
    // wrong first.
    HRESULT traced = trace ? trace->Close(traceProblem) : S_OK;

    if (FAILED(report.Result())) {
        ExplainFailure(settings, filters, report, *reader, *writer, *stops, outcome);
        return outcome;
    }
    // Only the first stage with a violation, and only its first violation, is reported. At stage 0
    // the input is blamed, and at later stages the filter that sent the page.
    for (std::size_t stage = 0; stage < checks.size(); ++stage) {
        if (checks[stage].Violations().empty()) continue;
        const DiscardCheck::Violation& violation = checks[stage].Violations().front();
        // A non-empty `unreadable` means the markup could not be read for checking. When the part
        // is the page itself, the page is named, else the resource dictionary and its page.
        if (!violation.unreadable.empty()) {
            const std::string markup = violation.part == violation.page
                                           ? "page " + ToUtf8(violation.page)
                                           : "the resource dictionary " + ToUtf8(violation.part) + " of page " + ToUtf8(violation.page);
            if (stage == 0) {
                return fail(kExitBadInput, settings.input + ": " + markup +
                                               " cannot be checked for the parts that its discard-control part says could be discarded: " +
                                               violation.unreadable);
            }
            return fail(kExitStoppedByFilter, StageLabel(filters, stage) + " sent " + markup +
                                                  ", which cannot be checked for the parts it had said could be discarded: " +
                                                  violation.unreadable);
        }
        if (stage == 0) {
            return fail(kExitBadInput, settings.input + ": its discard-control part says " + ToUtf8(violation.part) +
                                           " could be discarded after page " + ToUtf8(violation.sentinel) + ", yet page " +
                                           ToUtf8(violation.page) + " still uses it");
        }
        return fail(kExitStoppedByFilter, StageLabel(filters, stage) + " sent page " + ToUtf8(violation.page) + " still using " +
                                              ToUtf8(violation.part) + ", which it had said could be discarded after page " +
                                              ToUtf8(violation.sentinel));
    }
    if (FAILED(traced)) return fail(kExitCannotWrite, traceProblem);
    // `error` is filled by whichever of Finish or Commit failed. A read error takes precedence
    // because the writer reads content while it writes.
    auto writeFailed = [&] {
        // A content read that failed only while the package was written is the input's fault.
        if (PackageError readError = reader->ReadError(); FAILED(readError.code)) {
            return fail(kExitBadInput, settings.input + ": " + readError.message);
        }
        return fail(kExitCannotWrite, error.message);
    };
    if (FAILED(writer->Finish(error))) return writeFailed();
    outcome.written = writer->Summary();
    // A false from the hook stops the job before Commit, so the output is never put in place.
    if (beforePlacing && !beforePlacing(outcome, problem)) return fail(kExitCannotWrite, problem);
    const HRESULT committed = writer->Commit(error);
    if (FAILED(committed)) return writeFailed();
    // A commit that succeeds with something other than S_OK still passes its message on to the
    // user.
    if (committed != S_OK) outcome.message = error.message;
    return outcome;
}

}  // namespace host
