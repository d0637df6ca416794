// Runs the stream-optimizing filter on the test's own thread over a job of in-memory parts, with a
// reader and a writer that log each part as the filter reads or sends it, so that the order of
// reading and sending can be checked exactly.
#pragma once

#include <gtest/gtest.h>

#include <atlbase.h>

#include <string>
#include <vector>

#include "platform/pipeline/comobject.h"
#include "platform/pipeline/interfiltercommunicator.h"
#include "platform/pipeline/jobbuilder.h"
#include "platform/pipeline/jobproperties.h"
#include "platform/pipeline/managercontrol.h"
#include "platform/pipeline/propertybag.h"
#include "streamoptimizingfilter.h"

namespace filtertest {

namespace pp = platform::pipeline;

// A job ticket with one job-wide setting, so that a ticket holding it can be recognised.
inline constexpr const char* kJobTicket =
    "<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" "
    "xmlns:psk=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords\" version=\"1\">"
    "<psf:Feature name=\"psk:JobDuplexAllDocumentsContiguously\"><psf:Option name=\"psk:OneSided\"/></psf:Feature>"
    "</psf:PrintTicket>";

// Converts part names and other UTF-16 text so they can be logged and compared as std::string.
inline std::string Utf8(const std::u16string& text) { return platform::text::ToUtf8(text); }

// "read NAME", "send NAME" or "discard TARGET before SENTINEL".
inline std::string Describe(IUnknown* part)
{
    // Parts known to the pipeline library are described by name alone; callers add "read " or
    // "send ". Other objects are asked for IPartDiscardControl. Anything that is neither becomes
    // "<object>".
    if (pp::Part* known = pp::Part::FromUnknown(part)) return Utf8(known->Name());
    CComQIPtr<IPartDiscardControl> control(part);
    if (!control) return "<object>";
    CComBSTR sentinel, target;
    if (FAILED(control->GetDiscardProperties(&sentinel, &target))) return "<discard without properties>";
    // Gives, for example, "discard /Resources/once.png before /Documents/1/Pages/2.fpage".
    return "discard " + Utf8(target.m_str) + " before " + Utf8(sentinel.m_str);
}

// Hands out the given parts one per call, in order, and logs each as it goes. Once they run out it
// returns S_FALSE with a null part.
class LoggingReader final : public pp::ComObject<IXpsDocumentProvider> {
public:
    LoggingReader(std::vector<pp::SentPart> parts, std::vector<std::string>& log) : _parts(std::move(parts)), _log(log) {}
    HRESULT GetXpsPart(IUnknown** part) override
    {
        *part = nullptr;
        if (_next >= _parts.size()) return S_FALSE;
        IUnknown* next = _parts[_next++].part.p;
        _log.push_back("read " + Describe(next));
        // The reader keeps its own reference in _parts, so the caller is given an extra one.
        next->AddRef();
        *part = next;
        return S_OK;
    }

private:
    std::vector<pp::SentPart> _parts;
    std::size_t _next = 0;
    // Refers to the log of the FilterRun being filled, so the reader and the writer append to one
    // shared ordered log.
    std::vector<std::string>& _log;
};

// Logs and keeps every part it is sent, in order. New empty parts come from the job's factory, the
// same one that made the job's own parts.
class LoggingWriter final : public pp::ComObject<IXpsDocumentConsumer> {
public:
    LoggingWriter(pp::PartFactoryPtr factory, std::vector<std::string>& log) : _factory(std::move(factory)), _log(log) {}
    HRESULT SendXpsUnknown(IUnknown* part) override { return Keep(part); }
    HRESULT SendXpsDocument(IXpsDocument* part) override { return Keep(part); }
    HRESULT SendFixedDocumentSequence(IFixedDocumentSequence* part) override { return Keep(part); }
    HRESULT SendFixedDocument(IFixedDocument* part) override { return Keep(part); }
    HRESULT SendFixedPage(IFixedPage* part) override { return Keep(part); }
    HRESULT CloseSender() override { return S_OK; }
    using IXpsDocumentConsumer::GetNewEmptyPart;
    HRESULT GetNewEmptyPart(const OLECHAR* uri, REFIID riid, IUnknown** part, IPrintWriteStream** stream) override
    {
        return _factory->NewEmptyPart(uri, riid, part, stream);
    }

    std::vector<CComPtr<IUnknown>> sent;

private:
    HRESULT Keep(IUnknown* part)
    {
        // Known parts are logged with "send ". Discard controls are logged without a prefix, so
        // they show up as "discard ..." lines between the sends.
        _log.push_back(pp::Part::FromUnknown(part) ? "send " + Describe(part) : Describe(part));
        sent.emplace_back(part);
        return S_OK;
    }

    pp::PartFactoryPtr _factory;
    std::vector<std::string>& _log;
};

// Outcome of one run. startResult stays E_FAIL when InitializeFilter fails, because StartOperation
// is then never called.
struct FilterRun {
    HRESULT initializeResult = E_FAIL;
    HRESULT startResult = E_FAIL;
    std::vector<std::string> log;
    std::vector<CComPtr<IUnknown>> sent;
    std::vector<HRESULT> shutdownRequests;
    unsigned finishedCalls = 0;
};

// parts: what the reader hands out, when not the job's own parts.
inline FilterRun RunFilter(const pp::JobBuilder& job, const std::string& jobTicket = kJobTicket,
                           std::vector<pp::SentPart> parts = {})
{
    EXPECT_EQ(job.Status(), S_OK);
    FilterRun run;
    CComPtr<LoggingReader> reader;
    // The reader hands out the job's own parts unless the caller passes a replacement list.
    reader.Attach(new LoggingReader(parts.empty() ? job.Parts() : std::move(parts), run.log));
    CComPtr<LoggingWriter> writer;
    writer.Attach(new LoggingWriter(job.Factory(), run.log));
    CComPtr<IInterFilterCommunicator> communicator;
    communicator.Attach(new pp::InterFilterCommunicator(reader, writer));
    CComPtr<IPrintPipelinePropertyBag> bag;
    bag.Attach(new pp::PropertyBag());
    // The filter finds the job ticket in this property bag.
    EXPECT_EQ(pp::PublishJobProperties(bag, {jobTicket, u"Printer", 1}), S_OK);
    CComPtr<pp::ManagerControl> control;
    control.Attach(new pp::ManagerControl());
    CComPtr<StreamOptimizingFilter> filter;
    filter.Attach(new StreamOptimizingFilter());
    run.initializeResult = filter->InitializeFilter(communicator, bag, control);
    if (SUCCEEDED(run.initializeResult)) run.startResult = filter->StartOperation();
    // The copies are taken after StartOperation returns, so they hold everything the run sent and
    // requested.
    run.sent = writer->sent;
    run.shutdownRequests = control->ShutdownRequests();
    run.finishedCalls = control->FinishedCalls();
    return run;
}

// The entries of the log that start with prefix, without it.
inline std::vector<std::string> Entries(const std::vector<std::string>& log, const std::string& prefix)
{
    std::vector<std::string> entries;
    for (const std::string& line : log)
        if (line.rfind(prefix, 0) == 0) entries.push_back(line.substr(prefix.size()));
    return entries;
}

inline std::size_t IndexOf(const std::vector<std::string>& log, const std::string& line)
{
    for (std::size_t i = 0; i < log.size(); ++i)
        if (log[i] == line) return i;
    // A missing line fails the test and returns log.size(), which is larger than any real index.
    // An EXPECT_LT with it on the left side therefore fails as well.
    ADD_FAILURE() << "not in the log: " << line;
    return log.size();
}

}  // namespace filtertest
