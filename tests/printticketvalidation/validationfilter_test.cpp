// The validation filter over the in-memory pipeline: what it sends before a ticket that breaks
// the rule, how it stops the job, and what passes unchanged.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "configurefactory.h"
#include "platform/pipeline/jobbuilder.h"
#include "platform/pipeline/jobproperties.h"
#include "platform/pipeline/jobrun.h"
#include "platform/pipeline/propertybag.h"
#include "printticketvalidationfilter.h"
#include "recordinglogger.h"
#include "validationclassids.h"
#include "validationtickets.h"
#include "xftestfactory.h"

namespace {

using namespace platform::pipeline;
using namespace validationtest;

// A validation filter that asks for a shutdown while it handles its first page.
class ShutdownInFirstPage final : public PrintTicketValidationFilter {
public:
    using PrintTicketValidationFilter::PrintTicketValidationFilter;
    using PrintTicketValidationFilter::ProcessDocumentPart;
    // The base handler still runs for the page during which the shutdown was asked for. So that
    // page is finished and sent, and the shutdown only takes effect at the next step.
    HRESULT ProcessDocumentPart(IFixedPage* page) override
    {
        if (++pages == 1) ShutdownOperation();
        return PrintTicketValidationFilter::ProcessDocumentPart(page);
    }
    // This is atomic because the pipeline drives the filter while the test reads the count after
    // the run.
    std::atomic<int> pages{0};
};

struct ObservedRun {
    PipelineReport report;
    std::vector<SentPart> sent;  // what the filter sent, in order, as it sent it
};

class ValidationFilter : public RecordingLoggerTest {
protected:
    // Each test gets a freshly published property bag and a filter created through the module
    // factory by class id. This is the way the pipeline would obtain it.
    void SetUp() override
    {
        RecordingLoggerTest::SetUp();
        if (GetModuleFactory() == nullptr) {
            ASSERT_EQ(ConfigureFactory(), S_OK);
        }
        bag.Attach(new PropertyBag());
        ASSERT_EQ(PublishJobProperties(bag, {xftest::kDefaultTicket, u"Printer", 1}), S_OK);
        ASSERT_EQ(GetModuleFactory()->CreateInstance(CLSID_PrintTicketValidationFilter, IID_IPrintPipelineFilter,
                                                     reinterpret_cast<void**>(&filter)),
                  S_OK);
    }

    ObservedRun Run(const JobBuilder& job)
    {
        EXPECT_EQ(job.Status(), S_OK);
        ObservedRun run;
        std::mutex lock;
        // The pipeline holds only this one filter. The observer on channel 1 records every send in
        // order, under the lock, and keeps a reference to each part so identities can be compared
        // after the run.
        FilterPipeline pipeline({filter}, bag, job.Factory());
        pipeline.Channel(1)->SetObserver([&](SendKind kind, IUnknown* part) {
            std::lock_guard guard(lock);
            run.sent.push_back(SentPart{kind, CComPtr<IUnknown>(part)});
        });
        PartRecorder recorder;
        run.report = pipeline.Run(SourceFromParts(job.Parts()), recorder.Sink());
        return run;
    }

    // The first `count` parts of the job, as the filter should have sent them.
    static void ExpectSentFirst(const ObservedRun& run, const JobBuilder& job, std::size_t count)
    {
        // The size is asserted first so the indexing below stays in range. Comparing the part
        // pointers, not just their kinds, shows the filter forwards the very objects it received.
        ASSERT_EQ(run.sent.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(run.sent[i].kind, job.Parts()[i].kind) << i;
            EXPECT_EQ(run.sent[i].part.p, job.Parts()[i].part.p) << i;
        }
    }

    // This returns only the text of each line, without the function name that the schema tests
    // prepend.
    std::vector<std::u16string> Lines(const std::u16string& level) const
    {
        std::vector<std::u16string> lines;
        for (const LoggedLine& line : logger->lines)
            if (line.level == level) lines.push_back(line.text);
        return lines;
    }
    bool Traced(const std::u16string& text) const
    {
        for (const std::u16string& line : Lines(u"Trace"))
            if (line == text) return true;
        return false;
    }

    CComPtr<IPrintPipelinePropertyBag> bag;
    CComPtr<IPrintPipelineFilter> filter;
};

// For example, (1, 2) gives "/Documents/1/Pages/2.fpage".
std::u16string PageName(int document, int page)
{
    return u"/Documents/" + platform::text::FromUtf8(std::to_string(document)) + u"/Pages/" +
           platform::text::FromUtf8(std::to_string(page)) + u".fpage";
}

TEST_F(ValidationFilter, StopsAtThePageThatInitialisesThePageCopyCount)
{
    JobBuilder job;
    auto bad = job.MakeTicket(u"/Documents/1/Metadata/Page2_PT.xml", PageCopyCountTicket());
    auto good = job.MakeTicket(u"/Documents/1/Metadata/Page3_PT.xml", JobCopiesTicket());
    job.AddXpsDocument();
    job.AddSequence(u"/FixedDocumentSequence.fdseq");
    job.AddDocument(u"/Documents/1/FixedDocument.fdoc");
    job.AddPage(PageName(1, 1), "<FixedPage/>");
    job.AddPage(PageName(1, 2), "<FixedPage/>", {}, bad);
    job.AddPage(PageName(1, 3), "<FixedPage/>", {}, good);

    // The parts are the XPS document, sequence, document, page 1, page 2 and page 3, in that
    // order. The first four reach the output. Page 2's ticket fails, so the stage's start result
    // and its single shutdown request are both E_FAIL. The output is still closed and the stage
    // finishes exactly once.
    ObservedRun run = Run(job);
    ExpectSentFirst(run, job, 4);  // everything before page 2
    const StageReport& stage = run.report.stages[0];
    EXPECT_EQ(stage.startResult, E_FAIL);
    EXPECT_EQ(run.report.Result(), E_FAIL);
    ASSERT_FALSE(stage.shutdownRequests.empty());
    EXPECT_EQ(stage.shutdownRequests.front(), E_FAIL);
    EXPECT_TRUE(stage.closedOutput);
    EXPECT_EQ(stage.finishedCalls, 1u);
    EXPECT_EQ(Lines(u"Warning"), (std::vector<std::u16string>{u"Page print ticket schema validation failed", u"   psk:PageCopyCount found"}));
    EXPECT_TRUE(Traced(u"The FixedPage does have a PrintTicket, preparing to validate."));
    // Page 3 was never handled.
    int validating = 0;
    for (const std::u16string& line : Lines(u"Trace")) validating += line == u"Validating FixedPage PrintTicket.";
    EXPECT_EQ(validating, 2);
}

TEST_F(ValidationFilter, StopsAtADocumentOrJobTicketAlike)
{
    // With the ticket on the sequence, only the XPS document part is sent before the stop. On
    // document 2, five parts are sent first: the XPS document, the sequence, document 1 and its
    // two pages.
    const struct {
        const char* scope;
        bool onSequence;
        std::size_t sentBefore;
        const char16_t* warning;
    } cases[] = {
        {"job", true, 1, u"Job print ticket schema validation failed"},
        {"document", false, 5, u"Document print ticket schema validation failed"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.scope);
        logger->lines.clear();
        // A new filter is created for each case, so the filter stopped in the previous case is not
        // reused.
        filter.Release();
        ASSERT_EQ(GetModuleFactory()->CreateInstance(CLSID_PrintTicketValidationFilter, IID_IPrintPipelineFilter,
                                                     reinterpret_cast<void**>(&filter)),
                  S_OK);
        JobBuilder job;
        // The ticket uses the prefixes p1 and k1. The filter must therefore resolve namespaces
        // rather than prefixes, just as the schema does.
        auto bad = job.MakeTicket(u"/Metadata/Bad_PT.xml", Ticket(ParameterInit("k1:PageCopyCount", "2", "p1"), "p1", "k1"));
        job.AddXpsDocument();
        job.AddSequence(u"/FixedDocumentSequence.fdseq", testCase.onSequence ? bad.p : nullptr);
        job.AddDocument(u"/Documents/1/FixedDocument.fdoc");
        job.AddPage(PageName(1, 1), "<FixedPage/>");
        job.AddPage(PageName(1, 2), "<FixedPage/>");
        job.AddDocument(u"/Documents/2/FixedDocument.fdoc", testCase.onSequence ? nullptr : bad.p);
        job.AddPage(PageName(2, 1), "<FixedPage/>");

        ObservedRun run = Run(job);
        ExpectSentFirst(run, job, testCase.sentBefore);
        EXPECT_EQ(run.report.stages[0].startResult, E_FAIL);
        EXPECT_EQ(run.report.stages[0].finishedCalls, 1u);
        EXPECT_EQ(Lines(u"Warning"), (std::vector<std::u16string>{testCase.warning, u"   psk:PageCopyCount found"}));
    }
}

TEST_F(ValidationFilter, PassesEveryOtherPartUnchanged)
{
    JobBuilder job;
    auto jobTicket = job.MakeTicket(u"/Metadata/Job_PT.xml", JobCopiesTicket());
    auto documentTicket = job.MakeTicket(u"/Documents/1/Metadata/Document_PT.xml", Ticket(""));
    auto pageTicket = job.MakeTicket(u"/Documents/1/Metadata/Page1_PT.xml", Ticket(ParameterInit("psk:pagecopycount")));
    job.AddXpsDocument();
    job.AddSequence(u"/FixedDocumentSequence.fdseq", jobTicket);
    job.AddDocument(u"/Documents/1/FixedDocument.fdoc", documentTicket);
    job.AddPage(PageName(1, 1), "<FixedPage/>", {}, pageTicket);
    job.AddUnknownPart(u"/Unknown/part.bin", "opaque");
    job.AddPage(PageName(1, 2), "<FixedPage/>");

    ObservedRun run = Run(job);
    EXPECT_EQ(run.report.Result(), S_OK);
    ExpectSentFirst(run, job, job.Parts().size());
    EXPECT_TRUE(run.report.stages[0].shutdownRequests.empty());
    EXPECT_TRUE(run.report.stages[0].closedOutput);
    EXPECT_EQ(run.report.stages[0].finishedCalls, 1u);
    EXPECT_TRUE(Lines(u"Warning").empty());
    EXPECT_TRUE(Traced(u"The FixedPage does not have a PrintTicket."));
    EXPECT_TRUE(Traced(u"Sending FixedDocumentSequence to package writer."));
    // The tickets travel on with their parts.
    CComQIPtr<IFixedPage> page(run.sent[3].part.p);
    CComPtr<IPartPrintTicket> ticket;
    ASSERT_EQ(page->GetPrintTicket(&ticket), S_OK);
    CComBSTR uri;
    ticket->GetUri(&uri);
    EXPECT_EQ(std::u16string(uri.m_str), u"/Documents/1/Metadata/Page1_PT.xml");
}

TEST_F(ValidationFilter, AMalformedTicketStopsTheJob)
{
    JobBuilder job;
    // There is no XPS document part in this job, so the two parts sent before the stop are the
    // sequence and the document.
    auto broken = job.MakeTicket(u"/Documents/1/Metadata/Page1_PT.xml", "<psf:PrintTicket xmlns:psf=\"x\"><unclosed>");
    job.AddSequence(u"/FixedDocumentSequence.fdseq");
    job.AddDocument(u"/Documents/1/FixedDocument.fdoc");
    job.AddPage(PageName(1, 1), "<FixedPage/>", {}, broken);
    job.AddPage(PageName(1, 2), "<FixedPage/>");

    ObservedRun run = Run(job);
    ExpectSentFirst(run, job, 2);
    EXPECT_EQ(run.report.stages[0].startResult, XML_E_PARSEERROR);
    ASSERT_FALSE(run.report.stages[0].shutdownRequests.empty());
    EXPECT_EQ(run.report.stages[0].shutdownRequests.front(), XML_E_PARSEERROR);
    EXPECT_TRUE(run.report.stages[0].closedOutput);
    bool logged = false;
    // The parse error is logged at Exception level as a caught HRESULT. Only the prefix of the
    // line is checked, since the line number that follows it varies.
    for (const std::u16string& line : Lines(u"Exception"))
        logged |= line.starts_with(u"Caught HRESULT 0xC00CE500 as an exception at line ");
    EXPECT_TRUE(logged);
}

TEST_F(ValidationFilter, AShutdownDuringTheJobEndsItAtTheNextStep)
{
    // The test's filter replaces the factory-made one. The sequence, document and page 1 are sent,
    // and the only shutdown request is E_ABORT, which is also the stage's start result.
    ShutdownInFirstPage* stopping = new ShutdownInFirstPage(GetModuleFactory());
    filter.Release();
    ASSERT_EQ(stopping->QueryInterface(IID_IPrintPipelineFilter, reinterpret_cast<void**>(&filter)), S_OK);
    JobBuilder job;
    job.AddSequence(u"/FixedDocumentSequence.fdseq");
    job.AddDocument(u"/Documents/1/FixedDocument.fdoc");
    for (int i = 1; i <= 3; ++i) job.AddPage(PageName(1, i), "<FixedPage/>");

    ObservedRun run = Run(job);
    ExpectSentFirst(run, job, 3);  // the page being handled is finished and sent; no more
    EXPECT_EQ(stopping->pages, 1);
    const StageReport& stage = run.report.stages[0];
    EXPECT_EQ(stage.startResult, E_ABORT);
    EXPECT_EQ(stage.shutdownRequests, std::vector<HRESULT>{E_ABORT});
    EXPECT_TRUE(stage.closedOutput);
    EXPECT_EQ(stage.finishedCalls, 1u);
}

TEST_F(ValidationFilter, HandlersRefuseAMissingPart)
{
    // The filter object behind the proxy, as the pipeline never sees it.
    PrintTicketValidationFilter* object = new PrintTicketValidationFilter(GetModuleFactory());
    CComPtr<IUnknown> holder;
    ASSERT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&holder)), S_OK);
    // Each handler overload and the ticket check refuse a null part with E_INVALIDARG.
    EXPECT_EQ(object->ProcessDocumentPart(static_cast<IFixedPage*>(nullptr)), E_INVALIDARG);
    EXPECT_EQ(object->ProcessDocumentPart(static_cast<IFixedDocument*>(nullptr)), E_INVALIDARG);
    EXPECT_EQ(object->ProcessDocumentPart(static_cast<IFixedDocumentSequence*>(nullptr)), E_INVALIDARG);
    EXPECT_EQ(object->ValidatePrintTicketPart(nullptr, nullptr), E_INVALIDARG);
    // Without InitializeFilter there is no writer to send to.
    JobBuilder job;
    // A real page from the builder gets past the null check, so the missing writer is what yields
    // E_POINTER.
    auto page = job.AddPage(PageName(1, 1), "<FixedPage/>");
    CComQIPtr<IFixedPage> fixedPage(page->Unknown());
    EXPECT_EQ(object->ProcessDocumentPart(fixedPage), E_POINTER);
}

}  // namespace
