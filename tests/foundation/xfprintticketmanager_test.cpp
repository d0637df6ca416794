// The framework's print-ticket manager: pending until it has a bag, prepared once at the first
// ticket operation, and the ticket parts it keeps per scope.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/pipeline/comobject.h"
#include "platform/pipeline/jobbuilder.h"
#include "platform/pipeline/jobproperties.h"
#include "platform/pipeline/propertybag.h"
#include "recordinglogger.h"
#include "tickethelpers.h"
#include "xfcreator.h"
#include "xfprintticketmanager.h"
#include "xftestfactory.h"

namespace {

using namespace platform::pipeline;

// A bag that counts the properties read from it.
class CountingBag final : public ComObject<IPrintPipelinePropertyBag> {
public:
    // Wraps a plain PropertyBag and passes every call on, counting only reads.
    CountingBag() { inner.Attach(new PropertyBag()); }
    HRESULT AddProperty(const OLECHAR* name, const VARIANT* value) override { return inner->AddProperty(name, value); }
    HRESULT GetProperty(const OLECHAR* name, VARIANT* value) override
    {
        // Counted before the inner read, so reading a missing property counts too.
        ++reads;
        return inner->GetProperty(name, value);
    }
    HRESULT DeleteProperty(const OLECHAR* name) override { return inner->DeleteProperty(name); }

    CComPtr<IPrintPipelinePropertyBag> inner;
    std::atomic<int> reads{0};
};

class XFTicketManagerTest : public RecordingLoggerTest {
protected:
    void SetUp() override
    {
        RecordingLoggerTest::SetUp();
        factory = xftest::MakeFactory();
        bag.Attach(new CountingBag());
        // The properties go into the inner bag through uncounted writes, so reads start at 0.
        ASSERT_EQ(PublishJobProperties(bag, {xftest::kDefaultTicket, u"Printer", 1}), S_OK);
        // Created through the initializable interface, because the ticket-manager interface is
        // handed out only after Initialize.
        ASSERT_EQ(CreateInstance<XFPrintTicketManager>(factory, IID_IXFPrintPropertyBagInitializable,
                                                       reinterpret_cast<void**>(&initializable)),
                  S_OK);
    }

    // Gives the bag to the manager and takes the ticket-manager interface from the same call.
    CComPtr<IXFPrintTicketManager> Initialized()
    {
        CComPtr<IXFPrintTicketManager> manager;
        EXPECT_EQ(initializable->Initialize(bag, IID_IXFPrintTicketManager, reinterpret_cast<void**>(&manager)), S_OK);
        return manager;
    }

    // Unlike a containment check, the whole text must be equal.
    bool Logged(const std::u16string& level, const std::u16string& text) const
    {
        for (const LoggedLine& line : logger->lines)
            if (line.level == level && line.text == text) return true;
        return false;
    }

    CComPtr<IXFFactory> factory;
    CComPtr<CountingBag> bag;
    CComPtr<IXFPrintPropertyBagInitializable> initializable;
};

TEST_F(XFTicketManagerTest, TicketInterfaceIsPendingUntilInitialized)
{
    void* out = reinterpret_cast<void*>(1);
    // Before Initialize, the ticket-manager interface is refused with E_PENDING and the out
    // pointer is cleared.
    EXPECT_EQ(initializable->QueryInterface(IID_IXFPrintTicketManager, &out), E_PENDING);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(Logged(u"Error", u"Object is still pending"));

    CComPtr<IXFPrintTicketManager> manager;
    // A null bag or a null out pointer is refused, and a refused Initialize leaves the object
    // pending, as the next query shows.
    EXPECT_EQ(initializable->Initialize(nullptr, IID_IXFPrintTicketManager, reinterpret_cast<void**>(&manager)), E_INVALIDARG);
    EXPECT_EQ(initializable->Initialize(bag, IID_IXFPrintTicketManager, nullptr), E_INVALIDARG);
    EXPECT_EQ(initializable->QueryInterface(IID_IXFPrintTicketManager, &out), E_PENDING);

    manager = Initialized();
    ASSERT_NE(manager, nullptr);
    CComPtr<IXFPrintPropertyBagInitializable> again;
    EXPECT_EQ(manager->QueryInterface(IID_IXFPrintPropertyBagInitializable, reinterpret_cast<void**>(&again)), S_OK);
    // The interface returned by Initialize and the initializable interface belong to the same
    // object.
    EXPECT_EQ(again, initializable);
    EXPECT_EQ(bag->reads, 0);  // nothing is read before the first ticket operation
}

TEST_F(XFTicketManagerTest, PreparesOnceFromItsOwnReferenceToTheBag)
{
    CComPtr<IXFPrintTicketManager> manager = Initialized();
    // Kept as a raw pointer so the count can still be read after the fixture releases its own
    // reference.
    IPrintPipelinePropertyBag* kept = bag;
    const ULONG withManager = xftest::References(kept);
    bag.Release();  // the manager's reference keeps the bag alive
    EXPECT_EQ(xftest::References(kept), withManager - 1);

    IXMLDOMDocument2* ticket = nullptr;
    // The first ticket operation prepares the manager by reading the bag, and the job ticket
    // carries the published ticket's collate option.
    ASSERT_EQ(manager->GetTicket(kPTJobScope, &ticket), S_OK);
    EXPECT_EQ(testsupport::FeatureOption(ticket, u"DocumentCollate"), u"Uncollated");
    // A second operation, on another scope, reads nothing more from the bag.
    ASSERT_EQ(manager->GetTicket(kPTPageScope, &ticket), S_OK);
    // "PerUserPrintTicket", "PrinterName" and the token of the provider's opening: read once.
    bag = static_cast<CountingBag*>(kept);
    EXPECT_EQ(bag->reads, 3);
}

TEST_F(XFTicketManagerTest, AFailedPreparationIsTriedAgain)
{
    CComPtr<CountingBag> empty;
    empty.Attach(new CountingBag());
    CComPtr<IXFPrintTicketManager> manager;
    // Initialize succeeds on an empty bag; the missing properties show up only at the first ticket
    // operation.
    ASSERT_EQ(initializable->Initialize(empty, IID_IXFPrintTicketManager, reinterpret_cast<void**>(&manager)), S_OK);
    IXMLDOMDocument2* ticket = nullptr;
    // The preparation fails with E_ELEMENT_NOT_FOUND and is not remembered as done, so publishing
    // the properties afterwards lets the next call succeed.
    EXPECT_EQ(manager->GetTicket(kPTJobScope, &ticket), E_ELEMENT_NOT_FOUND);
    ASSERT_EQ(PublishJobProperties(empty, {xftest::kDefaultTicket, u"Printer", 1}), S_OK);
    EXPECT_EQ(manager->GetTicket(kPTJobScope, &ticket), S_OK);
}

TEST_F(XFTicketManagerTest, KeepsTheTicketPartOfEachScope)
{
    CComPtr<IXFPrintTicketManager> manager = Initialized();
    JobBuilder job;
    // The parts are built but never run through a pipeline; SetTicket is called on them directly,
    // in the order sequence, document, page.
    auto sequence = job.AddSequence(u"/FixedDocumentSequence.fdseq");
    auto document = job.AddDocument(u"/Documents/1/FixedDocument.fdoc");
    auto pageTicket = job.MakeTicket(u"/Documents/1/Metadata/Page1_PT.xml", xftest::kDefaultTicket);
    auto withTicket = job.AddPage(u"/Documents/1/Pages/1.fpage", "<FixedPage/>", {}, pageTicket);
    auto withoutTicket = job.AddPage(u"/Documents/1/Pages/2.fpage", "<FixedPage/>");
    ASSERT_EQ(job.Status(), S_OK);

    // Pages merge onto their document's ticket, which merges onto the job's.
    ASSERT_EQ(manager->SetTicket(CComQIPtr<IFixedDocumentSequence>(sequence->Unknown())), S_OK);
    ASSERT_EQ(manager->SetTicket(CComQIPtr<IFixedDocument>(document->Unknown())), S_OK);
    CComQIPtr<IFixedPage> page(withTicket->Unknown());
    // A page with its own ticket part records that part's URI for page scope and logs it at Trace
    // level.
    ASSERT_EQ(manager->SetTicket(page), S_OK);
    CComBSTR uri;
    ASSERT_EQ(manager->GetURI(kPTPageScope, &uri), S_OK);
    EXPECT_EQ(std::u16string(uri.m_str), u"/Documents/1/Metadata/Page1_PT.xml");
    EXPECT_TRUE(Logged(u"Trace", u"Page scope URI: /Documents/1/Metadata/Page1_PT.xml"));

    page = CComQIPtr<IFixedPage>(withoutTicket->Unknown());
    // A page without a ticket part clears the page-scope URI, so GetURI succeeds with a null
    // string.
    ASSERT_EQ(manager->SetTicket(page), S_OK);
    uri.Empty();
    EXPECT_EQ(manager->GetURI(kPTPageScope, &uri), S_OK);
    EXPECT_EQ(uri.m_str, nullptr);
    // The document had no ticket part either, so its scope's URI is null too.
    EXPECT_EQ(manager->GetURI(kPTDocumentScope, &uri), S_OK);
    EXPECT_EQ(uri.m_str, nullptr);
    EXPECT_EQ(manager->GetURI(kPTJobScope, nullptr), E_INVALIDARG);
    EXPECT_EQ(manager->SetTicket(static_cast<IFixedPage*>(nullptr)), E_INVALIDARG);
}

TEST_F(XFTicketManagerTest, AnUnknownScopeIsInvalid)
{
    CComPtr<IXFPrintTicketManager> manager = Initialized();
    // A scope value the manager rejects as unknown, as each call below shows.
    const auto scope = static_cast<EPrintTicketScope>(3);
    // The non-null start value shows that GetURI clears the out string even when it refuses the
    // scope.
    BSTR uri = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(manager->GetURI(scope, &uri), E_INVALIDARG);
    EXPECT_EQ(uri, nullptr);
    IXMLDOMDocument2* ticket = nullptr;
    EXPECT_EQ(manager->GetTicket(scope, &ticket), E_INVALIDARG);
    ASSERT_EQ(manager->GetTicket(kPTPageScope, &ticket), S_OK);
    // Setting a ticket on an unknown scope fails and changes no stored ticket.
    EXPECT_EQ(manager->SetTicket(scope, ticket), E_INVALIDARG);
    // The tickets set before stay as they were.
    IXMLDOMDocument2* after = nullptr;
    ASSERT_EQ(manager->GetTicket(kPTPageScope, &after), S_OK);
    // The same document pointer comes back, so the failed set left the page-scope ticket in place.
    EXPECT_EQ(after, ticket);
}

}  // namespace
