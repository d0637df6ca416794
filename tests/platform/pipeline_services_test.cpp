// The services a filter gets: the property bag, the manager control, the communicator, and the
// read-stream factory behind "PerUserPrintTicket".
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pipeline/channelreader.h"
#include "platform/pipeline/channelwriter.h"
#include "platform/pipeline/interfiltercommunicator.h"
#include "platform/pipeline/jobproperties.h"
#include "platform/pipeline/managercontrol.h"
#include "platform/pipeline/memorycontent.h"
#include "platform/pipeline/propertybag.h"
#include "platform/pipeline/readstreamfactory.h"

namespace pp = platform::pipeline;

namespace {

// Builds a VT_BSTR VARIANT that owns a newly allocated copy of the text; the caller must
// VariantClear it to free the string.
VARIANT StringValue(const OLECHAR* text)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(text);
    return value;
}

// Each test gets a new, empty bag held by the fixture's CComPtr; Attach adopts the pointer without
// calling AddRef.
class PipelinePropertyBag : public ::testing::Test {
protected:
    PipelinePropertyBag() { bag.Attach(new pp::PropertyBag); }
    CComPtr<IPrintPipelinePropertyBag> bag;
};

TEST_F(PipelinePropertyBag, AddingAgainReplacesTheValue)
{
    // Writing the same name twice must succeed both times and leave only the later value, even
    // though the caller's string is freed right after each add.
    for (const OLECHAR* text : {u"first", u"second"}) {
        VARIANT value = StringValue(text);
        ASSERT_EQ(bag->AddProperty(u"PrinterName", &value), S_OK);
        VariantClear(&value);  // the bag keeps a copy of its own
    }
    VARIANT read;
    ASSERT_EQ(bag->GetProperty(u"PrinterName", &read), S_OK);
    ASSERT_EQ(read.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(read.bstrVal), u"second");
    VariantClear(&read);
}

TEST_F(PipelinePropertyBag, UnknownNamesAreNotFoundAndNamesCompareExactly)
{
    VARIANT value = StringValue(u"x");
    ASSERT_EQ(bag->AddProperty(u"JobProcessed", &value), S_OK);
    VariantClear(&value);
    // "jobprocessed" differs from the stored name only in case and must still miss, like a name
    // that was never added.
    for (const OLECHAR* name : {u"jobprocessed", u"Missing"}) {
        VARIANT read;
        // A non-empty type is planted so the test can see that a failed lookup resets the
        // out-parameter to VT_EMPTY rather than leaving it untouched.
        read.vt = VT_I4;  // whatever the caller had there
        EXPECT_EQ(bag->GetProperty(name, &read), E_ELEMENT_NOT_FOUND);
        EXPECT_EQ(read.vt, VT_EMPTY);
    }
    // Deleting reports S_OK when something was removed and S_FALSE when the name was already gone;
    // the deleted name then reads as not found.
    EXPECT_EQ(bag->DeleteProperty(u"JobProcessed"), S_OK);
    EXPECT_EQ(bag->DeleteProperty(u"JobProcessed"), S_FALSE);
    VARIANT read;
    EXPECT_EQ(bag->GetProperty(u"JobProcessed", &read), E_ELEMENT_NOT_FOUND);
}

TEST_F(PipelinePropertyBag, ObjectValuesAreHeldByTheBag)
{
    CComPtr<IPrintReadStreamFactory> factory;
    // The factory serves a small in-memory ticket; its pointer goes into the VARIANT without an
    // extra reference, so after the Release below the bag's own reference is what keeps it alive.
    factory.Attach(new pp::ReadStreamFactory(pp::MakeMemoryContent("<ticket/>")));
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_UNKNOWN;
    value.punkVal = factory;
    ASSERT_EQ(bag->AddProperty(u"PerUserPrintTicket", &value), S_OK);
    // A raw pointer kept only to compare identity and to call through after the test gives up its
    // reference.
    IPrintReadStreamFactory* weak = factory;
    factory.Release();  // only the bag holds it now

    VARIANT read;
    ASSERT_EQ(bag->GetProperty(u"PerUserPrintTicket", &read), S_OK);
    ASSERT_EQ(read.vt, VT_UNKNOWN);
    // The bag hands back the very object it was given, and that object still serves streams.
    EXPECT_EQ(read.punkVal, static_cast<IUnknown*>(weak));
    CComPtr<IPrintReadStream> stream;
    EXPECT_EQ(weak->GetStream(&stream), S_OK);
    VariantClear(&read);
}

TEST_F(PipelinePropertyBag, FiltersOnSeveralThreadsShareIt)
{
    // Each thread writes and reads a name of its own (BdxPrivateA to BdxPrivateD), so every read
    // must return the value that thread just wrote, even while the other threads change the same
    // bag.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::u16string name = u"BdxPrivate" + std::u16string(1, char16_t(u'A' + t));
            for (unsigned i = 0; i < 200; ++i) {
                VARIANT value;
                VariantInit(&value);
                // VT_UINT holds no resource, so neither VARIANT in the loop needs clearing.
                value.vt = VT_UINT;
                value.uintVal = i;
                EXPECT_EQ(bag->AddProperty(name.c_str(), &value), S_OK);
                VARIANT read;
                EXPECT_EQ(bag->GetProperty(name.c_str(), &read), S_OK);
                EXPECT_EQ(read.uintVal, i);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
}

TEST(PipelineServices, ManagerControlRecordsEveryReport)
{
    std::vector<HRESULT> heard;
    CComPtr<pp::ManagerControl> control;
    // The callback runs on each shutdown request; the test collects what it hears to compare with
    // the control's own record.
    control.Attach(new pp::ManagerControl([&](HRESULT reason) { heard.push_back(reason); }));
    // A repeated request is kept as a second entry rather than merged with the first, while
    // FilterFinished is counted apart from the requests.
    EXPECT_EQ(control->RequestShutdown(E_FAIL, nullptr), S_OK);
    EXPECT_EQ(control->RequestShutdown(E_FAIL, nullptr), S_OK);
    EXPECT_EQ(control->FilterFinished(), S_OK);
    EXPECT_EQ(control->ShutdownRequests(), (std::vector<HRESULT>{E_FAIL, E_FAIL}));
    EXPECT_EQ(heard, control->ShutdownRequests());
    EXPECT_EQ(control->FinishedCalls(), 1u);
}

TEST(PipelineServices, CommunicatorHandsOutTheSameReaderAndWriterEveryTime)
{
    // Reader and writer share one channel; the writer is built with a null second argument.
    auto channel = std::make_shared<pp::PartChannel>();
    CComPtr<IXpsDocumentProvider> reader;
    reader.Attach(new pp::ChannelReader(channel));
    CComPtr<IXpsDocumentConsumer> writer;
    writer.Attach(new pp::ChannelWriter(channel, nullptr));
    CComPtr<IInterFilterCommunicator> communicator;
    communicator.Attach(new pp::InterFilterCommunicator(reader, writer));

    // Two rounds show that each request returns the very objects given to the constructor; each
    // returned pointer carries a reference the caller must Release, hence the Release calls.
    for (int i = 0; i < 2; ++i) {
        void* gotReader = nullptr;
        void* gotWriter = nullptr;
        ASSERT_EQ(communicator->RequestReader(&gotReader), S_OK);
        ASSERT_EQ(communicator->RequestWriter(&gotWriter), S_OK);
        EXPECT_EQ(gotReader, static_cast<void*>(reader.p));
        EXPECT_EQ(gotWriter, static_cast<void*>(writer.p));
        static_cast<IUnknown*>(gotReader)->Release();
        static_cast<IUnknown*>(gotWriter)->Release();
    }
    EXPECT_EQ(communicator->RequestReader(nullptr), E_POINTER);
}

TEST(PipelineServices, JobPropertiesGiveEveryReaderTheWholeTicket)
{
    const std::string ticket = "<psf:PrintTicket xmlns:psf=\"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework\" version=\"1\"/>";
    CComPtr<IPrintPipelinePropertyBag> bag;
    bag.Attach(new pp::PropertyBag);
    // Publishes the ticket, the printer name and the token into the bag under the three property
    // names read back below.
    ASSERT_EQ(pp::PublishJobProperties(bag, {ticket, u"Printer 1", 0x1234}), S_OK);

    VARIANT printer, token, factoryValue;
    ASSERT_EQ(bag->GetProperty(pp::kPrinterNameProperty, &printer), S_OK);
    EXPECT_EQ(printer.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(printer.bstrVal), u"Printer 1");
    ASSERT_EQ(bag->GetProperty(pp::kUserSecurityTokenProperty, &token), S_OK);
    EXPECT_EQ(token.vt, VT_UINT_PTR);
    EXPECT_EQ(token.uintPtrVal, 0x1234u);
    ASSERT_EQ(bag->GetProperty(pp::kPerUserPrintTicketProperty, &factoryValue), S_OK);
    ASSERT_EQ(factoryValue.vt, VT_UNKNOWN);
    CComQIPtr<IPrintReadStreamFactory> factory(factoryValue.punkVal);
    ASSERT_NE(factory, nullptr);

    // Four threads each open their own stream from the one factory and read it to the end at the
    // same time; every one must get the whole ticket, so the streams do not share a read position.
    std::vector<std::string> read(4);
    std::vector<std::thread> readers;
    for (std::string& bytes : read) {
        readers.emplace_back([&factory, &bytes] {
            CComPtr<IPrintReadStream> stream;
            ASSERT_EQ(factory->GetStream(&stream), S_OK);
            ASSERT_EQ(pp::ReadAllStream(stream, bytes), S_OK);
        });
    }
    for (std::thread& thread : readers) thread.join();
    for (const std::string& bytes : read) EXPECT_EQ(bytes, ticket);
    // The token is VT_UINT_PTR and holds nothing to free, so only the other two VARIANTs are
    // cleared.
    VariantClear(&printer);
    VariantClear(&factoryValue);
}

}  // namespace
