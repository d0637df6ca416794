// The filter bases over the in-memory pipeline: the read loop, its step checks, shutdown, and
// the pass-through defaults.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/pipeline/jobbuilder.h"
#include "platform/pipeline/jobproperties.h"
#include "platform/pipeline/jobrun.h"
#include "platform/pipeline/managercontrol.h"
#include "platform/pipeline/propertybag.h"
#include "recordinglogger.h"
#include "xfcreator.h"
#include "xfpackagefilter.h"
#include "xfprintticketmanager.h"
#include "xftestfactory.h"

namespace {

using namespace platform::pipeline;

// A pass-through filter that can ask for a shutdown or fail in the middle of a job, and counts
// the parts it is given.
class StepFilter final : public XFPackageFilter {
public:
    using XFPackageFilter::XFPackageFilter;

    // Parts are numbered from 1 as they arrive. The failing number returns E_FAIL without passing
    // the page on, while the shutdown number asks for a shutdown and still passes that page to the
    // base.
    HRESULT ProcessDocumentPart(IFixedPage* page) override
    {
        const int number = ++handled;
        if (number == failOnPart) return E_FAIL;
        // The shutdown is asked for from inside the handler. The current page still goes on, and
        // the loop acts on the request before the next part.
        if (number == shutdownOnPart) ShutdownOperation();
        return XFPackageFilter::ProcessDocumentPart(page);
    }
    using XFPackageFilter::ProcessDocumentPart;

    // Atomic because the count is written by the filter's loop and read by the test.
    std::atomic<int> handled{0};
    // 0 never matches, because the count starts from 1.
    int failOnPart = 0;
    int shutdownOnPart = 0;
};

// An object that answers both as a fixed document and as a fixed page.
class DocumentAndPage final : public IFixedDocument, public IFixedPage {
public:
    // IUnknown and IFixedDocument give the document view, while IFixedPage and IPartBase give the
    // page view, so one object answers both ways. A reference is added only when one of them
    // matched.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFixedDocument)) *ppv = static_cast<IFixedDocument*>(this);
        if (IsEqualIID(riid, IID_IFixedPage) || IsEqualIID(riid, IID_IPartBase)) *ppv = static_cast<IFixedPage*>(this);
        if (*ppv == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++references; }
    // Deletes itself when the count reaches zero. The count starts at 1, so the creator's Attach
    // owns the first reference.
    ULONG Release() override
    {
        ULONG count = --references;
        if (count == 0) delete this;
        return count;
    }
    // One implementation serves both base interfaces, so the object has a single URI whichever
    // view is asked.
    HRESULT GetUri(BSTR* uri) override
    {
        *uri = SysAllocString(u"/Both.fdoc");
        return S_OK;
    }
    // Reports that the part has no ticket, with a null out pointer.
    HRESULT GetPrintTicket(IPartPrintTicket** ticket) override
    {
        *ticket = nullptr;
        return E_ELEMENT_NOT_FOUND;
    }
    // The remaining methods answer E_NOTIMPL; the test only passes the object through the loop.
    HRESULT SetPrintTicket(IPartPrintTicket*) override { return E_NOTIMPL; }
    HRESULT GetStream(IPrintReadStream**) override { return E_NOTIMPL; }
    HRESULT GetPartCompression(EXpsCompressionOptions*) override { return E_NOTIMPL; }
    HRESULT SetPartCompression(EXpsCompressionOptions) override { return E_NOTIMPL; }
    HRESULT GetPagePart(const OLECHAR*, IUnknown**) override { return E_NOTIMPL; }
    HRESULT GetWriteStream(IPrintWriteStream**) override { return E_NOTIMPL; }
    HRESULT SetPagePart(IUnknown*) override { return E_NOTIMPL; }
    HRESULT DeleteResource(const OLECHAR*) override { return E_NOTIMPL; }
    HRESULT GetXpsPartIterator(IXpsPartIterator**) override { return E_NOTIMPL; }

private:
    std::atomic<ULONG> references{1};
};

class FilterBases : public RecordingLoggerTest {
protected:
    void SetUp() override
    {
        RecordingLoggerTest::SetUp();
        factory = xftest::MakeFactory({{CLSID_XFPrintTicketManager, &CreateInstance<XFPrintTicketManager>}});
        bag.Attach(new PropertyBag());
        ASSERT_EQ(PublishJobProperties(bag, {xftest::kDefaultTicket, u"Printer", 1}), S_OK);
        // The filter is built with the factory and takes no reference here. The first reference
        // comes from the query below, so stepFilter stays a raw pointer that lives as long as
        // filter.
        stepFilter = new StepFilter(factory);
        ASSERT_EQ(stepFilter->QueryInterface(IID_IPrintPipelineFilter, reinterpret_cast<void**>(&filter)), S_OK);
    }

    JobRun Run(const JobBuilder& job)
    {
        EXPECT_EQ(job.Status(), S_OK);
        // The filter is the only stage, so stage 0 of every report is this filter.
        return RunJob({filter}, bag, job.Factory(), job.Parts());
    }

    // Builds an XPS document, one sequence, one document and the given pages. With 4 pages that is
    // seven parts, and the pages sit at indexes 3 to 6.
    static JobBuilder PagesJob(int pages)
    {
        JobBuilder job;
        job.AddXpsDocument();
        job.AddSequence(u"/FixedDocumentSequence.fdseq");
        job.AddDocument(u"/Documents/1/FixedDocument.fdoc");
        for (int i = 1; i <= pages; ++i)
            job.AddPage(u"/Documents/1/Pages/" + platform::text::FromUtf8(std::to_string(i)) + u".fpage", "<FixedPage/>");
        return job;
    }

    // A line matches when its level is equal and its text contains the piece anywhere, so messages
    // that end with extra detail such as a line number still match.
    bool Logged(const std::u16string& level, const std::u16string& piece) const
    {
        for (const LoggedLine& line : logger->lines)
            if (line.level == level && line.text.find(piece) != std::u16string::npos) return true;
        return false;
    }

    CComPtr<IXFFactory> factory;
    CComPtr<IPrintPipelinePropertyBag> bag;
    StepFilter* stepFilter = nullptr;  // alive while `filter` holds it
    CComPtr<IPrintPipelineFilter> filter;
};

TEST_F(FilterBases, AnEmptyJobEndsCleanlyAndReportsFinishedOnce)
{
    JobBuilder job;
    JobRun run = Run(job);
    EXPECT_EQ(run.report.Result(), S_OK);
    EXPECT_TRUE(run.received.empty());
    EXPECT_TRUE(run.report.stages[0].closedOutput);
    EXPECT_TRUE(run.report.stages[0].shutdownRequests.empty());
    // Finished is reported once, although no part arrived to drive the loop.
    EXPECT_EQ(run.report.stages[0].finishedCalls, 1u);
}

TEST_F(FilterBases, EveryPartPassesUnchangedInItsPlace)
{
    JobBuilder job;
    auto jobTicket = job.MakeTicket(u"/MetaData/Job_PT.xml", xftest::kDefaultTicket);
    auto pageTicket = job.MakeTicket(u"/Documents/1/Metadata/Page1_PT.xml", xftest::kDefaultTicket);
    job.AddXpsDocument();
    job.AddSequence(u"/FixedDocumentSequence.fdseq", jobTicket);
    job.AddDocument(u"/Documents/1/FixedDocument.fdoc");
    job.AddPage(u"/Documents/1/Pages/1.fpage", "<FixedPage/>", {}, pageTicket);
    job.AddUnknownPart(u"/Unknown/part.bin", "opaque");
    job.AddPage(u"/Documents/1/Pages/2.fpage", "<FixedPage/>");

    JobRun run = Run(job);
    ASSERT_EQ(run.report.Result(), S_OK);
    ASSERT_EQ(run.received.size(), job.Parts().size());
    for (std::size_t i = 0; i < run.received.size(); ++i) {
        EXPECT_EQ(run.received[i].kind, job.Parts()[i].kind) << i;
        EXPECT_EQ(run.received[i].part.p, job.Parts()[i].part.p) << i;
    }
    // Only the two fixed pages reach the overridden page handler; the XPS document, sequence,
    // document and unknown part take the base's pass-through handlers.
    EXPECT_EQ(stepFilter->handled, 2);
    EXPECT_EQ(run.report.stages[0].finishedCalls, 1u);
}

TEST_F(FilterBases, APartOfTwoKindsGoesToTheDocumentHandler)
{
    JobBuilder job;
    job.AddSequence(u"/FixedDocumentSequence.fdseq");
    CComPtr<IUnknown> both;
    // Attaching through the document interface takes over the constructor's reference, so the
    // job's holders own the object.
    both.Attach(static_cast<IFixedDocument*>(new DocumentAndPage()));
    job.AddUnknown(both);
    JobRun run = Run(job);
    ASSERT_EQ(run.report.Result(), S_OK);
    EXPECT_EQ(stepFilter->handled, 0);  // never taken for a page
    ASSERT_EQ(run.received.size(), 2u);
    // Index 0 is the sequence; index 1 is the dual object, sent on as a fixed document.
    EXPECT_EQ(run.received[1].kind, SendKind::FixedDocument);
}

TEST_F(FilterBases, AFailingHandlerEndsTheJobBeforeTheNextPart)
{
    // The second page fails, leaving pages three and four of the four-page job unhandled.
    stepFilter->failOnPart = 2;
    JobRun run = Run(PagesJob(4));
    EXPECT_EQ(run.report.stages[0].startResult, E_FAIL);
    ASSERT_FALSE(run.report.stages[0].shutdownRequests.empty());
    EXPECT_EQ(run.report.stages[0].shutdownRequests.front(), E_FAIL);
    EXPECT_EQ(stepFilter->handled, 2);  // the third page was never handed to the filter
    EXPECT_TRUE(run.report.stages[0].closedOutput);
    EXPECT_EQ(run.report.stages[0].finishedCalls, 1u);
}

TEST_F(FilterBases, AShutdownDuringAPageEndsTheJobAfterThatPage)
{
    // The first page asks for a shutdown and is still passed on, so the job ends with E_ABORT
    // after it.
    stepFilter->shutdownOnPart = 1;
    JobBuilder job = PagesJob(3);
    JobRun run = Run(job);
    EXPECT_EQ(run.report.stages[0].startResult, E_ABORT);
    ASSERT_FALSE(run.report.stages[0].shutdownRequests.empty());
    EXPECT_EQ(run.report.stages[0].shutdownRequests.front(), E_ABORT);
    EXPECT_EQ(stepFilter->handled, 1);
    EXPECT_TRUE(run.report.stages[0].closedOutput);
    EXPECT_EQ(run.report.stages[0].finishedCalls, 1u);
    // The shutdown reaches the loop as a thrown HRESULT, which is caught and logged at Exception
    // level under the filter's name.
    EXPECT_TRUE(Logged(u"Exception", u"StepFilter: Caught HRESULT (0x80004004) exception at "));
    // The page being handled was finished and sent; nothing after it.
    ASSERT_LE(run.received.size(), 4u);
    // In PagesJob the first page is at index 3, after the XPS document, the sequence and the
    // document. Whether it arrived depends on timing, so the check is guarded.
    if (run.received.size() == 4u) {
        EXPECT_EQ(run.received[3].part.p, job.Parts()[3].part.p);
    }
}

TEST_F(FilterBases, AShutdownBeforeTheStartReadsNothing)
{
    // The shutdown is asked for before Run, so the loop stops before reading any part and reports
    // E_ABORT as its only shutdown request.
    ASSERT_EQ(filter->ShutdownOperation(), S_OK);
    JobRun run = Run(PagesJob(2));
    EXPECT_EQ(run.report.stages[0].startResult, E_ABORT);
    EXPECT_EQ(run.report.stages[0].shutdownRequests, std::vector<HRESULT>{E_ABORT});
    EXPECT_EQ(stepFilter->handled, 0);
    EXPECT_TRUE(run.received.empty());
    EXPECT_TRUE(run.report.stages[0].closedOutput);
    EXPECT_EQ(platform::com::ApartmentDepth(), 0);
}

TEST_F(FilterBases, InitializationNeedsAllThreeServices)
{
    CComPtr<ManagerControl> control;
    control.Attach(new ManagerControl());
    const ULONG bagReferences = xftest::References(bag);
    // A null communicator or a null manager control is refused with E_INVALIDARG, and the bag's
    // count below shows the rejected calls kept nothing.
    EXPECT_EQ(filter->InitializeFilter(nullptr, bag, control), E_INVALIDARG);
    EXPECT_EQ(filter->InitializeFilter(reinterpret_cast<IInterFilterCommunicator*>(control.p), bag, nullptr), E_INVALIDARG);
    EXPECT_EQ(xftest::References(bag), bagReferences);  // nothing was kept

    // Without a reader the loop cannot start, and with no manager control it can only log that.
    EXPECT_EQ(filter->StartOperation(), E_POINTER);
    EXPECT_TRUE(Logged(u"Critical", u"Unable to access IPrintPipelineManagerControl at line "));
    EXPECT_EQ(platform::com::ApartmentDepth(), 0);
}

TEST_F(FilterBases, TheFilterAnswersItsInterfacesThroughProxies)
{
    CComPtr<IUnknown> unknown;
    ASSERT_EQ(filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // The IUnknown answer is a different pointer from the filter interface, because each interface
    // is served by its own proxy; querying back still gives the same filter pointer.
    EXPECT_NE(static_cast<void*>(unknown.p), static_cast<void*>(filter.p));
    CComPtr<IPrintPipelineFilter> again;
    ASSERT_EQ(unknown->QueryInterface(IID_IPrintPipelineFilter, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again, filter);
    // Three holders, filter, unknown and again, are all counted on one shared count.
    EXPECT_EQ(xftest::References(filter), 3u);
    EXPECT_EQ(filter->QueryInterface(IID_IPrintPipelineFilter, nullptr), E_INVALIDARG);
    EXPECT_TRUE(Logged(u"Error", u"StepFilter: ppv == NULL"));
    // Each query logs its exit result with the filter's name in front.
    EXPECT_TRUE(Logged(u"Exit", u"StepFilter: HRESULT = 0x80070057"));
}

}  // namespace
