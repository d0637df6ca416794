// The channel between stages: parts arrive in send order with their Send call, the queue stays
// bounded, the end and an abort reach whoever waits.
#include <atomic>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/pipeline/channelreader.h"
#include "platform/pipeline/channelwriter.h"
#include "platform/pipeline/fixedpagepart.h"

namespace pp = platform::pipeline;

namespace {

// An object that counts how many of its kind are alive, and the most ever alive at once.
class CountedPart final : public IUnknown {
public:
    // Raises mostAlive to the new count with a compare-exchange loop. A failed exchange reloads
    // most, so the loop ends once a value at least as large is stored.
    explicit CountedPart(int number) : number(number)
    {
        int now = ++alive;
        int most = mostAlive.load();
        while (now > most && !mostAlive.compare_exchange_weak(most, now)) {
        }
    }
    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        *out = nullptr;
        if (riid != IID_IUnknown) return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++references; }
    // Deletes itself at zero, and the destructor's decrement of alive shows every reference came
    // back.
    ULONG Release() override
    {
        ULONG count = --references;
        if (count == 0) delete this;
        return count;
    }

    const int number;
    static inline std::atomic<int> alive{0};
    static inline std::atomic<int> mostAlive{0};

private:
    // The destructor is private, so objects end only through Release.
    ~CountedPart() { --alive; }
    std::atomic<ULONG> references{1};
};

// Attach takes each new object's initial reference without adding one, so the CComPtr members are
// the sole owners.
struct ChannelEnds {
    explicit ChannelEnds(std::size_t capacity) : channel(std::make_shared<pp::PartChannel>(capacity))
    {
        writer.Attach(new pp::ChannelWriter(channel, std::make_shared<pp::PartFactory>()));
        reader.Attach(new pp::ChannelReader(channel));
    }
    pp::PartChannelPtr channel;
    CComPtr<pp::ChannelWriter> writer;
    CComPtr<pp::ChannelReader> reader;
};

// Spins until the condition holds, yielding so the awaited thread can run.
void WaitUntil(const std::function<bool()>& condition)
{
    while (!condition()) std::this_thread::yield();
}

TEST(PipelineChannel, ManyPartsArriveInOrderThroughASmallQueue)
{
    constexpr int kParts = 1000;
    constexpr std::size_t kCapacity = 4;
    ChannelEnds ends(kCapacity);
    // mostAlive is shared by all tests, so it is reset before measuring.
    CountedPart::mostAlive = 0;

    std::thread producer([&] {
        for (int i = 0; i < kParts; ++i) {
            CountedPart* part = new CountedPart(i);
            EXPECT_EQ(ends.writer->SendXpsUnknown(part), S_OK);
            part->Release();  // the queue keeps its own reference
        }
        EXPECT_EQ(ends.writer->CloseSender(), S_OK);
    });

    int expected = 0;
    for (;;) {
        IUnknown* part = nullptr;
        // Blocks until a part or the end arrives; S_FALSE marks the end after CloseSender.
        HRESULT hr = ends.reader->GetXpsPart(&part);
        if (hr == S_FALSE) {
            EXPECT_EQ(part, nullptr);
            break;
        }
        ASSERT_EQ(hr, S_OK);
        // Parts must arrive numbered 0, 1, 2 and so on, as sent.
        EXPECT_EQ(static_cast<CountedPart*>(part)->number, expected++);
        part->Release();
    }
    producer.join();
    EXPECT_EQ(expected, kParts);
    // Zero alive shows neither the queue nor the reader kept a reference.
    EXPECT_EQ(CountedPart::alive.load(), 0);
    // The queue, the part being made and the part being read: never more.
    EXPECT_LE(CountedPart::mostAlive.load(), static_cast<int>(kCapacity) + 2);
    // highWater is the longest queue seen, bounded by the capacity of 4.
    EXPECT_LE(ends.channel->GetStatus().highWater, kCapacity);
}

TEST(PipelineChannel, PartsKeepTheSendCallTheyCameThrough)
{
    ChannelEnds ends(8);
    CComPtr<pp::Part> page;
    ASSERT_EQ(pp::MakePart(pp::PartKind::FixedPage, u"/1.fpage", nullptr, page), S_OK);
    IFixedPage* asPage = static_cast<pp::FixedPagePart*>(page.p);
    // The same part is sent twice, through two different Send calls.
    ASSERT_EQ(ends.writer->SendFixedPage(asPage), S_OK);
    ASSERT_EQ(ends.writer->SendXpsUnknown(page->Unknown()), S_OK);
    // Null is refused before queuing, so two entries remain.
    EXPECT_EQ(ends.writer->SendFixedPage(nullptr), E_POINTER);
    ASSERT_EQ(ends.writer->CloseSender(), S_OK);

    pp::SentPart sent;
    // Take, unlike GetXpsPart, also reports which Send call carried the part.
    ASSERT_EQ(ends.reader->Take(sent), S_OK);
    EXPECT_EQ(sent.kind, pp::SendKind::FixedPage);
    EXPECT_EQ(sent.part.p, static_cast<IUnknown*>(asPage));  // passed on as it was sent
    ASSERT_EQ(ends.reader->Take(sent), S_OK);
    EXPECT_EQ(sent.kind, pp::SendKind::XpsUnknown);
    EXPECT_EQ(ends.reader->Take(sent), S_FALSE);
}

TEST(PipelineChannel, ClosedSenderRunsTheReaderDry)
{
    ChannelEnds ends(8);
    CountedPart* part = new CountedPart(1);
    ASSERT_EQ(ends.writer->SendXpsUnknown(part), S_OK);
    EXPECT_EQ(ends.writer->CloseSender(), S_OK);
    // A second close answers S_FALSE, and a send after close is E_UNEXPECTED.
    EXPECT_EQ(ends.writer->CloseSender(), S_FALSE);
    EXPECT_EQ(ends.writer->SendXpsUnknown(part), E_UNEXPECTED);
    part->Release();

    IUnknown* received = nullptr;
    // The part sent before the close is still delivered.
    ASSERT_EQ(ends.reader->GetXpsPart(&received), S_OK);
    received->Release();
    // Each later call reports the end again and clears the non-null sentinel.
    for (int i = 0; i < 2; ++i) {
        IUnknown* none = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(ends.reader->GetXpsPart(&none), S_FALSE);
        EXPECT_EQ(none, nullptr);
    }
    // Zero alive shows the refused send kept no reference.
    EXPECT_EQ(CountedPart::alive.load(), 0);
}

TEST(PipelineChannel, AbortWakesAWaitingReader)
{
    ChannelEnds ends(2);
    HRESULT result = S_OK;
    IUnknown* part = reinterpret_cast<IUnknown*>(1);
    std::thread reader([&] { result = ends.reader->GetXpsPart(&part); });
    // Waits until the reader is blocked on the empty channel, so the abort wakes a waiter instead
    // of arriving first.
    WaitUntil([&] { return ends.channel->GetStatus().waitingReaders == 1; });
    ends.channel->Abort();
    reader.join();
    EXPECT_EQ(result, E_ABORT);
    EXPECT_EQ(part, nullptr);
}

TEST(PipelineChannel, AbortWakesAWaitingWriterAndDropsTheQueue)
{
    // With capacity 1, the first send fills the queue and the second blocks.
    ChannelEnds ends(1);
    CountedPart* first = new CountedPart(1);
    ASSERT_EQ(ends.writer->SendXpsUnknown(first), S_OK);
    first->Release();
    HRESULT result = S_OK;
    std::thread writer([&] {
        CountedPart* second = new CountedPart(2);
        result = ends.writer->SendXpsUnknown(second);
        second->Release();
    });
    WaitUntil([&] { return ends.channel->GetStatus().waitingWriters == 1; });
    ends.channel->Abort();
    writer.join();
    EXPECT_EQ(result, E_ABORT);
    // Zero alive shows the abort released the queued first part as well.
    EXPECT_EQ(CountedPart::alive.load(), 0);

    // Everything after an abort fails alike.
    CountedPart* late = new CountedPart(3);
    EXPECT_EQ(ends.writer->SendXpsUnknown(late), E_ABORT);
    late->Release();
    IUnknown* none = nullptr;
    // The reader gets E_ABORT as well, not the end's S_FALSE.
    EXPECT_EQ(ends.reader->GetXpsPart(&none), E_ABORT);
}

TEST(PipelineChannel, NewPartsOfEveryWriterShareTheJobsNames)
{
    // One factory is shared by two writers on separate channels.
    auto factory = std::make_shared<pp::PartFactory>();
    CComPtr<pp::ChannelWriter> first, second;
    first.Attach(new pp::ChannelWriter(std::make_shared<pp::PartChannel>(), factory));
    second.Attach(new pp::ChannelWriter(std::make_shared<pp::PartChannel>(), factory));
    IFixedPage* page = nullptr;
    IPrintWriteStream* stream = nullptr;
    ASSERT_EQ(first->GetNewEmptyPart(u"/custom_page_1_0.xaml", &page, &stream), S_OK);
    page->Release();
    stream->Release();
    // Names differing only in case clash across writers sharing the factory; the second is refused
    // with ERROR_ALREADY_EXISTS as an HRESULT.
    EXPECT_EQ(second->GetNewEmptyPart(u"/Custom_Page_1_0.xaml", &page, &stream), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
}

}  // namespace
