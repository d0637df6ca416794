// Running filters over a job: a chain of filters passes a job through in order; a shutdown
// request, a cancel from another thread, a failing sink or a filter that forgets to close its
// output end the job without anything hanging.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/pipeline/discardcheck.h"
#include "platform/pipeline/jobbuilder.h"
#include "platform/pipeline/jobproperties.h"
#include "platform/pipeline/jobrun.h"
#include "platform/pipeline/partname.h"
#include "platform/pipeline/propertybag.h"
#include "platform/text/wide.h"

namespace pp = platform::pipeline;
using pp::PartKind;
using pp::SendKind;

namespace {

// The support library's part loop in a few lines: read every part, pass it on by its kind, close
// the output. Optionally asks for a shutdown after some parts, or forgets to close.
class PassThroughFilter final : public IPrintPipelineFilter {
public:
    // Parts are counted from 1, so the default of -1 never matches. With 5,
    // RequestShutdown(E_FAIL) is called after the fifth part is read and before that part is sent
    // on.
    int requestShutdownAfter = -1;
    // Setting this false leaves the writer open, so a test can check that the job still ends when
    // a filter never calls CloseSender.
    bool closeSender = true;
    // Returned as is from InitializeFilter, so a test can make one stage refuse to initialize.
    HRESULT initializeResult = S_OK;
    // Counted atomically because the pipeline runs the filter while the test thread keeps going;
    // the tests read the counts after the run.
    std::atomic<int> startCalls{0};
    std::atomic<int> shutdownCalls{0};

    // Answers only IUnknown and the filter interface, both with the same pointer, so Identity
    // gives one address for the object. The out pointer is cleared first so a refusal leaves null,
    // and a success adds the reference the caller must release.
    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        *out = nullptr;
        if (riid != IID_IUnknown && riid != IID_IPrintPipelineFilter) return E_NOINTERFACE;
        *out = static_cast<IPrintPipelineFilter*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++_references; }
    // Deletes the object when the last reference goes. Together with the private destructor, this
    // makes Release the only way the filter is destroyed.
    ULONG Release() override
    {
        ULONG count = --_references;
        if (count == 0) delete this;
        return count;
    }

    // Keeps the three interfaces for StartOperation, which needs the communicator and the control;
    // the returned result decides whether the pipeline goes on.
    HRESULT InitializeFilter(IInterFilterCommunicator* communicator, IPrintPipelinePropertyBag* bag,
                             IPrintPipelineManagerControl* control) override
    {
        _communicator = communicator;
        _bag = bag;
        _control = control;
        return initializeResult;
    }
    // Only counts calls. The tests expect exactly one call per stage after a stop, and none after
    // a clean run.
    HRESULT ShutdownOperation() override
    {
        ++shutdownCalls;
        return S_OK;
    }
    // Gets a reader and a writer from the communicator, then reads parts until a read fails or
    // yields a null part, which marks the end of input. Each part is sent on with the kind
    // ClassifyPart gives it. The output is closed only if closeSender is set, FilterFinished is
    // called on every path, and the first failure is returned in place of S_OK.
    HRESULT StartOperation() override
    {
        ++startCalls;
        CComPtr<IXpsDocumentProvider> reader;
        CComPtr<IXpsDocumentConsumer> writer;
        HRESULT hr = _communicator->RequestReader(reinterpret_cast<void**>(&reader));
        if (SUCCEEDED(hr)) hr = _communicator->RequestWriter(reinterpret_cast<void**>(&writer));
        // The loop runs only while hr succeeds, so if the reader or writer request failed, no part
        // is read through a null reader.
        for (int count = 1; SUCCEEDED(hr); ++count) {
            CComPtr<IUnknown> part;
            hr = reader->GetXpsPart(&part);
            if (FAILED(hr) || !part) break;
            // The shutdown request does not end this loop; the part is still sent, and the loop
            // ends only when a later read or send fails.
            if (count == requestShutdownAfter) _control->RequestShutdown(E_FAIL, nullptr);
            hr = pp::SendPart(writer, pp::ClassifyPart(part), part);
        }
        // Checks the writer because it stays null when either request failed.
        if (writer && closeSender) writer->CloseSender();
        // Called on every path, including failures; the chain test expects exactly one call per
        // stage.
        _control->FilterFinished();
        return SUCCEEDED(hr) ? S_OK : hr;
    }

private:
    // A private destructor forces destruction through Release.
    ~PassThroughFilter() = default;
    std::atomic<ULONG> _references{1};
    CComPtr<IInterFilterCommunicator> _communicator;
    CComPtr<IPrintPipelinePropertyBag> _bag;
    CComPtr<IPrintPipelineManagerControl> _control;
};

// A filter's own discard-control part: a foreign object that travels as unknown.
class DiscardControl final : public IPartDiscardControl {
public:
    // Same rules as the filter's QueryInterface: only IUnknown and the discard-control interface,
    // with cleared output on refusal.
    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        *out = nullptr;
        if (riid != IID_IUnknown && riid != IID_IPartDiscardControl) return E_NOINTERFACE;
        *out = static_cast<IPartDiscardControl*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++_references; }
    ULONG Release() override
    {
        ULONG count = --_references;
        if (count == 0) delete this;
        return count;
    }
    // Names page 2 as the sentinel and the shared image as the part that may be discarded once
    // that page has gone by. The caller owns both strings.
    HRESULT GetDiscardProperties(BSTR* sentinel, BSTR* part) override
    {
        *sentinel = SysAllocString(u"/Documents/1/Pages/2.fpage");
        *part = SysAllocString(u"/Resources/Image.png");
        return S_OK;
    }

private:
    ~DiscardControl() = default;
    std::atomic<ULONG> _references{1};
};

// Attach takes over the reference the constructor starts with, so the count stays at 1 and the
// CComPtr is the sole owner.
CComPtr<PassThroughFilter> NewFilter()
{
    CComPtr<PassThroughFilter> filter;
    filter.Attach(new PassThroughFilter);
    return filter;
}

// Each raw pointer becomes a CComPtr that adds its own reference, so the chain shares ownership
// with the test's CComPtrs.
std::vector<CComPtr<IPrintPipelineFilter>> Chain(std::initializer_list<PassThroughFilter*> filters)
{
    return std::vector<CComPtr<IPrintPipelineFilter>>(filters.begin(), filters.end());
}

// Asks for IUnknown to get the object's COM identity, then releases it at once because only the
// address is compared. The caller's own reference keeps the object alive.
IUnknown* Identity(IUnknown* object)
{
    IUnknown* identity = nullptr;
    object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    identity->Release();
    return identity;
}

// Each test gets a fresh property bag with the job properties already published; a failed publish
// is reported but does not stop the test.
class PipelineRunner : public ::testing::Test {
protected:
    PipelineRunner()
    {
        bag.Attach(new pp::PropertyBag);
        EXPECT_EQ(pp::PublishJobProperties(bag, {"<ticket/>", u"Printer", 1}), S_OK);
    }

    // A job of two documents with tickets, resources and a discard-control part among the pages.
    void BuildJob(pp::JobBuilder& job, int pagesPerDocument)
    {
        // One job ticket serves the sequence and both documents, and the image and font are shared
        // by every page.
        auto jobTicket = job.MakeTicket(u"/Metadata/Job_PT.xml", "<job/>");
        auto image = job.MakeResource(PartKind::Image, u"/Resources/Image.png", "png");
        auto font = job.MakeResource(PartKind::Font, u"/Resources/Font.odttf", "font");
        job.AddXpsDocument();
        job.AddSequence(u"/FixedDocumentSequence.fdseq", jobTicket, "<FixedDocumentSequence/>");
        for (int d = 1; d <= 2; ++d) {
            // Turns d into a single digit, giving folders /Documents/1 and /Documents/2.
            std::u16string folder = u"/Documents/" + std::u16string(1, char16_t(u'0' + d));
            job.AddDocument(folder + u"/FixedDocument.fdoc", jobTicket);
            for (int p = 1; p <= pagesPerDocument; ++p) {
                std::u16string number = platform::text::FromUtf8(std::to_string(p));
                // A discard-control part goes just before page 2 of each document, so a job with
                // fewer than two pages per document has none.
                if (p == 2) {
                    CComPtr<IUnknown> discard;
                    discard.Attach(new DiscardControl);
                    job.AddUnknown(discard);
                }
                // Odd pages get their own ticket and even pages none; for example, page 3 of
                // document 1 gets /Documents/1/Metadata/Page3_PT.xml.
                auto ticket = p % 2 ? job.MakeTicket(folder + u"/Metadata/Page" + number + u"_PT.xml", "<page/>") : nullptr;
                job.AddPage(folder + u"/Pages/" + number + u".fpage", "<FixedPage/>", {image, font}, ticket);
            }
        }
        // A structure part placed after both documents, sent as an unknown part at the end of the
        // job.
        job.AddUnknownPart(u"/Documents/1/Structure/DocStructure.struct", "<DocumentStructure/>");
        // In a void helper, a failed ASSERT returns only from BuildJob, not from the test.
        ASSERT_EQ(job.Status(), S_OK);
    }

    CComPtr<IPrintPipelinePropertyBag> bag;
};

TEST_F(PipelineRunner, ChainOfTwoFiltersPassesTheJobThroughInOrder)
{
    pp::JobBuilder job;
    BuildJob(job, 4);
    auto first = NewFilter();
    auto second = NewFilter();
    pp::JobRun run = pp::RunJob(Chain({first, second}), bag, job.Factory(), job.Parts(), {2});

    ASSERT_EQ(run.report.Result(), S_OK);
    // Pass-through filters must keep both the count and the order of parts, so each received part
    // is matched by position against the built job, by kind and by COM identity.
    ASSERT_EQ(run.received.size(), job.Parts().size());
    for (std::size_t i = 0; i < run.received.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(run.received[i].kind, job.Parts()[i].kind) << pp::SendKindName(run.received[i].kind);
        EXPECT_EQ(Identity(run.received[i].part), Identity(job.Parts()[i].part));
    }
    // In a clean run, every stage starts well, closes its output, finishes once and asks for no
    // shutdown.
    for (const pp::StageReport& stage : run.report.stages) {
        EXPECT_EQ(stage.startResult, S_OK);
        EXPECT_TRUE(stage.closedOutput);
        EXPECT_EQ(stage.finishedCalls, 1u);
        EXPECT_TRUE(stage.shutdownRequests.empty());
    }
    // A job that ends normally never calls ShutdownOperation.
    EXPECT_EQ(first->shutdownCalls.load(), 0);
}

TEST_F(PipelineRunner, WithoutFiltersTheSourceFeedsTheSink)
{
    pp::JobBuilder job;
    BuildJob(job, 2);
    // With an empty chain, the parts go straight from the source to the sink.
    pp::JobRun run = pp::RunJob({}, bag, job.Factory(), job.Parts());
    EXPECT_EQ(run.report.Result(), S_OK);
    EXPECT_EQ(run.received.size(), job.Parts().size());
}

TEST_F(PipelineRunner, ShutdownRequestMidJobStopsEveryStage)
{
    pp::JobBuilder job;
    // 300 pages with a channel capacity of 2 keep the job far from finished when the middle filter
    // asks for a shutdown at its fifth part, so fewer parts than built reach the sink.
    BuildJob(job, 150);
    auto first = NewFilter();
    auto failing = NewFilter();
    failing->requestShutdownAfter = 5;
    auto last = NewFilter();
    std::vector<std::size_t> requestingStages;
    pp::PipelineOptions options;
    options.channelCapacity = 2;
    // Records the index of each stage that asks; the middle filter is stage 1, counting from 0.
    options.onShutdownRequest = [&](std::size_t stage, HRESULT) { requestingStages.push_back(stage); };
    pp::JobRun run = pp::RunJob(Chain({first, failing, last}), bag, job.Factory(), job.Parts(), options);

    EXPECT_TRUE(run.report.stopped);
    EXPECT_EQ(run.report.Result(), E_FAIL);
    EXPECT_EQ(run.report.stages[1].shutdownRequests, std::vector<HRESULT>{E_FAIL});
    EXPECT_EQ(requestingStages, std::vector<std::size_t>{1});
    // The shutdown reaches every stage, not only the one that asked.
    for (PassThroughFilter* filter : {first.p, failing.p, last.p}) EXPECT_EQ(filter->shutdownCalls.load(), 1);
    EXPECT_LT(run.received.size(), job.Parts().size());
}

TEST_F(PipelineRunner, CancelFromAnotherThreadEndsAJobThatWouldNotEnd)
{
    auto filter = NewFilter();
    pp::PartRecorder recorder;
    pp::FilterPipeline pipeline(Chain({filter}), bag, std::make_shared<pp::PartFactory>(), {4});
    // A source that never runs out of pages.
    auto endless = [](IXpsDocumentConsumer* writer) {
        for (int n = 0;; ++n) {
            CComPtr<pp::Part> page;
            pp::MakePart(PartKind::FixedPage, u"/Endless.fpage", nullptr, page);
            HRESULT hr = pp::SendPart(writer, SendKind::FixedPage, page->Unknown());
            if (FAILED(hr)) return hr;
        }
    };
    ASSERT_EQ(pipeline.Start(endless, recorder.Sink()), S_OK);
    while (recorder.Parts().size() < 20) std::this_thread::yield();
    pipeline.Cancel();
    // Cancel happens on this thread while the pipeline's work goes on elsewhere. The abort shows
    // up in both the overall result and the source's result.
    pp::PipelineReport report = pipeline.Wait();

    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.Result(), E_ABORT);
    EXPECT_EQ(report.sourceResult, E_ABORT);
    EXPECT_EQ(filter->shutdownCalls.load(), 1);
}

TEST_F(PipelineRunner, FailingSinkStopsTheJob)
{
    pp::JobBuilder job;
    BuildJob(job, 100);
    auto filter = NewFilter();
    int taken = 0;
    pp::FilterPipeline pipeline(Chain({filter}), bag, job.Factory(), {2});
    // The sink fails on its third part, and taken staying at 3 shows it is not called again after
    // the failure.
    pp::PipelineReport report = pipeline.Run(pp::SourceFromParts(job.Parts()), [&](const pp::SentPart&) {
        return ++taken == 3 ? STG_E_MEDIUMFULL : S_OK;
    });
    EXPECT_EQ(report.Result(), STG_E_MEDIUMFULL);
    EXPECT_EQ(report.sinkResult, STG_E_MEDIUMFULL);
    EXPECT_EQ(taken, 3);
}

TEST_F(PipelineRunner, OutputIsClosedForAFilterThatForgetsTo)
{
    pp::JobBuilder job;
    BuildJob(job, 3);
    auto forgetful = NewFilter();
    forgetful->closeSender = false;
    // The second filter closes its output normally. The forgetful first stage is reported as not
    // closed, yet every part still arrives and the run succeeds.
    pp::JobRun run = pp::RunJob(Chain({forgetful, NewFilter()}), bag, job.Factory(), job.Parts());
    EXPECT_EQ(run.report.Result(), S_OK);
    EXPECT_FALSE(run.report.stages[0].closedOutput);
    EXPECT_EQ(run.received.size(), job.Parts().size());
}

TEST_F(PipelineRunner, FailedInitializationStartsNothing)
{
    auto first = NewFilter();
    auto refusing = NewFilter();
    refusing->initializeResult = E_INVALIDARG;
    // No part factory is given; initialization fails before any part could be made.
    pp::FilterPipeline pipeline(Chain({first, refusing}), bag, nullptr);
    // Start returns the refusing stage's error. Wait is still called to collect the report.
    EXPECT_EQ(pipeline.Start(pp::SourceFromParts({}), nullptr), E_INVALIDARG);
    pp::PipelineReport report = pipeline.Wait();
    EXPECT_EQ(report.Result(), E_INVALIDARG);
    EXPECT_EQ(report.stages[1].initializeResult, E_INVALIDARG);
    // Neither filter is started, not even the first one, which initialized without error.
    EXPECT_EQ(first->startCalls.load() + refusing->startCalls.load(), 0);
}

// Pages 1 to 3 of a job: pages 1 and 2 use the image, which a discard-control part between them
// says may be discarded once page 2 has gone by.
CComPtr<pp::Part> AddPagesAroundADiscard(pp::JobBuilder& job)
{
    // Sends the parts in order page 1, discard control, page 2, page 3, and returns the image so
    // callers can make later pages use it.
    auto image = job.MakeResource(PartKind::Image, u"/Resources/Image.png", "png");
    job.AddPage(u"/Documents/1/Pages/1.fpage", "", {image});
    CComPtr<IUnknown> discard;
    discard.Attach(new DiscardControl);  // sentinel page 2, part /Resources/Image.png
    job.AddUnknown(discard);
    job.AddPage(u"/Documents/1/Pages/2.fpage", "", {image});
    job.AddPage(u"/Documents/1/Pages/3.fpage", "");
    return image;
}

// The discard check's findings for a job whose page 4 has MARKUP and, when DICTIONARY is not
// empty, a dictionary at /Documents/1/Resources/d.dict; pages 1-3 around a discard come first
// when DISCARDING.
std::vector<pp::DiscardCheck::Violation> CheckPageFour(const std::string& markup, const std::string& dictionary,
                                                       bool discarding = true)
{
    // Builds the job and feeds every part to a DiscardCheck in send order.
    pp::JobBuilder job;
    if (discarding) AddPagesAroundADiscard(job);
    std::vector<pp::Part*> resources;
    CComPtr<pp::Part> dictionaryPart;
    // Page 4 never lists the image among its resources, so only references in its markup or its
    // dictionary can tie it to the image.
    if (!dictionary.empty()) {
        dictionaryPart = job.MakeResource(PartKind::ResourceDictionary, u"/Documents/1/Resources/d.dict", dictionary);
        resources.push_back(dictionaryPart);
    }
    job.AddPage(u"/Documents/1/Pages/4.fpage", markup, resources);
    EXPECT_EQ(job.Status(), S_OK);

    pp::DiscardCheck check;
    for (const pp::SentPart& sent : job.Parts()) check.Observe(sent);
    return check.Violations();
}

TEST(PipelineDiscardCheck, PagesAfterTheSentinelMustNotUseTheDiscardedPart)
{
    pp::JobBuilder job;
    auto image = AddPagesAroundADiscard(job);
    job.AddPage(u"/Documents/1/Pages/4.fpage", "", {image});
    ASSERT_EQ(job.Status(), S_OK);

    pp::DiscardCheck check;
    int discardControls = 0;
    // Observe's results add up to 1 for the one discard-control part in this job.
    for (const pp::SentPart& sent : job.Parts()) discardControls += check.Observe(sent);
    EXPECT_EQ(discardControls, 1);
    // Pages 1 and 2 use the image no later than the sentinel and page 3 does not use it, so page 4
    // is the only violation.
    ASSERT_EQ(check.Violations().size(), 1u);
    EXPECT_EQ(check.Violations()[0].page, u"/Documents/1/Pages/4.fpage");
    EXPECT_EQ(check.Violations()[0].part, u"/Resources/Image.png");
    EXPECT_EQ(check.Violations()[0].sentinel, u"/Documents/1/Pages/2.fpage");
}

TEST(PipelineDiscardCheck, AReferenceInThePagesMarkupOrDictionaryCountsAsAUse)
{
    const std::string xps = "xmlns=\"http://schemas.microsoft.com/xps/2005/06\"";
    // Page 4 of each job no longer relates to the discarded image, but its markup (or that of the
    // dictionary it relates to) still names it.
    const struct {
        const char* what;
        std::string markup;
        std::string dictionary;  // when not empty, a dictionary of page 4 at /Documents/1/Resources/d.dict
        bool violation;
    } cases[] = {
        {"image source", "<FixedPage " + xps + "><Path><Path.Fill><ImageBrush ImageSource=\"../../../Resources/Image.png\"/></Path.Fill></Path></FixedPage>", "", true},
        {"bitmap of a colour converted bitmap", "<FixedPage " + xps + "><ImageBrush ImageSource=\"{ColorConvertedBitmap /Resources/Image.png /p.icc}\"/></FixedPage>", "", true},
        {"profile of a context colour", "<FixedPage " + xps + "><Path Fill=\"ContextColor /Resources/Image.png 1,0,0,0\"/></FixedPage>", "", true},
        {"font reference with a fragment", "<FixedPage " + xps + "><Glyphs FontUri=\"/Resources/Image.png#1\"/></FixedPage>", "", true},
        {"context colour in a dictionary", "<FixedPage " + xps + "/>",
         "<ResourceDictionary " + xps + "><SolidColorBrush Color=\"ContextColor ../../../Resources/Image.png 1,0,0,0\"/></ResourceDictionary>", true},
        {"another name", "<FixedPage " + xps + "><ImageBrush ImageSource=\"/Resources/Other.png\" FontUri=\"Image.png\"/></FixedPage>", "", false},
        {"above the root", "<FixedPage " + xps + "><ImageBrush ImageSource=\"../../../../Resources/Image.png\"/></FixedPage>", "", false},
        {"not well-formed", "<FixedPage " + xps + "><ImageBrush", "", false},
    };
    // Relative references resolve against /Documents/1/Pages/, so ../../../Resources/Image.png
    // names the image. One more .. climbs above the root and is refused, and FontUri="Image.png"
    // resolves to /Documents/1/Pages/Image.png, another name.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const auto violations = CheckPageFour(test.markup, test.dictionary);
        ASSERT_EQ(violations.size(), test.violation ? 1u : 0u);
        if (test.violation) {
            EXPECT_EQ(violations[0].page, u"/Documents/1/Pages/4.fpage");
            EXPECT_EQ(violations[0].part, u"/Resources/Image.png");
            // Markup that could be read leaves the unreadable reason empty.
            EXPECT_EQ(violations[0].unreadable, "");
        }
    }
}

// Markup that is not read for its references (beyond the markup limits, or with a document type)
// may name a part that could be discarded: it fails the check with the reason, once some part
// could be, and only then.
TEST(PipelineDiscardCheck, MarkupThatCannotBeReadFailsTheCheckWhileAPartCouldBeDiscarded)
{
    const std::string xps = "xmlns=\"http://schemas.microsoft.com/xps/2005/06\"";
    std::string attributes;
    // 300 attributes on one element, beyond the limit of 256 named in the expected reason.
    for (int i = 0; i < 300; ++i) attributes += " a" + std::to_string(i) + "=\"1\"";
    const std::string crowded = "<FixedPage " + xps + "><Path" + attributes + "/></FixedPage>";
    const std::string documentType = "<!DOCTYPE FixedPage [<!ENTITY i \"/Resources/Image.png\">]><FixedPage " + xps +
                                     "><ImageBrush ImageSource=\"&i;\"/></FixedPage>";
    const struct {
        const char* what;
        std::string markup;
        std::string dictionary;  // when not empty, a dictionary of the page at /Documents/1/Resources/d.dict
        const char16_t* part;
        const char* unreadable;
    } cases[] = {
        {"a page beyond the markup limits", crowded, "", u"/Documents/1/Pages/4.fpage", "more than 256 attributes"},
        {"a page with a document type", documentType, "", u"/Documents/1/Pages/4.fpage", "it declares a document type"},
        {"a dictionary with a document type", "<FixedPage " + xps + "/>",
         "<!DOCTYPE ResourceDictionary><ResourceDictionary " + xps + "/>", u"/Documents/1/Resources/d.dict", "it declares a document type"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // Each case runs with and without the discard-control part; without it, no part could be
        // discarded, so unreadable markup is no violation.
        for (const bool discarding : {true, false}) {
            const auto violations = CheckPageFour(test.markup, test.dictionary, discarding);
            if (!discarding) {
                EXPECT_TRUE(violations.empty());
                continue;
            }
            ASSERT_EQ(violations.size(), 1u);
            const pp::DiscardCheck::Violation& violation = violations[0];
            EXPECT_EQ(violation.page, u"/Documents/1/Pages/4.fpage");
            // The part reported is the page or dictionary that could not be read, not the image.
            EXPECT_EQ(violation.part, test.part);
            // No sentinel is named because no actual use of a discarded part was found.
            EXPECT_EQ(violation.sentinel, u"");
            EXPECT_NE(violation.unreadable.find(test.unreadable), std::string::npos) << violation.unreadable;
        }
    }
}

TEST(PartNames, ReferencesAreCombinedWithTheirPartsFolderAndNeverClimbAboveTheRoot)
{
    const struct {
        const char16_t* base;
        const char16_t* reference;
        // Each case is checked on both outputs: whether the combination succeeds, and what is
        // written to resolved.
        const char16_t* expected;  // null: refused
    } cases[] = {
        {u"/Documents/1/Pages/1.fpage", u"../Resources/a.png", u"/Documents/1/Resources/a.png"},
        {u"/Documents/1/Pages/1.fpage", u"./a.png", u"/Documents/1/Pages/a.png"},
        {u"/Documents/1/Pages/1.fpage", u"Images/b.png", u"/Documents/1/Pages/Images/b.png"},
        {u"/Documents/1/Pages/1.fpage", u"/Resources/./x/../c.png", u"/Resources/c.png"},
        {u"/Documents/1/Pages/1.fpage", u"../../../x.png", u"/x.png"},
        {u"/Documents/1/Pages/1.fpage", u"../../../../x.png", nullptr},
        {u"/Documents/1/Pages/1.fpage", u"/../x.png", nullptr},
        {u"1.fpage", u"a.png", nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(platform::text::ToUtf8(std::u16string(test.base) + u" + " + test.reference));
        // Pre-filled so a refused combination can be shown to leave the output unchanged.
        std::u16string resolved = u"untouched";
        // From the folder /Documents/1/Pages/, ../../../x.png reaches the root exactly and gives
        // /x.png, while a fourth .. is refused. A base without a leading slash is refused too.
        EXPECT_EQ(pp::CombinePartReference(test.base, test.reference, resolved), test.expected != nullptr);
        EXPECT_EQ(resolved, test.expected != nullptr ? std::u16string(test.expected) : u"untouched");
    }
}

}  // namespace
