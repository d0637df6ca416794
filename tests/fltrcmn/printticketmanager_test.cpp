/*
 * Checks how PrintTicketManager keeps one ticket per scope, starting from the per-user default
 * ticket and merging each part's own ticket onto its parent scope's ticket. The fixture publishes
 * job properties into a fresh property bag, and Initialise hands the manager the default ticket's
 * stream, the printer name and that bag. A JobBuilder then makes sequence, document and page parts
 * with optional tickets, which SetTicket consumes in job order. The test ticket provider counts
 * merges and records the token it ran under, so tests can check how many merges happen, that they
 * run as the user, and that impersonation ends after each call.
 */
#include <gtest/gtest.h>

#include <atlbase.h>

#include "platform/pipeline/jobbuilder.h"
#include "platform/pipeline/jobproperties.h"
#include "platform/pipeline/propertybag.h"
#include "platform/pipeline/readstreamfactory.h"
#include "printticketmanager.h"
#include "recordinglogger.h"
#include "tickethelpers.h"

namespace {

using namespace platform::pipeline;
using testsupport::FeatureOption;
using testsupport::HasFeature;
using testsupport::TicketFile;

// Published as the job's user security token. The tokens recorded by the provider are compared
// against this value.
constexpr UINT_PTR kUserToken = 0x5EC;

class TicketManagerTest : public RecordingLoggerTest {
protected:
    void SetUp() override
    {
        RecordingLoggerTest::SetUp();
        XPSDRV_SKIP_WITHOUT_TESTDATA();
        // Attach takes over the new bag's first reference without adding another.
        bag.Attach(new PropertyBag());
        // Publishes the default ticket, the printer name and the user token. Tests later read
        // "PerUserPrintTicket" and "UserSecurityToken" back from this bag, and BagProblems
        // replaces the token.
        ASSERT_EQ(PublishJobProperties(bag, {TicketFile("job_letter_copies_indented_bom.xml"), u"Test Printer", kUserToken}), S_OK);
    }

    // The bag's "PerUserPrintTicket" holds a stream factory as an IUnknown. It is queried into a
    // smart pointer that keeps its own reference, so VariantClear can release the variant's
    // reference before the stream is fetched.
    HRESULT Initialise(PrintTicketManager& manager)
    {
        VARIANT value;
        VariantInit(&value);
        EXPECT_EQ(bag->GetProperty(u"PerUserPrintTicket", &value), S_OK);
        CComPtr<IPrintReadStreamFactory> factory;
        value.punkVal->QueryInterface(IID_IPrintReadStreamFactory, reinterpret_cast<void**>(&factory));
        VariantClear(&value);
        CComPtr<IPrintReadStream> stream;
        factory->GetStream(&stream);
        CComBSTR printer(u"Test Printer");
        return manager.Initialise(stream, printer, bag);
    }

    // Returns the manager's document without adding a reference: the manager lends it. A caller
    // that needs it to outlive a re-initialise must AddRef it.
    IXMLDOMDocument2* Ticket(PrintTicketManager& manager, EPrintTicketScope scope)
    {
        IXMLDOMDocument2* ticket = nullptr;
        EXPECT_EQ(manager.GetTicket(scope, &ticket), S_OK);
        return ticket;
    }

    // Queries a part for the interface picked by the SetTicket overload; the result is null if the
    // part lacks that interface.
    template <typename Interface>
    CComPtr<Interface> As(Part* part)
    {
        CComPtr<Interface> result;
        part->QueryInterface(__uuidof(Interface), reinterpret_cast<void**>(&result));
        return result;
    }

    // All logged lines as text, appended to failing SetTicket asserts so the manager's own account
    // of the failure is shown.
    std::string Dump() const
    {
        std::string all;
        for (const LoggedLine& line : logger->lines)
            all += platform::text::ToUtf8(line.level + u" " + line.function + u": " + line.text) + "\n";
        return all;
    }

    // Counts Error lines so a test can show that a failure logs exactly one.
    int ErrorLines() const
    {
        int count = 0;
        for (const LoggedLine& line : logger->lines) count += line.level == u"Error";
        return count;
    }

    CComPtr<IPrintPipelinePropertyBag> bag;
    JobBuilder job;
};

TEST_F(TicketManagerTest, TicketsWithoutPartTicketsAreCopiesOfTheDefault)
{
    PrintTicketManager manager;
    ASSERT_EQ(Initialise(manager), S_OK);
    // Read after Initialise, so only merges made by SetTicket are counted.
    unsigned merges = platform::printticket::MergeCount();
    IXMLDOMDocument2* page = Ticket(manager, kPTPageScope);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(FeatureOption(page, u"PageMediaSize"), u"NorthAmericaLetter");
    EXPECT_EQ(FeatureOption(Ticket(manager, kPTJobScope), u"PageMediaSize"), u"NorthAmericaLetter");
    // Asking twice gives the same pointer, not a new copy.
    EXPECT_EQ(Ticket(manager, kPTPageScope), page);  // lent, the same document until replaced

    auto sequence = job.AddSequence(u"/FixedDocumentSequence.fdseq");
    auto document = job.AddDocument(u"/Documents/1/FixedDocument.fdoc");
    auto fixedPage = job.AddPage(u"/Documents/1/Pages/1.fpage", "<FixedPage/>");
    ASSERT_EQ(job.Status(), S_OK);
    EXPECT_EQ(manager.SetTicket(As<IFixedDocumentSequence>(sequence)), S_OK);
    EXPECT_EQ(manager.SetTicket(As<IFixedDocument>(document)), S_OK);
    EXPECT_EQ(manager.SetTicket(As<IFixedPage>(fixedPage)), S_OK);
    // None of these parts carries a ticket, so each scope copies its parent's ticket without
    // calling the provider.
    EXPECT_EQ(platform::printticket::MergeCount(), merges);  // nothing to merge: no provider call
    // The page copy holds the whole default ticket, including features that are not page-level.
    EXPECT_EQ(FeatureOption(Ticket(manager, kPTPageScope), u"DocumentCollate"), u"Uncollated");

    IXMLDOMDocument2* none = nullptr;
    // The cast scope value is refused with E_INVALIDARG, and a null out pointer with E_POINTER.
    EXPECT_EQ(manager.GetTicket(static_cast<EPrintTicketScope>(3), &none), E_INVALIDARG);
    EXPECT_EQ(manager.GetTicket(kPTPageScope, nullptr), E_POINTER);
}

TEST_F(TicketManagerTest, PartTicketsAreMergedOntoTheirBaseAsTheUser)
{
    PrintTicketManager manager;
    ASSERT_EQ(Initialise(manager), S_OK);
    // Opening the default ticket already goes through the provider under the user's token.
    EXPECT_EQ(platform::printticket::LastOpenToken(), reinterpret_cast<HANDLE>(kUserToken));

    auto jobTicket = job.MakeTicket(u"/MetaData/Job_PT.xml", TicketFile("job_duplex_longedge_outputbin_grayscale.xml"));
    auto pageTicket = job.MakeTicket(u"/Documents/1/Metadata/Page1_PT.xml", TicketFile("page_a4rotated_inputbin.xml"));
    auto sequence = job.AddSequence(u"/FixedDocumentSequence.fdseq", jobTicket);
    auto document = job.AddDocument(u"/Documents/1/FixedDocument.fdoc");
    auto page = job.AddPage(u"/Documents/1/Pages/1.fpage", "<FixedPage/>", {}, pageTicket);
    ASSERT_EQ(job.Status(), S_OK);

    unsigned merges = platform::printticket::MergeCount();
    ASSERT_EQ(manager.SetTicket(As<IFixedDocumentSequence>(sequence)), S_OK) << Dump();
    ASSERT_EQ(manager.SetTicket(As<IFixedDocument>(document)), S_OK);
    ASSERT_EQ(manager.SetTicket(As<IFixedPage>(page)), S_OK);
    // Two merges: the job ticket onto the default, and the page ticket onto the document's. The
    // document has no ticket of its own, so it is copied.
    EXPECT_EQ(platform::printticket::MergeCount(), merges + 2);
    EXPECT_EQ(platform::printticket::LastMergeToken(), reinterpret_cast<HANDLE>(kUserToken));
    // A null thread token after the calls shows that impersonation is undone once each merge is
    // made.
    EXPECT_EQ(platform::win32::CurrentThreadToken(), nullptr);  // reverted after the call

    IXMLDOMDocument2* jobScope = Ticket(manager, kPTJobScope);
    EXPECT_EQ(FeatureOption(jobScope, u"JobDuplexAllDocumentsContiguously"), u"TwoSidedLongEdge");
    // The job scope keeps everything in the job ticket, page-level features included, and takes
    // from the default what the job ticket lacks.
    EXPECT_EQ(FeatureOption(jobScope, u"PageOrientation"), u"Landscape");  // the job ticket's own
    EXPECT_EQ(FeatureOption(jobScope, u"PageMediaSize"), u"NorthAmericaLetter");  // from the default

    // The document has no ticket: a copy of the job's.
    EXPECT_EQ(FeatureOption(Ticket(manager, kPTDocumentScope), u"JobDuplexAllDocumentsContiguously"), u"TwoSidedLongEdge");

    IXMLDOMDocument2* pageScope = Ticket(manager, kPTPageScope);
    EXPECT_EQ(FeatureOption(pageScope, u"PageMediaSize"), u"ISOA4Rotated");
    // The merged page scope holds no job-level features, yet PageOutputColor is still inherited
    // from the job ticket through the document.
    EXPECT_FALSE(HasFeature(pageScope, u"JobDuplexAllDocumentsContiguously"));
    EXPECT_FALSE(HasFeature(pageScope, u"JobCopiesAllDocuments"));
    EXPECT_EQ(FeatureOption(pageScope, u"PageOutputColor"), u"Grayscale");
}

TEST_F(TicketManagerTest, MalformedTicketFailsWithOneErrorLineAndKeepsTheSlot)
{
    PrintTicketManager manager;
    ASSERT_EQ(Initialise(manager), S_OK);
    IXMLDOMDocument2* before = Ticket(manager, kPTPageScope);
    std::string wrongRoot = R"(<psf:Other xmlns:psf="http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework" version="1"/>)";
    auto bad = job.MakeTicket(u"/Bad_PT.xml", wrongRoot);
    auto page = job.AddPage(u"/Documents/1/Pages/1.fpage", "<FixedPage/>", {}, bad);
    ASSERT_EQ(job.Status(), S_OK);

    int errors = ErrorLines();
    // A ticket whose root is not a print ticket is refused by the provider's merge with its own
    // error code. Exactly one error line carries the merge's message, and the page slot still
    // holds the earlier document.
    EXPECT_EQ(manager.SetTicket(As<IFixedPage>(page)), E_DELTA_PRINTTICKET_FORMAT);
    EXPECT_EQ(ErrorLines(), errors + 1);
    bool found = false;
    for (const LoggedLine& line : logger->lines) {
        if (line.level == u"Error" && line.text.rfind(u"Error:: PTMergeAndValidatePrintTicket failed with message: ", 0) == 0) found = true;
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(Ticket(manager, kPTPageScope), before);
    // Impersonation is undone on the failure path as well.
    EXPECT_EQ(platform::win32::CurrentThreadToken(), nullptr);

    // Text that is not XML at all does not load.
    auto garbage = job.MakeTicket(u"/Garbage_PT.xml", "<PrintTicket");
    auto page2 = job.AddPage(u"/Documents/1/Pages/2.fpage", "<FixedPage/>", {}, garbage);
    // Text that cannot be parsed fails before any merge, with E_FAIL rather than the provider's
    // code.
    EXPECT_EQ(manager.SetTicket(As<IFixedPage>(page2)), E_FAIL);
}

TEST_F(TicketManagerTest, BagProblems)
{
    PrintTicketManager manager;
    ASSERT_EQ(Initialise(manager), S_OK);
    auto pageTicket = job.MakeTicket(u"/Page_PT.xml", TicketFile("page_a4rotated_inputbin.xml"));
    auto page = job.AddPage(u"/Documents/1/Pages/1.fpage", "<FixedPage/>", {}, pageTicket);

    // A token of the wrong type is refused rather than misread.
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"not a handle");
    ASSERT_EQ(bag->AddProperty(u"UserSecurityToken", &text), S_OK);
    VariantClear(&text);
    // The token is read from the bag on every SetTicket, not kept from Initialise, so a token of
    // the wrong type shows up here as E_INVALIDARG.
    EXPECT_EQ(manager.SetTicket(As<IFixedPage>(page)), E_INVALIDARG);

    // No token at all: the bag's answer.
    bag->DeleteProperty(u"UserSecurityToken");
    // With the token gone, the bag's E_ELEMENT_NOT_FOUND is passed through by both SetTicket and
    // Initialise.
    EXPECT_EQ(manager.SetTicket(As<IFixedPage>(page)), E_ELEMENT_NOT_FOUND);
    PrintTicketManager other;
    EXPECT_EQ(Initialise(other), E_ELEMENT_NOT_FOUND);

    // Without a bag a part ticket is not merged: S_FALSE, the ticket stays.
    PrintTicketManager unprepared;
    IXMLDOMDocument2* ticket = nullptr;
    // A manager that was never initialised has no tickets to lend and answers E_PENDING.
    // InitializePrintTickets given null on it returns E_UNEXPECTED.
    EXPECT_EQ(unprepared.GetTicket(kPTPageScope, &ticket), E_PENDING);
    EXPECT_EQ(unprepared.InitializePrintTickets(nullptr), E_UNEXPECTED);
}

// Reads the document's serialisation through its IStream in 4096-byte chunks until a read fails or
// returns nothing, so that two tickets can be compared byte for byte.
std::string Serialised(IXMLDOMDocument2* ticket)
{
    CComPtr<IStream> stream;
    EXPECT_EQ(ticket->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream)), S_OK);
    std::string bytes;
    char buffer[4096];
    ULONG read = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0) bytes.append(buffer, read);
    return bytes;
}

TEST_F(TicketManagerTest, TheSameTicketOntoTheSameBaseIsMergedOnceInARow)
{
    const std::string a4 = TicketFile("page_a4rotated_inputbin.xml");
    const std::string custom = TicketFile("page_custommediasize_paramref.xml");
    auto sequence = job.AddSequence(u"/FixedDocumentSequence.fdseq", job.MakeTicket(u"/Job_PT.xml", TicketFile("job_duplex_longedge_outputbin_grayscale.xml")));
    auto plain = job.AddDocument(u"/Documents/1/FixedDocument.fdoc");
    auto withTicket = job.AddDocument(u"/Documents/2/FixedDocument.fdoc", job.MakeTicket(u"/Doc_PT.xml", TicketFile("job_documentduplex_borderless.xml")));
    // Each row shows when a page merge is reused. Only the last merge is remembered, keyed by the
    // ticket's bytes and its base. A ticketless page in between does not clear it, but a different
    // ticket does. A new base, or the same document set again, costs 2 merges: one for the
    // document and one for the page. Rows with asked false leave the page ticket unlent before the
    // next page.
    const struct {
        const char* what;
        Part* document;  // set before the page when not null
        const std::string* ticket;
        unsigned merges;  // the page's, and the document's when set
        bool asked;       // whether the page's ticket is looked at before the next page
    } pages[] = {
        {"first", plain, &a4, 1, true},
        {"the same bytes in another part", nullptr, &a4, 0, true},
        {"once more", nullptr, &a4, 0, true},
        {"again, not looked at", nullptr, &a4, 0, false},
        {"a page without a ticket after one not looked at", nullptr, nullptr, 0, true},
        {"the first again, still remembered", nullptr, &a4, 0, false},
        {"again, not looked at either", nullptr, &a4, 0, false},
        {"another ticket", nullptr, &custom, 1, true},
        {"the first again after another", nullptr, &a4, 1, true},
        {"the same again onto another base", withTicket, &a4, 2, true},
        {"the same once more onto that base", nullptr, &a4, 0, false},
        {"that base set again", withTicket, &a4, 2, true},
    };
    PrintTicketManager manager;
    ASSERT_EQ(Initialise(manager), S_OK);
    ASSERT_EQ(manager.SetTicket(As<IFixedDocumentSequence>(sequence)), S_OK);
    int number = 0;
    Part* document = nullptr;
    for (const auto& test : pages) {
        SCOPED_TRACE(test.what);
        ++number;
        // A running number gives each page part its own name even when rows repeat the same
        // ticket.
        const std::u16string name = u"/Documents/1/Pages/" + platform::text::FromUtf8(std::to_string(number));
        auto page = job.AddPage(name + u".fpage", "<FixedPage/>", {},
                                test.ticket != nullptr ? job.MakeTicket(name + u"_PT.xml", *test.ticket) : nullptr);
        ASSERT_EQ(job.Status(), S_OK);
        unsigned merges = platform::printticket::MergeCount();
        if (test.document) {
            document = test.document;
            ASSERT_EQ(manager.SetTicket(As<IFixedDocument>(document)), S_OK);
        }
        ASSERT_EQ(manager.SetTicket(As<IFixedPage>(page)), S_OK) << Dump();
        // The difference counts merges from the document's SetTicket as well as the page's.
        EXPECT_EQ(platform::printticket::MergeCount() - merges, test.merges);
        EXPECT_EQ(platform::win32::CurrentThreadToken(), nullptr);
        // Unasked rows skip the comparison so that the page ticket is not lent. Whether a ticket
        // was lent is part of what the following rows exercise.
        if (!test.asked) continue;

        // What a manager that merges everything afresh makes of the page.
        PrintTicketManager fresh;
        ASSERT_EQ(Initialise(fresh), S_OK);
        ASSERT_EQ(fresh.SetTicket(As<IFixedDocumentSequence>(sequence)), S_OK);
        ASSERT_EQ(fresh.SetTicket(As<IFixedDocument>(document)), S_OK);
        ASSERT_EQ(fresh.SetTicket(As<IFixedPage>(page)), S_OK);
        EXPECT_EQ(Serialised(Ticket(manager, kPTPageScope)), Serialised(Ticket(fresh, kPTPageScope)));
    }
}

// A page's ticket is merged onto its document's as that ticket is: one that a borrower changed
// after the last merge counts as another base.
TEST_F(TicketManagerTest, ABaseChangedByItsBorrowerIsMergedOntoAgain)
{
    auto sequence = job.AddSequence(u"/FixedDocumentSequence.fdseq", job.MakeTicket(u"/Job_PT.xml", TicketFile("job_duplex_longedge_outputbin_grayscale.xml")));
    auto document = job.AddDocument(u"/Documents/1/FixedDocument.fdoc");
    PrintTicketManager manager;
    ASSERT_EQ(Initialise(manager), S_OK);
    ASSERT_EQ(manager.SetTicket(As<IFixedDocumentSequence>(sequence)), S_OK);
    ASSERT_EQ(manager.SetTicket(As<IFixedDocument>(document)), S_OK);
    const std::string a4 = TicketFile("page_a4rotated_inputbin.xml");
    int number = 0;
    auto nextPage = [&] {
        ++number;
        const std::u16string name = u"/Documents/1/Pages/" + platform::text::FromUtf8(std::to_string(number));
        auto page = job.AddPage(name + u".fpage", "<FixedPage/>", {}, job.MakeTicket(name + u"_PT.xml", a4));
        const unsigned merges = platform::printticket::MergeCount();
        EXPECT_EQ(manager.SetTicket(As<IFixedPage>(page)), S_OK) << Dump();
        return platform::printticket::MergeCount() - merges;
    };
    // The first page costs one merge and the identical second page reuses it. Reading the page
    // ticket lends only the page scope.
    EXPECT_EQ(nextPage(), 1u);
    EXPECT_EQ(nextPage(), 0u);
    EXPECT_EQ(FeatureOption(Ticket(manager, kPTPageScope), u"PageOutputColor"), u"Grayscale");

    // Borrowed and changed, the document's ticket is merged onto again.
    CComPtr<IXMLDOMNode> option;
    // Selects the name attribute of the PageOutputColor option in the document ticket, matching by
    // local name so the namespace prefix does not matter. Writing "psk:Color" changes the base in
    // place, through the manager's lent pointer.
    ASSERT_EQ(Ticket(manager, kPTDocumentScope)
                  ->selectSingleNode(u"/*/*[local-name()='Feature' and substring-after(@name, ':')='PageOutputColor']"
                                     u"/*[local-name()='Option']/@name",
                                     &option),
              S_OK);
    ASSERT_EQ(option->put_text(u"psk:Color"), S_OK);
    EXPECT_EQ(nextPage(), 1u);
    EXPECT_EQ(FeatureOption(Ticket(manager, kPTPageScope), u"PageOutputColor"), u"Color");
    // Borrowed but unchanged: the same merge as before.
    Ticket(manager, kPTDocumentScope);
    EXPECT_EQ(nextPage(), 0u);
    EXPECT_EQ(nextPage(), 0u);
    EXPECT_EQ(FeatureOption(Ticket(manager, kPTPageScope), u"PageOutputColor"), u"Color");
}

// A borrower that took the document's ticket before the memo of a page's merge was made, and
// changes it after, gets the next page's ticket merged onto the ticket as it is now.
TEST_F(TicketManagerTest, ABaseLentBeforeTheMemoAndChangedAfterIsMergedOntoAgain)
{
    auto sequence = job.AddSequence(u"/FixedDocumentSequence.fdseq", job.MakeTicket(u"/Job_PT.xml", TicketFile("job_duplex_longedge_outputbin_grayscale.xml")));
    auto document = job.AddDocument(u"/Documents/1/FixedDocument.fdoc");
    const std::string a4 = TicketFile("page_a4rotated_inputbin.xml");
    auto page = [&](int number) {
        const std::u16string name = u"/Documents/1/Pages/" + platform::text::FromUtf8(std::to_string(number));
        return job.AddPage(name + u".fpage", "<FixedPage/>", {}, job.MakeTicket(name + u"_PT.xml", a4));
    };
    PrintTicketManager manager;
    ASSERT_EQ(Initialise(manager), S_OK);
    ASSERT_EQ(manager.SetTicket(As<IFixedDocumentSequence>(sequence)), S_OK);
    ASSERT_EQ(manager.SetTicket(As<IFixedDocument>(document)), S_OK);
    // The borrower takes the document ticket before page 1's merge is remembered, so the change
    // made later must still be detected.
    IXMLDOMDocument2* borrowed = Ticket(manager, kPTDocumentScope);
    ASSERT_EQ(FeatureOption(borrowed, u"PageOutputColor"), u"Grayscale");
    // The memo of page 1's merge is made after the document's ticket was lent ...
    ASSERT_EQ(manager.SetTicket(As<IFixedPage>(page(1))), S_OK) << Dump();
    // ... which its borrower changes, with nothing lent in between.
    CComPtr<IXMLDOMNode> option;
    ASSERT_EQ(borrowed->selectSingleNode(u"/*/*[local-name()='Feature' and substring-after(@name, ':')='PageOutputColor']"
                                         u"/*[local-name()='Option']/@name",
                                         &option),
              S_OK);
    ASSERT_EQ(option->put_text(u"psk:Color"), S_OK);
    ASSERT_EQ(manager.SetTicket(As<IFixedPage>(page(2))), S_OK) << Dump();
    // Page 2 inherits Color, so it was merged onto the changed base rather than served from the
    // memo of page 1.
    EXPECT_EQ(FeatureOption(Ticket(manager, kPTPageScope), u"PageOutputColor"), u"Color");
}

// Initialised again, the manager serves no merge of the job before: the provider merges anew.
TEST_F(TicketManagerTest, InitialisedAgainTheManagerMergesAnew)
{
    PrintTicketManager manager;
    auto sequence = job.AddSequence(u"/FixedDocumentSequence.fdseq");
    auto document = job.AddDocument(u"/Documents/1/FixedDocument.fdoc");
    auto page = job.AddPage(u"/Documents/1/Pages/1.fpage", "<FixedPage/>", {},
                            job.MakeTicket(u"/Documents/1/Pages/1_PT.xml", TicketFile("page_a4rotated_inputbin.xml")));
    // Both rounds use the same parts and ticket, so a memo surviving Initialise would show up as
    // zero merges in the second round.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(Initialise(manager), S_OK);
        ASSERT_EQ(manager.SetTicket(As<IFixedDocumentSequence>(sequence)), S_OK);
        ASSERT_EQ(manager.SetTicket(As<IFixedDocument>(document)), S_OK);
        const unsigned merges = platform::printticket::MergeCount();
        ASSERT_EQ(manager.SetTicket(As<IFixedPage>(page)), S_OK) << Dump();
        // Exactly one merge in each round: the page ticket is merged anew after re-initialising.
        EXPECT_EQ(platform::printticket::MergeCount() - merges, 1u);
        EXPECT_EQ(FeatureOption(Ticket(manager, kPTPageScope), u"PageMediaSize"), u"ISOA4Rotated");
    }
}

TEST_F(TicketManagerTest, SecondInitialiseReplacesEverything)
{
    PrintTicketManager manager;
    ASSERT_EQ(Initialise(manager), S_OK);
    IXMLDOMDocument2* first = Ticket(manager, kPTPageScope);
    // The extra reference keeps the first document alive across the re-initialise, so its address
    // cannot be reused by the new one.
    first->AddRef();
    ASSERT_EQ(Initialise(manager), S_OK);
    IXMLDOMDocument2* second = Ticket(manager, kPTPageScope);
    // A different document shows that the page slot was rebuilt, not kept.
    EXPECT_NE(first, second);
    first->Release();

    CComBSTR empty(u"");
    // A null ticket stream is refused with E_POINTER.
    EXPECT_EQ(manager.Initialise(nullptr, empty, bag), E_POINTER);
}

}  // namespace
