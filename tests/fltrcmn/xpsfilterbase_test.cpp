/*
 * Drives a test filter built on XPSFilterBase through the in-memory print pipeline and checks how
 * its read loop passes parts on, fails, shuts down and finalizes. In SetUp the PartLoop fixture
 * publishes job properties from a ticket file into a property bag. Run then feeds a JobBuilder's
 * parts through RunJob with the one filter as stage 0, and returns what the next stage received
 * together with a report for each stage. LoopFilter numbers the pages it is given so a test can
 * make one of them fail, and it counts Finalize calls. It also records the job-scope duplex option
 * after each sequence is handled, and tests read these fields once the run has ended.
 */
#include <gtest/gtest.h>

#include <atlbase.h>

#include <atomic>
#include <regex>
#include <set>
#include <thread>

#include "platform/pipeline/jobbuilder.h"
#include "platform/pipeline/jobproperties.h"
#include "platform/pipeline/jobrun.h"
#include "platform/pipeline/managercontrol.h"
#include "platform/pipeline/propertybag.h"
#include "tickethelpers.h"
#include "xpsfilterbase.h"

namespace {

using namespace platform::pipeline;

// A filter on the base classes that can be told to fail on a page, and counts Finalize calls.
class LoopFilter final : public XPSFilterBase {
public:
    // Answers IUnknown and IPrintPipelineFilter with the same pointer and adds a reference on
    // success; any other interface gets a null out pointer and E_NOINTERFACE.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintPipelineFilter)) {
            *ppv = static_cast<IPrintPipelineFilter*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT ProcessDocumentPart(IFixedPage* page) override
    {
        // Pages are numbered from 1 as they arrive, and the page whose number equals failOnPage
        // returns E_ACCESSDENIED instead of being passed on. With failOnPage left at 0 no page
        // matches, because the first increment already gives 1.
        if (++pages == failOnPage) return E_ACCESSDENIED;
        return XPSFilterBase::ProcessDocumentPart(page);
    }
    HRESULT ProcessDocumentPart(IFixedDocument* document) override { return XPSFilterBase::ProcessDocumentPart(document); }
    HRESULT ProcessDocumentPart(IFixedDocumentSequence* sequence) override
    {
        // The base handles the sequence first, so the job-scope ticket read next already has the
        // sequence's ticket merged in. The duplex option is recorded only when both calls succeed;
        // otherwise jobDuplex stays empty.
        HRESULT hr = XPSFilterBase::ProcessDocumentPart(sequence);
        IXMLDOMDocument2* ticket = nullptr;
        if (SUCCEEDED(hr) && SUCCEEDED(_printTicketManager.GetTicket(kPTJobScope, &ticket)))
            jobDuplex = testsupport::FeatureOption(ticket, u"JobDuplexAllDocumentsContiguously");
        return hr;
    }
    HRESULT ProcessDocumentPart(IXpsDocument* document) override { return XPSFilterBase::ProcessDocumentPart(document); }
    HRESULT Finalize() override
    {
        // Counted before the base runs, so a Finalize whose base call fails is still counted.
        ++finalized;
        return XPSFilterBase::Finalize();
    }
    using XPSFilterBase::CreateURI;
    using XPSFilterBase::HasFinished;

    // Atomic because the count is written by the filter's loop and read by the test afterwards.
    std::atomic<int> pages{0};
    // Page number to fail on; 0 means no page fails.
    int failOnPage = 0;
    // The tests expect 1 after a clean job and 0 after a job that failed in a handler.
    int finalized = 0;
    // The job-scope JobDuplexAllDocumentsContiguously option seen after the last sequence; empty
    // if no ticket was read.
    std::u16string jobDuplex;
};

class PartLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        XPSDRV_SKIP_WITHOUT_TESTDATA();
        bag.Attach(new PropertyBag());
        // Every test except the empty-bag case needs these properties, because a bag without the
        // user's ticket makes the start fail with E_ELEMENT_NOT_FOUND.
        ASSERT_EQ(PublishJobProperties(bag, {testsupport::TicketFile("job_a4_copies_collate_devmode.xml"), u"Printer", 1}), S_OK);
        filter.Attach(new LoopFilter());  // starts with its one reference
    }

    JobRun Run(const JobBuilder& job)
    {
        // A builder that failed while assembling parts would make every result below meaningless,
        // so its status is checked first, without stopping the test.
        EXPECT_EQ(job.Status(), S_OK);
        // Wrapping the raw pointer in a new CComPtr gives the pipeline its own reference, while
        // the fixture's reference keeps the filter readable after the run.
        return RunJob({CComPtr<IPrintPipelineFilter>(filter.p)}, bag, job.Factory(), job.Parts());
    }

    CComPtr<IPrintPipelinePropertyBag> bag;
    // Held as the concrete type so tests can reach the counters and the protected members exposed
    // by the using declarations.
    CComPtr<LoopFilter> filter;
};

TEST_F(PartLoop, EmptyJob)
{
    JobBuilder job;
    JobRun run = Run(job);
    EXPECT_EQ(run.report.Result(), S_OK);
    EXPECT_TRUE(run.received.empty());
    // Finalize runs once even though no part arrived, because the loop ends normally on an empty
    // job.
    EXPECT_EQ(filter->finalized, 1);
    EXPECT_TRUE(run.report.stages[0].closedOutput);
    EXPECT_EQ(run.report.stages[0].finishedCalls, 1u);
    // An empty list means the filter never asked the manager to stop the job.
    EXPECT_TRUE(run.report.stages[0].shutdownRequests.empty());
}

TEST_F(PartLoop, EveryPartPassesInItsPlaceWithItsKind)
{
    JobBuilder job;
    auto jobTicket = job.MakeTicket(u"/MetaData/Job_PT.xml", testsupport::TicketFile("job_duplex_onesided_minimal.xml"));
    job.AddXpsDocument();
    job.AddSequence(u"/FixedDocumentSequence.fdseq", jobTicket);
    job.AddDocument(u"/Documents/1/FixedDocument.fdoc");
    job.AddPage(u"/Documents/1/Pages/1.fpage", "<FixedPage/>");
    job.AddUnknownPart(u"/Unknown/part.bin", "opaque");
    job.AddPage(u"/Documents/1/Pages/2.fpage", "<FixedPage/>");
    job.AddDocument(u"/Documents/2/FixedDocument.fdoc");
    job.AddPage(u"/Documents/2/Pages/1.fpage", "<FixedPage/>");

    JobRun run = Run(job);
    ASSERT_EQ(run.report.Result(), S_OK);
    // The sizes must match first, so that the loop below compares each received part with the one
    // sent at the same index.
    ASSERT_EQ(run.received.size(), job.Parts().size());
    for (std::size_t i = 0; i < run.received.size(); ++i) {
        // The streamed index becomes the failure message and names the part that was out of place.
        EXPECT_EQ(run.received[i].kind, job.Parts()[i].kind) << i;
        EXPECT_EQ(run.received[i].part.p, job.Parts()[i].part.p) << i;  // the same part, unchanged
    }
    EXPECT_EQ(filter->jobDuplex, u"OneSided");  // the sequence's ticket was merged
    EXPECT_EQ(run.report.stages[0].finishedCalls, 1u);
}

TEST_F(PartLoop, HandlerFailureEndsTheJobOnce)
{
    JobBuilder job;
    job.AddSequence(u"/FixedDocumentSequence.fdseq");
    job.AddDocument(u"/Documents/1/FixedDocument.fdoc");
    for (int i = 1; i <= 5; ++i) job.AddPage(u"/Documents/1/Pages/" + platform::text::FromUtf8(std::to_string(i)) + u".fpage", "<FixedPage/>");
    // Set after SetUp and before Run, so the count starts at 0 and the second page handed to the
    // filter fails, leaving pages 3 to 5 unhandled.
    filter->failOnPage = 2;

    JobRun run = Run(job);
    // The handler's error becomes the stage's start result, the job's result and the first
    // shutdown request, so the failure is visible in all three places.
    EXPECT_EQ(run.report.stages[0].startResult, E_ACCESSDENIED);
    EXPECT_EQ(run.report.Result(), E_ACCESSDENIED);
    ASSERT_FALSE(run.report.stages[0].shutdownRequests.empty());
    EXPECT_EQ(run.report.stages[0].shutdownRequests.front(), E_ACCESSDENIED);
    EXPECT_TRUE(run.report.stages[0].closedOutput);
    EXPECT_EQ(run.report.stages[0].finishedCalls, 1u);
    // A job ended by a failing handler skips Finalize, unlike the empty job, which ends with one
    // call.
    EXPECT_EQ(filter->finalized, 0);
    EXPECT_LE(run.received.size(), 3u);  // at most sequence, document, first page: a stopped job drops what is in flight
}

TEST_F(PartLoop, MissingServices)
{
    // Without InitializeFilter there is no bag: 0x8000000A and no pipeline touched.
    EXPECT_EQ(filter->StartOperation(), E_PENDING);
    EXPECT_EQ(platform::com::ApartmentDepth(), 0);

    CComPtr<ManagerControl> control;
    control.Attach(new ManagerControl());
    // A null first argument is refused with E_POINTER even though the bag and the control are
    // valid.
    EXPECT_EQ(filter->InitializeFilter(nullptr, bag, control), E_POINTER);
    EXPECT_TRUE(control->ShutdownRequests().empty());  // nothing was kept to report to

    // A bag without the user's ticket fails the start and reports it.
    CComPtr<PropertyBag> empty;
    empty.Attach(new PropertyBag());
    JobBuilder job;
    // The same filter runs on a bag with no published properties: the start fails, but the
    // pipeline still reports finished once and closes the output.
    JobRun run = RunJob({CComPtr<IPrintPipelineFilter>(filter.p)}, empty, job.Factory(), job.Parts());
    EXPECT_EQ(run.report.stages[0].startResult, E_ELEMENT_NOT_FOUND);
    EXPECT_EQ(run.report.stages[0].finishedCalls, 1u);
    EXPECT_TRUE(run.report.stages[0].closedOutput);
}

TEST_F(PartLoop, ShutdownFromAnotherThreadReportsFinishedOnce)
{
    CComPtr<ManagerControl> control;
    control.Attach(new ManagerControl());
    JobBuilder job;
    job.AddSequence(u"/FixedDocumentSequence.fdseq");
    // The pipeline is built directly rather than through RunJob, so the test can call
    // ShutdownFilters while the source is still running.
    FilterPipeline pipeline({CComPtr<IPrintPipelineFilter>(filter.p)}, bag, job.Factory());
    PartRecorder recorder;
    std::atomic<bool> release{false};
    // A source that holds the job open until the shutdown has come.
    ASSERT_EQ(pipeline.Start(
                  [&](IXpsDocumentConsumer* writer) {
                      // Sends every part first and then spins on release to keep the job open. The
                      // returned HRESULT is the send result and is not affected by the wait.
                      HRESULT hr = SourceFromParts(job.Parts())(writer);
                      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      return hr;
                  },
                  recorder.Sink()),
              S_OK);
    while (recorder.Parts().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The shutdown comes from the test thread while the source still holds the job open, and
    // HasFinished must already be true when it returns.
    pipeline.ShutdownFilters();
    EXPECT_TRUE(filter->HasFinished());
    // Only now can the source return and the loop end, so the finished report from the shutdown
    // comes before the loop's own end.
    release = true;
    PipelineReport report = pipeline.Wait();
    EXPECT_EQ(report.stages[0].finishedCalls, 1u);  // neither the loop's end nor destruction repeats it
    // A shutdown requested from outside leaves the start result at S_OK.
    EXPECT_EQ(report.stages[0].startResult, S_OK);
}

TEST_F(PartLoop, CreateUriNamesPrintTickets)
{
    CHeapWString first;
    CHeapWString second;
    // Two calls with the same name and number, so the only thing that can make the results differ
    // is the identifier inside each name.
    ASSERT_EQ(filter->CreateURI(first, CHeapWString(u"Page"), 3), S_OK);
    ASSERT_EQ(filter->CreateURI(second, CHeapWString(u"Page"), 3), S_OK);
    std::string text = platform::text::ToUtf8(first.GetString());
    // The expected form is MetaData/PrintTicket_, then a GUID in upper-case hex groups of
    // 8-4-4-4-12, then an underscore, the name, the number and .xml; with Page and 3 the tail is
    // _Page3.xml.
    EXPECT_TRUE(std::regex_match(text, std::regex("MetaData/PrintTicket_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}_Page3\\.xml")))
        << text;
    // The two names for the same page and number still differ, because each one holds a fresh
    // GUID.
    EXPECT_NE(first, second);
}

}  // namespace
