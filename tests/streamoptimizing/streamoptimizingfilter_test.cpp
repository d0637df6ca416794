/*
 * Checks the stream-optimizing filter by running it in process through RunFilter over jobs
 * assembled with pp::JobBuilder. Each test then inspects the ordered log of reads, sends and
 * discards, and the parts the writer kept. The tests cover how long pages are held back and where
 * discard controls fall, and that pages of one document leave before the next document part. They
 * also cover that each document part leaves with a print ticket of its own, and that images end up
 * uncompressed. Finally, a page that cannot be parsed or written fails the run without being sent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "discardjob.h"
#include "filterrun.h"

namespace {

using namespace filtertest;
using Kind = pp::PartKind;
using Lines = std::vector<std::string>;

// Page name as UTF-8, in the form the log lines use.
std::string Page(int document, int page) { return Utf8(discardtest::PageName(document, page)); }

// A well-formed page with no content, used wherever the markup does not matter.
constexpr const char* kPage = "<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\" Width=\"100\" Height=\"100\"/>";

TEST(StreamOptimizingFilter, SevenPagesLeaveFiveBehindWithTheirDiscardsRightBeforeTheSentinel)
{
    pp::JobBuilder job;
    auto once = job.MakeResource(Kind::Image, u"/Resources/once.png", "png");
    auto every = job.MakeResource(Kind::Font, u"/Resources/every.ttf", "ttf");
    job.AddXpsDocument();
    job.AddSequence(u"/FixedDocumentSequence.fdseq");
    job.AddDocument(u"/Documents/1/FixedDocument.fdoc");
    // every.ttf is needed by all seven pages and once.png by page 1 only. So once.png is the one
    // resource that can be dropped, just before page 2.
    for (int page = 1; page <= 7; ++page) {
        std::vector<pp::Part*> resources{every};
        if (page == 1) resources.push_back(once);
        job.AddPage(discardtest::PageName(1, page), kPage, resources);
    }

    FilterRun run = RunFilter(job);
    ASSERT_EQ(run.startResult, S_OK);
    EXPECT_TRUE(run.shutdownRequests.empty());
    EXPECT_EQ(run.finishedCalls, 1u);
    // Page 1 goes out only once page 6 was read, page 2 once page 7 was.
    EXPECT_LT(IndexOf(run.log, "read " + Page(1, 6)), IndexOf(run.log, "send " + Page(1, 1)));
    EXPECT_LT(IndexOf(run.log, "send " + Page(1, 1)), IndexOf(run.log, "read " + Page(1, 7)));
    EXPECT_LT(IndexOf(run.log, "read " + Page(1, 7)), IndexOf(run.log, "send " + Page(1, 2)));
    // Holding pages back must not reorder them: all seven still leave in reading order.
    EXPECT_EQ(Entries(run.log, "send /Documents/1/Pages/"), (Lines{"1.fpage", "2.fpage", "3.fpage", "4.fpage", "5.fpage", "6.fpage", "7.fpage"}));
    // The discard names page 2 as its sentinel and is logged immediately before page 2 is sent.
    const std::size_t discard = IndexOf(run.log, "discard /Resources/once.png before " + Page(1, 2));
    EXPECT_EQ(run.log[discard + 1], "send " + Page(1, 2));
    // every.ttf is still needed by the last page, so it is never discarded.
    EXPECT_EQ(Entries(run.log, "discard ").size(), 1u);
}

TEST(StreamOptimizingFilter, PagesOfADocumentAllLeaveBeforeTheNextDocument)
{
    pp::JobBuilder job;
    job.AddXpsDocument();
    job.AddSequence(u"/FixedDocumentSequence.fdseq");
    job.AddDocument(u"/Documents/1/FixedDocument.fdoc");
    for (int page = 1; page <= 3; ++page) job.AddPage(discardtest::PageName(1, page), kPage);
    // An unknown part read between the last page of document 1 and document 2.
    job.AddUnknownPart(u"/Unknown/between.bin", "x");
    job.AddDocument(u"/Documents/2/FixedDocument.fdoc");
    for (int page = 1; page <= 2; ++page) job.AddPage(discardtest::PageName(2, page), kPage);

    FilterRun run = RunFilter(job);
    ASSERT_EQ(run.startResult, S_OK);
    const Lines sent = Entries(run.log, "send ");
    // The unknown part, read after page 3, is sent before page 1. Document 2's part only leaves
    // after page 3 of document 1.
    EXPECT_EQ(sent, (Lines{"/", "/FixedDocumentSequence.fdseq", "/Documents/1/FixedDocument.fdoc", "/Unknown/between.bin", Page(1, 1),
                           Page(1, 2), Page(1, 3), "/Documents/2/FixedDocument.fdoc", Page(2, 1), Page(2, 2)}));
    // Another kind of part overtakes the waiting pages; the next document's part waits for them.
    EXPECT_LT(IndexOf(run.log, "read /Documents/2/FixedDocument.fdoc"), IndexOf(run.log, "send " + Page(1, 1)));
}

// The name and content of the print ticket a sent part carries.
struct TicketSeen {
    std::string name;
    std::string xml;
};

// Returns an empty TicketSeen when the part lacks the interface or reports no print ticket.
template <typename Part>
TicketSeen TicketOf(IUnknown* part)
{
    CComQIPtr<Part> typed(part);
    CComPtr<IPartPrintTicket> ticket;
    if (!typed || FAILED(typed->GetPrintTicket(&ticket))) return {};
    return {Utf8(discardtest::UriOf(ticket)), discardtest::ReadContent(ticket)};
}

TEST(StreamOptimizingFilter, EveryDocumentPartLeavesWithATicketOfItsOwn)
{
    pp::JobBuilder job;
    auto shared = job.MakeTicket(u"/MetaData/Document_PT.xml",
                                 "<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" version=\"1\"/>");
    auto own = job.MakeTicket(u"/MetaData/Page2_PT.xml",
                              "<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" version=\"1\"/>");
    job.AddXpsDocument();
    job.AddSequence(u"/FixedDocumentSequence.fdseq");
    job.AddDocument(u"/Documents/1/FixedDocument.fdoc", shared);
    job.AddPage(discardtest::PageName(1, 1), kPage, {}, shared);
    job.AddPage(discardtest::PageName(1, 2), kPage, {}, own);
    job.AddPage(discardtest::PageName(1, 3), kPage);

    FilterRun run = RunFilter(job);
    ASSERT_EQ(run.startResult, S_OK);
    // In send order: the XPS document, the sequence, the document and the three pages. The indices
    // below rely on this order.
    ASSERT_EQ(run.sent.size(), 6u);

    // The sequence had no ticket, so it gets a generated one that carries the job-wide setting of
    // kJobTicket.
    const TicketSeen sequence = TicketOf<IFixedDocumentSequence>(run.sent[1]);
    EXPECT_TRUE(sequence.name.starts_with("/MetaData/PrintTicket_")) << sequence.name;
    EXPECT_TRUE(sequence.name.ends_with("_FixedDocumentSequence1.xml")) << sequence.name;
    EXPECT_NE(sequence.xml.find("JobDuplexAllDocumentsContiguously"), std::string::npos) << sequence.xml;

    // The document's ticket was its own already (not the job's): it keeps it; page 1 shares it
    // and gets an empty one of its own, page 2 keeps its own, page 3 gets one.
    EXPECT_EQ(TicketOf<IFixedDocument>(run.sent[2]).name, "/MetaData/Document_PT.xml");
    const TicketSeen page1 = TicketOf<IFixedPage>(run.sent[3]);
    const TicketSeen page2 = TicketOf<IFixedPage>(run.sent[4]);
    const TicketSeen page3 = TicketOf<IFixedPage>(run.sent[5]);
    EXPECT_TRUE(page1.name.ends_with("_Page1.xml")) << page1.name;
    EXPECT_EQ(page2.name, "/MetaData/Page2_PT.xml");
    EXPECT_TRUE(page3.name.ends_with("_Page3.xml")) << page3.name;
    EXPECT_NE(page1.name, page3.name);
    // The content a generated, empty page ticket must contain.
    const std::string empty =
        "<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" "
        "xmlns:psk=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" version=\"1\"/>";
    EXPECT_NE(page1.xml.find(empty), std::string::npos) << page1.xml;
    EXPECT_NE(page3.xml.find(empty), std::string::npos) << page3.xml;
}

TEST(StreamOptimizingFilter, DocumentSharingTheJobTicketGetsAnEmptyOne)
{
    pp::JobBuilder job;
    auto jobTicket = job.MakeTicket(u"/MetaData/Job_PT.xml", kJobTicket);
    job.AddXpsDocument();
    // The sequence, the document and the page all share the job's ticket.
    job.AddSequence(u"/FixedDocumentSequence.fdseq", jobTicket);
    job.AddDocument(u"/Documents/1/FixedDocument.fdoc", jobTicket);
    job.AddPage(discardtest::PageName(1, 1), kPage, {}, jobTicket);

    FilterRun run = RunFilter(job);
    ASSERT_EQ(run.startResult, S_OK);
    ASSERT_EQ(run.sent.size(), 4u);
    // The sequence keeps the job ticket. The document and the page get generated ones named after
    // themselves.
    EXPECT_EQ(TicketOf<IFixedDocumentSequence>(run.sent[1]).name, "/MetaData/Job_PT.xml");
    EXPECT_TRUE(TicketOf<IFixedDocument>(run.sent[2]).name.ends_with("_Document1.xml"));
    EXPECT_TRUE(TicketOf<IFixedPage>(run.sent[3]).name.ends_with("_Page1.xml"));
}

TEST(StreamOptimizingFilter, ImagesAreStoredUncompressedAndOtherResourcesAsTheyWere)
{
    pp::JobBuilder job;
    auto image = job.MakeResource(Kind::Image, u"/Resources/a.png", "png");
    auto font = job.MakeResource(Kind::Font, u"/Resources/f.ttf", "ttf");
    job.AddXpsDocument();
    job.AddSequence(u"/FixedDocumentSequence.fdseq");
    job.AddDocument(u"/Documents/1/FixedDocument.fdoc");
    job.AddPage(discardtest::PageName(1, 1), kPage, {image, font});
    ASSERT_EQ(RunFilter(job).startResult, S_OK);
    // The image is switched to no compression; the font keeps the Normal compression it had.
    EXPECT_EQ(image->Compression(), Compression_NotCompressed);
    EXPECT_EQ(font->Compression(), Compression_Normal);
}

TEST(StreamOptimizingFilter, MalformedPageStopsTheJob)
{
    pp::JobBuilder job;
    job.AddXpsDocument();
    job.AddSequence(u"/FixedDocumentSequence.fdseq");
    job.AddDocument(u"/Documents/1/FixedDocument.fdoc");
    job.AddPage(discardtest::PageName(1, 1), "<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\"><Path></FixedPage>");
    job.AddPage(discardtest::PageName(1, 2), kPage);

    FilterRun run = RunFilter(job);
    // The parse failure is reported through exactly one shutdown request with the same HRESULT. No
    // page is sent, and the manager is told the run finished once.
    EXPECT_TRUE(FAILED(run.startResult));
    ASSERT_EQ(run.shutdownRequests.size(), 1u);
    EXPECT_EQ(run.shutdownRequests[0], run.startResult);
    EXPECT_TRUE(Entries(run.log, "send /Documents/1/Pages/").empty());
    EXPECT_EQ(run.finishedCalls, 1u);
}

}  // namespace

namespace {

// A page whose markup stream refuses what is written to it: everything else goes to the page.
class UnwritablePage final : public pp::ComObject<IFixedPage, IPartBase> {
public:
    explicit UnwritablePage(IFixedPage* page) : _page(page) {}
    // Answers for IUnknown, IFixedPage and IPartBase itself, and forwards any other interface to
    // the wrapped page. Every method forwards as well, except GetWriteStream.
    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        if (riid == IID_IUnknown || riid == IID_IFixedPage || riid == IID_IPartBase) return ComObject::QueryInterface(riid, out);
        return _page->QueryInterface(riid, out);
    }
    HRESULT GetUri(BSTR* uri) override { return _page->GetUri(uri); }
    HRESULT GetStream(IPrintReadStream** stream) override { return _page->GetStream(stream); }
    HRESULT GetPartCompression(EXpsCompressionOptions* compression) override { return _page->GetPartCompression(compression); }
    HRESULT SetPartCompression(EXpsCompressionOptions compression) override { return _page->SetPartCompression(compression); }
    HRESULT GetPrintTicket(IPartPrintTicket** ticket) override { return _page->GetPrintTicket(ticket); }
    HRESULT GetPagePart(const OLECHAR* uri, IUnknown** part) override { return _page->GetPagePart(uri, part); }
    HRESULT GetWriteStream(IPrintWriteStream** stream) override
    {
        *stream = new FullStream();
        return S_OK;
    }
    HRESULT SetPrintTicket(IPartPrintTicket* ticket) override { return _page->SetPrintTicket(ticket); }
    HRESULT SetPagePart(IUnknown* part) override { return _page->SetPagePart(part); }
    HRESULT DeleteResource(const OLECHAR* uri) override { return _page->DeleteResource(uri); }
    HRESULT GetXpsPartIterator(IXpsPartIterator** iterator) override { return _page->GetXpsPartIterator(iterator); }

private:
    class FullStream final : public pp::ComObject<IPrintWriteStream> {
    public:
        // Each write reports zero bytes written and fails with STG_E_MEDIUMFULL.
        HRESULT WriteBytes(const void*, ULONG, ULONG* written) override
        {
            if (written != nullptr) *written = 0;
            return STG_E_MEDIUMFULL;
        }
        HRESULT Close() override { return S_OK; }
    };

    CComPtr<IFixedPage> _page;
};

TEST(StreamOptimizingFilter, APageWhoseMarkupCannotBeWrittenIsNotSent)
{
    pp::JobBuilder job;
    job.AddXpsDocument();
    job.AddSequence(u"/FixedDocumentSequence.fdseq");
    job.AddDocument(u"/Documents/1/FixedDocument.fdoc");
    CComPtr<pp::Part> part = job.AddPage(discardtest::PageName(1, 1), kPage);
    std::vector<pp::SentPart> parts = job.Parts();
    CComQIPtr<IFixedPage> page(part->Unknown());
    CComPtr<IUnknown> unwritable;
    // Attach takes the new object without an extra AddRef. The cast picks the IFixedPage base,
    // since the class has two COM bases and a direct conversion to IUnknown would be ambiguous.
    unwritable.Attach(static_cast<IFixedPage*>(new UnwritablePage(page)));
    // The page was the job's last part, so its entry in the reader's list is replaced by the
    // wrapper.
    parts.back().part = unwritable;

    FilterRun run = RunFilter(job, kJobTicket, parts);
    // The write failure's HRESULT comes back from StartOperation unchanged.
    EXPECT_EQ(run.startResult, STG_E_MEDIUMFULL);
    EXPECT_TRUE(Entries(run.log, "send /Documents/1/Pages/").empty());
}

}  // namespace
