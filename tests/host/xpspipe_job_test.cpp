// A print job run in this process with filters written here: what the host makes of filters that
// reorder pages, announce discards and break them, stop the job or fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "host/package/xps/referencelist.h"
#include "host/printjob.h"
#include "host/ticketfile.h"
#include "platform/pipeline/comobject.h"
#include "platform/pipeline/fixedpagepart.h"
#include "platform/pipeline/memorycontent.h"
#include "platform/pipeline/partfactory.h"
#include "platform/pipeline/sentpart.h"
#include "xpspipe_support.h"

namespace host::pipetest {
namespace {

using platform::pipeline::ClassifyPart;
using platform::pipeline::ComObject;
using platform::pipeline::FixedPagePart;
using platform::pipeline::Part;
using platform::pipeline::SendKind;
using platform::pipeline::SendPart;

using FilterBody = std::function<HRESULT(IXpsDocumentProvider* in, IXpsDocumentConsumer* out)>;

// A filter whose work is a function: it reads from the stage before and sends to the stage after,
// closes its output at the end and, like the support library's filters, asks for the job to stop
// when its work failed.
class ScriptedFilter final : public ComObject<IPrintPipelineFilter> {
public:
    // The filter's behaviour is set here. With asksToStop false, a failing body ends the job
    // without RequestShutdown. A failing initialize value is returned by InitializeFilter before
    // the communicator is used, so such a filter never gets a reader or a writer.
    explicit ScriptedFilter(FilterBody body, bool asksToStop = true, HRESULT initialize = S_OK)
        : _body(std::move(body)), _asksToStop(asksToStop), _initialize(initialize)
    {
    }

    // The writer is requested only after the reader was obtained, and the first failing HRESULT
    // goes back to the host. The property bag is not used.
    HRESULT InitializeFilter(IInterFilterCommunicator* communicator, IPrintPipelinePropertyBag*,
                             IPrintPipelineManagerControl* control) override
    {
        // Returning the preset failure first is what produces the host's "could not be
        // initialised" message, as in the Broken.so case with E_OUTOFMEMORY.
        if (FAILED(_initialize)) return _initialize;
        _control = control;
        void* reader = nullptr;
        void* writer = nullptr;
        HRESULT hr = communicator->RequestReader(&reader);
        // Attach adopts the reference that the request returned without adding one, so the CComPtr
        // releases exactly that reference.
        if (SUCCEEDED(hr)) _reader.Attach(static_cast<IXpsDocumentProvider*>(reader));
        if (SUCCEEDED(hr)) hr = communicator->RequestWriter(&writer);
        if (SUCCEEDED(hr)) _writer.Attach(static_cast<IXpsDocumentConsumer*>(writer));
        return hr;
    }
    HRESULT StartOperation() override
    {
        // The body gets the raw reader and writer. The writer is closed even when the body failed,
        // so the stage after never waits for parts that will not come.
        HRESULT hr = _body(_reader, _writer);
        _writer->CloseSender();
        // Only a failure asks for shutdown, carrying the body's HRESULT. A filter that fails
        // without asking is reported by the host as "failed" rather than "stopped the job", as the
        // Quiet.so case shows.
        if (FAILED(hr) && _asksToStop) _control->RequestShutdown(hr, nullptr);
        return hr;
    }
    HRESULT ShutdownOperation() override { return S_OK; }

private:
    FilterBody _body;
    bool _asksToStop;
    HRESULT _initialize;
    CComPtr<IPrintPipelineManagerControl> _control;
    CComPtr<IXpsDocumentProvider> _reader;
    CComPtr<IXpsDocumentConsumer> _writer;
};

// The name is what the host quotes in its messages, e.g. "filter 1 (Announcer.so)". It is not
// loaded from disk.
LoadedFilter Scripted(const char* name, FilterBody body, bool asksToStop = true, HRESULT initialize = S_OK)
{
    CComPtr<IPrintPipelineFilter> filter;
    filter.Attach(new ScriptedFilter(std::move(body), asksToStop, initialize));
    return LoadedFilter{name, filter};
}

// Passes every part on; `onPage` may send more before each page goes (or fail).
HRESULT ForEachPart(IXpsDocumentProvider* in, IXpsDocumentConsumer* out, const std::function<HRESULT(FixedPagePart&)>& onPage = {})
{
    // Parts are read until GetXpsPart succeeds with no part, which ends the stream. Any failure,
    // from the provider, from onPage or from SendPart, is returned unchanged and ends the loop.
    for (;;) {
        CComPtr<IUnknown> part;
        HRESULT hr = in->GetXpsPart(&part);
        if (FAILED(hr)) return hr;
        if (!part) return S_OK;
        SendKind kind = ClassifyPart(part);
        // onPage runs only for fixed pages and before the page is sent, so anything it sends
        // reaches the next stage ahead of that page.
        if (kind == SendKind::FixedPage && onPage) {
            hr = onPage(*dynamic_cast<FixedPagePart*>(Part::FromUnknown(part)));
            if (FAILED(hr)) return hr;
        }
        hr = SendPart(out, kind, part);
        if (FAILED(hr)) return hr;
    }
}

// This is a discard notice: the sentinel names a page, and the target names a part that may be
// dropped once that page has gone by, as the host's message "could be discarded after page" reads
// it.
class DiscardNotice final : public ComObject<IPartDiscardControl> {
public:
    DiscardNotice(std::u16string sentinel, std::u16string target) : _sentinel(std::move(sentinel)), _target(std::move(target)) {}
    // Each call allocates new BSTRs, which the caller owns and frees by the usual BSTR convention.
    HRESULT GetDiscardProperties(BSTR* sentinel, BSTR* target) override
    {
        *sentinel = SysAllocString(_sentinel.c_str());
        *target = SysAllocString(_target.c_str());
        return S_OK;
    }

private:
    std::u16string _sentinel, _target;
};

// Announces before the first page that its first resource may go once that page went by.
FilterBody AnnounceFirstResourceDiscardable()
{
    return [](IXpsDocumentProvider* in, IXpsDocumentConsumer* out) {
        // announced belongs to one run of the returned body, so each job announces at most once.
        // The announcement is made on the first page that has resources; pages with none pass
        // untouched.
        bool announced = false;
        return ForEachPart(in, out, [&](FixedPagePart& page) -> HRESULT {
            if (announced || page.Resources().empty()) return S_OK;
            announced = true;
            CComPtr<IPartDiscardControl> notice;
            // The page itself is the sentinel and its first resource the target. On the five-page
            // package this claims the shared dictionary is unneeded after page 1.
            notice.Attach(new DiscardNotice(page.Name(), page.Resources().front().name));
            // Sent before page 1 itself, which the trace order check at the end of the test relies
            // on.
            return out->SendXpsUnknown(notice);
        });
    };
}

// Each test gets a fresh scratch folder, writes to out.xps there, and uses the empty print ticket
// as the user ticket.
class PrintJobTest : public ::testing::Test {
protected:
    ScratchFolder folder;
    JobSettings settings;

    PrintJobTest()
    {
        settings.output = folder.File("out.xps");
        settings.userTicket = kEmptyPrintTicket;
    }
};

TEST_F(PrintJobTest, ChecksThatNoPageUsesAPartAfterItWasSaidToBeDiscardable)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    // Every page of this package uses the same remote dictionary.
    settings.input = SharedPackage("remote_dict_cjk_5p.xps");
    // With checking on, page 2 still uses the resource announced as discardable after page 1. The
    // host therefore stops the job and leaves no output file.
    settings.checkDiscards = true;
    JobOutcome outcome = RunPrintJob(settings, {Scripted("Announcer.so", AnnounceFirstResourceDiscardable())});
    EXPECT_EQ(outcome.exitCode, kExitStoppedByFilter);
    EXPECT_TRUE(outcome.message.starts_with("filter 1 (Announcer.so) sent page /Documents/1/Pages/2.fpage still using /"))
        << outcome.message;
    EXPECT_NE(outcome.message.find("which it had said could be discarded after page /Documents/1/Pages/1.fpage"), std::string::npos)
        << outcome.message;
    EXPECT_EQ(folder.Files(), std::vector<std::string>{});

    // Unchecked, the job goes through: the notice shows in the trace and is no part of the package.
    ScratchFolder traceFolder;
    settings.checkDiscards = false;
    settings.traceFile = traceFolder.File("trace.txt");
    outcome = RunPrintJob(settings, {Scripted("Announcer.so", AnnounceFirstResourceDiscardable())});
    ASSERT_EQ(outcome.exitCode, kExitDone) << outcome.message;
    // Stage 1 sees exactly one part more than stage 0: the notice.
    EXPECT_EQ(outcome.stages[1].parts, outcome.stages[0].parts + 1);
    // The notice is not written into the package, so the output holds as many parts as the input.
    EXPECT_EQ(AssembledParts(settings.output, true).size(), AssembledParts(settings.input).size());
    std::string trace = ReadFile(settings.traceFile);
    std::size_t notice = trace.find("stage 1 DiscardControl sentinel=/Documents/1/Pages/1.fpage target=/");
    EXPECT_NE(notice, std::string::npos) << trace;
    // The notice is traced before page 1 is sent, matching the order of the sends in ForEachPart.
    EXPECT_LT(notice, trace.find("stage 1 SendFixedPage /Documents/1/Pages/1.fpage")) << trace;
}

TEST_F(PrintJobTest, WritesThePagesInTheOrderTheLastFilterSentThem)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    settings.input = SharedPackage("multidoc_4docs_13p.xps");
    // Holds the pages of each document and sends them last to first before the next document.
    FilterBody reverse = [](IXpsDocumentProvider* in, IXpsDocumentConsumer* out) -> HRESULT {
        // Pages of the document currently being read are held here until its end is seen.
        std::vector<CComPtr<IUnknown>> held;
        auto flush = [&]() -> HRESULT {
            // Held pages are sent last to first and then cleared, so each page goes out once. An
            // empty list sends nothing, which happens at the first document.
            for (auto page = held.rbegin(); page != held.rend(); ++page) {
                HRESULT hr = SendPart(out, SendKind::FixedPage, *page);
                if (FAILED(hr)) return hr;
            }
            held.clear();
            return S_OK;
        };
        for (;;) {
            CComPtr<IUnknown> part;
            HRESULT hr = in->GetXpsPart(&part);
            if (FAILED(hr)) return hr;
            // The end of input flushes the pages of the last document.
            if (!part) return flush();
            SendKind kind = ClassifyPart(part);
            if (kind == SendKind::FixedPage) {
                held.push_back(part);
                continue;
            }
            // A new FixedDocument first flushes the previous document's pages so they stay under
            // it. For example, pages 1, 2, 3 of document 1 go out as 3, 2, 1 before document 2's
            // part. Other parts pass straight through, ahead of any held pages.
            if (kind == SendKind::FixedDocument && FAILED(hr = flush())) return hr;
            if (FAILED(hr = SendPart(out, kind, part))) return hr;
        }
    };
    JobOutcome outcome = RunPrintJob(settings, {Scripted("Reverse.so", reverse)});
    ASSERT_EQ(outcome.exitCode, kExitDone) << outcome.message;

    std::map<std::string, std::string> in = AssembledParts(settings.input);
    std::map<std::string, std::string> out = AssembledParts(settings.output, true);
    // Only documents 1 and 3 are compared page by page; document 2 is checked below as unchanged.
    for (const char* document : {"/Documents/1/FixedDocument.fdoc", "/Documents/3/FixedDocument.fdoc"}) {
        std::u16string name = platform::text::FromUtf8(document);
        std::vector<std::u16string> before, after;
        std::string error;
        ASSERT_EQ(package::ReadReferenceList(in[document], name, package::ReferenceList::Pages, before, error), S_OK) << error;
        ASSERT_EQ(package::ReadReferenceList(out[document], name, package::ReferenceList::Pages, after, error), S_OK) << error;
        // Reversing the input's page list must give exactly the list that was written.
        std::reverse(before.begin(), before.end());
        EXPECT_EQ(after, before) << document;
    }
    // Documents of one page need no new list.
    EXPECT_EQ(out["/Documents/2/FixedDocument.fdoc"], in["/Documents/2/FixedDocument.fdoc"]);
    // The writer reports how many page lists it rebuilt; here only the two compared documents are
    // expected to count.
    EXPECT_EQ(outcome.written.rewrittenLists, 2u);
}

TEST_F(PrintJobTest, NamesTheFilterThatFailedOrStoppedTheJob)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    settings.input = SharedPackage("letter_52p_perpage_pt.xps");
    FilterBody pass = [](IXpsDocumentProvider* in, IXpsDocumentConsumer* out) { return ForEachPart(in, out); };
    FilterBody stopAtSecondPage = [](IXpsDocumentProvider* in, IXpsDocumentConsumer* out) {
        int pages = 0;
        // The second page makes the body fail with E_PRINTTICKET_FORMAT. Because asksToStop
        // defaults to true, the host blames this filter for stopping the job.
        return ForEachPart(in, out, [&](FixedPagePart&) { return ++pages == 2 ? E_PRINTTICKET_FORMAT : S_OK; });
    };
    const struct {
        const char* what;
        std::vector<LoadedFilter> filters;
        const char* message;
    } cases[] = {
        {"the second asks to stop",
         {Scripted("Pass.so", pass), Scripted("Stop.so", stopAtSecondPage)},
         "the job was stopped by filter 2 (Stop.so): 0x80040003 The print ticket is not valid"},
        {"the first fails without asking",
         {Scripted("Quiet.so", [](IXpsDocumentProvider*, IXpsDocumentConsumer*) { return E_FAIL; }, false), Scripted("Pass.so", pass)},
         "filter 1 (Quiet.so) failed: 0x80004005 Unspecified failure"},
        {"the second cannot be initialised",
         {Scripted("Pass.so", pass), Scripted("Broken.so", pass, true, E_OUTOFMEMORY)},
         "filter 2 (Broken.so) could not be initialised: 0x8007000E Not enough memory"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        JobOutcome outcome = RunPrintJob(settings, test.filters);
        EXPECT_EQ(outcome.exitCode, kExitStoppedByFilter);
        EXPECT_EQ(outcome.message, test.message);
        // Every failure, whichever filter caused it, leaves the scratch folder empty.
        EXPECT_EQ(folder.Files(), std::vector<std::string>{});
    }
}

// A stage that asks for a part under a name that the output could not hold, which xpspipe would
// refuse to read, gets none (E_INVALIDARG), as for an empty name, and the job goes on. A part that
// reaches the writer with such a name all the same (made outside the job's factory) fails the
// job as the output's fault, naming the part, and nothing is written.
TEST_F(PrintJobTest, NoPartIsMadeOrWrittenUnderANameThatTheReaderRefuses)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    settings.input = SharedPackage("tiny_450x450_1p.xps");
    const struct {
        const char16_t* name;
        HRESULT answer;
    } asked[] = {
        {u"/Resources/%5Fa.png", E_INVALIDARG},
        {u"Resources/a%2Epng", E_INVALIDARG},
        {u"/Resources//a.png", E_INVALIDARG},
        {u"/Resources/a\\b.png", E_INVALIDARG},
        {u"/Resources/./a.png", E_INVALIDARG},
        {u"/Resources/a%20b.png", S_OK},
    };
    std::vector<HRESULT> answers;
    // answers is captured by reference and filled while the job runs. It is checked only after
    // RunPrintJob returns.
    FilterBody ask = [&](IXpsDocumentProvider* in, IXpsDocumentConsumer* out) {
        for (const auto& test : asked) {
            CComPtr<IPartImage> image;
            CComPtr<IPrintWriteStream> stream;
            // Every name is asked for before any part is read, and the answers are recorded in the
            // order of asked.
            answers.push_back(out->GetNewEmptyPart(test.name, &image, &stream));
            // A stream handed out for an accepted name is closed at once, leaving that part empty.
            if (stream) stream->Close();
        }
        return ForEachPart(in, out);
    };
    JobOutcome outcome = RunPrintJob(settings, {Scripted("Ask.so", ask)});
    EXPECT_EQ(outcome.exitCode, kExitDone) << outcome.message;
    // All six names must have been asked, so the job did reach the body.
    ASSERT_EQ(answers.size(), std::size(asked));
    for (std::size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], asked[i].answer) << platform::text::ToUtf8(asked[i].name);

    // The first job's output is removed so that the file check at the end sees only what the
    // second job leaves.
    std::filesystem::remove(settings.output);
    FilterBody makeItsOwn = [](IXpsDocumentProvider* in, IXpsDocumentConsumer* out) {
        return ForEachPart(in, out, [&](FixedPagePart&) -> HRESULT {
            CComPtr<Part> image;
            // MakePart, used outside the job's factory, accepts the name that GetNewEmptyPart
            // refused, so the bad name reaches the writer.
            HRESULT hr = platform::pipeline::MakePart(platform::pipeline::PartKind::Image, u"/Resources/%5Fa.png", nullptr, image);
            if (FAILED(hr)) return hr;
            image->SetContent(platform::pipeline::MakeMemoryContent("bytes"));
            return out->SendXpsUnknown(image->Unknown());
        });
    };
    outcome = RunPrintJob(settings, {Scripted("Own.so", makeItsOwn)});
    // The fault is laid on the output, not on the filter that sent the part.
    EXPECT_EQ(outcome.exitCode, kExitCannotWrite);
    EXPECT_EQ(outcome.message, settings.output + ": the part /Resources/%5Fa.png cannot be written: its name is not a valid part name");
    EXPECT_EQ(folder.Files(), std::vector<std::string>{});
}

TEST(JobPropertyTest, TakesIntegersAsNumbersAndTheRestAsText)
{
    const struct {
        const char* text;
        const char16_t* name;
        const char16_t* value;
        std::optional<LONG> number;
    } cases[] = {
        {"Pages=3", u"Pages", u"3", 3},
        {"Offset=-2147483648", u"Offset", u"-2147483648", INT32_MIN},
        {"Big=2147483648", u"Big", u"2147483648", std::nullopt},
        {"Name=Letter 3", u"Name", u"Letter 3", std::nullopt},
        {"Empty=", u"Empty", u"", std::nullopt},
        {"Expr=a=b", u"Expr", u"a=b", std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        // The text splits at the first '=', so "Expr=a=b" gives name Expr and text a=b. number is
        // set only when the whole text is an integer that fits LONG: -2147483648 fits, while
        // 2147483648 is one past the largest and stays text.
        std::optional<JobProperty> property = ParseJobProperty(test.text);
        ASSERT_TRUE(property);
        EXPECT_EQ(property->name, test.name);
        EXPECT_EQ(property->text, test.value);
        EXPECT_EQ(property->number, test.number);
    }
    // An empty name, or no '=' at all, yields no property.
    EXPECT_FALSE(ParseJobProperty("=3"));
    EXPECT_FALSE(ParseJobProperty("NoValue"));
}

}  // namespace
}  // namespace host::pipetest
