/*
 * Checks BufferedPrintWriteStream against RecordingStream, a target that logs each call and can be
 * made to take few bytes, fail after a budget, or take none. Small writes are held and reach the
 * target in one call when the next would overflow the buffer, or at Close, SetTarget, DropTarget
 * or Flush; writes of at least kBufferSize pass straight through. Target failures reach the caller
 * and leave unsent bytes for later, writing or closing without a target throws E_FAIL, and the
 * writer holds one reference to its target.
 */
#include "bufferedprintwritestream.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<BYTE>;

// Sizes in the tests are built from this, so they follow the writer's own buffer size.
constexpr ULONG kBufferSize = BufferedPrintWriteStream::kBufferSize;

// A part's write stream that records every call. It can be told to take at most some bytes per
// call, to fail once it has taken a number of bytes, or to take nothing.
class RecordingStream : public IPrintWriteStream {
public:
    // The out pointer is cleared first, only the two interfaces are answered, and a success adds a
    // reference the caller must release.
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        *object = nullptr;
        if (riid != __uuidof(IPrintWriteStream) && riid != __uuidof(IUnknown)) return E_NOINTERFACE;
        *object = static_cast<IPrintWriteStream*>(this);
        AddRef();
        return S_OK;
    }
    // Counts only; nothing is deleted at zero, since each RecordingStream lives in the test.
    // Starting at 1 lets a balanced writer leave it at 1.
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }

    HRESULT WriteBytes(const void* data, ULONG size, ULONG* written) override
    {
        if (budget == 0) return failure;
        // Takes the least of the offer, the per-call cap and the remaining budget: budget 7 and an
        // offer of 40 take 7 and empty the budget, so the next call fails; takesNothing answers
        // S_OK with 0 taken.
        const ULONG taken = takesNothing ? 0 : static_cast<ULONG>(std::min<size_t>({size, maxPerCall, budget}));
        const BYTE* bytes = static_cast<const BYTE*>(data);
        // Every successful call is recorded, even one that took nothing, so CallSizes shows how
        // the writer split its output.
        calls.emplace_back(bytes, bytes + taken);
        budget -= taken;
        if (written != nullptr) *written = taken;
        return S_OK;
    }
    HRESULT Close() override
    {
        ++closes;
        return S_OK;
    }

    Bytes Received() const
    {
        Bytes all;
        for (const Bytes& call : calls) all.insert(all.end(), call.begin(), call.end());
        return all;
    }
    std::vector<size_t> CallSizes() const
    {
        std::vector<size_t> sizes;
        for (const Bytes& call : calls) sizes.push_back(call.size());
        return sizes;
    }

    ULONG references = 1;
    std::vector<Bytes> calls;
    int closes = 0;
    size_t maxPerCall = SIZE_MAX;
    size_t budget = SIZE_MAX;
    HRESULT failure = STG_E_MEDIUMFULL;
    bool takesNothing = false;
};

// Distinct, position-dependent content, so that lost, repeated or reordered bytes show.
Bytes Pattern(size_t count, size_t offset = 0)
{
    Bytes bytes(count);
    // 251 is prime and below 256, so the period lines up with no power-of-two size and each value
    // fits a BYTE; offset continues a pattern, as Pattern(20, 50) continues Pattern(50).
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<BYTE>((offset + i) % 251);
    return bytes;
}

template <typename Operation>
HRESULT ThrownPlainHResult(Operation&& operation)
{
    try {
        operation();
    } catch (HRESULT hr) {
        return hr;
    }
    return S_OK;
}

class BufferedPrintWriteStreamTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The fixture created writer with new, so this Release is expected to destroy it along
        // with the reference it holds.
        writer->Release();
        EXPECT_EQ(target.references, 1u) << "the writer keeps no reference to its target";
        EXPECT_EQ(other.references, 1u);
    }

    // Writes bytes and expects all of them to be taken.
    void Write(const Bytes& bytes)
    {
        ULONG written = 0;
        ASSERT_EQ(writer->WriteBytes(bytes.data(), static_cast<ULONG>(bytes.size()), &written), S_OK);
        ASSERT_EQ(written, bytes.size());
    }

    RecordingStream target;
    RecordingStream other;
    BufferedPrintWriteStream* writer = new BufferedPrintWriteStream;
};

TEST_F(BufferedPrintWriteStreamTest, SmallWritesReachTheTargetOnlyWhenTheBufferWouldFill)
{
    writer->SetTarget(&target);
    Bytes sent;
    constexpr size_t kPieces = kBufferSize / 10;  // 6553 writes, 65,530 bytes
    for (size_t i = 0; i < kPieces; ++i) {
        const Bytes piece = Pattern(10, sent.size());
        Write(piece);
        sent.insert(sent.end(), piece.begin(), piece.end());
    }
    EXPECT_TRUE(target.calls.empty());

    const Bytes last = Pattern(10, sent.size());
    Write(last);  // 65,540 would not fit
    sent.insert(sent.end(), last.begin(), last.end());
    // The held bytes go out in one call before the new piece, which is itself held.
    EXPECT_EQ(target.CallSizes(), (std::vector<size_t>{kPieces * 10}));

    EXPECT_EQ(writer->Close(), S_OK);
    EXPECT_EQ(target.CallSizes(), (std::vector<size_t>{kPieces * 10, 10}));
    EXPECT_EQ(target.Received(), sent);
    EXPECT_EQ(target.closes, 1);
}

TEST_F(BufferedPrintWriteStreamTest, HeldBytesReachTheirTargetAtEveryPartBoundary)
{
    // Every way a part can end must hand over held bytes; only Close also closes the part.
    struct Boundary {
        const char* name;
        std::function<HRESULT(BufferedPrintWriteStream&, IPrintWriteStream*)> run;
        int closes;
    } const boundaries[] = {
        {"Close", [](BufferedPrintWriteStream& w, IPrintWriteStream*) { return w.Close(); }, 1},
        {"SetTarget", [](BufferedPrintWriteStream& w, IPrintWriteStream* next) { return w.SetTarget(next); }, 0},
        {"DropTarget", [](BufferedPrintWriteStream& w, IPrintWriteStream*) { return w.DropTarget(); }, 0},
        {"Flush", [](BufferedPrintWriteStream& w, IPrintWriteStream*) { return w.Flush(); }, 0},
    };
    for (const Boundary& boundary : boundaries) {
        RecordingStream part;
        RecordingStream next;
        BufferedPrintWriteStream local;
        local.SetTarget(&part);
        const Bytes sent = Pattern(30);
        // Three writes of 10 stay in the buffer, so the boundary alone decides when the 30 bytes
        // leave.
        for (size_t at = 0; at < sent.size(); at += 10) local.WriteBytes(sent.data() + at, 10, nullptr);
        EXPECT_TRUE(part.calls.empty()) << boundary.name;

        EXPECT_EQ(boundary.run(local, &next), S_OK) << boundary.name;
        EXPECT_EQ(part.CallSizes(), (std::vector<size_t>{30})) << boundary.name;
        EXPECT_EQ(part.Received(), sent) << boundary.name;
        EXPECT_EQ(part.closes, boundary.closes) << boundary.name;
        EXPECT_TRUE(next.calls.empty()) << boundary.name;
        local.DropTarget();
    }
}

TEST_F(BufferedPrintWriteStreamTest, WritesOfTheBufferSizeOrMorePassStraightThrough)
{
    // One byte under the buffer is held until Close; from kBufferSize up, a write goes out as a
    // single call of its own size.
    struct Case {
        size_t count;
        std::vector<size_t> callsBeforeClose;
    } const cases[] = {
        {kBufferSize - 1, {}},
        {kBufferSize, {kBufferSize}},
        {3 * kBufferSize + 7, {3 * kBufferSize + 7}},
    };
    for (const Case& c : cases) {
        RecordingStream part;
        BufferedPrintWriteStream local;
        local.SetTarget(&part);
        const Bytes sent = Pattern(c.count);
        ULONG written = 0;
        EXPECT_EQ(local.WriteBytes(sent.data(), static_cast<ULONG>(sent.size()), &written), S_OK);
        EXPECT_EQ(written, c.count);
        EXPECT_EQ(part.CallSizes(), c.callsBeforeClose) << c.count;
        EXPECT_EQ(local.Close(), S_OK);
        EXPECT_EQ(part.Received(), sent) << c.count;
        local.DropTarget();
    }
}

TEST_F(BufferedPrintWriteStreamTest, AWriteThatDoesNotFitFlushesTheHeldBytesFirst)
{
    writer->SetTarget(&target);
    // 65,500 held plus 100 more exceed the buffer, so the 65,500 are sent first and the 100 wait
    // for Close.
    const Bytes first = Pattern(65500);
    const Bytes second = Pattern(100, 65500);
    Write(first);
    Write(second);
    EXPECT_EQ(target.calls, (std::vector<Bytes>{first}));
    EXPECT_EQ(writer->Close(), S_OK);
    EXPECT_EQ(target.calls, (std::vector<Bytes>{first, second}));
}

TEST_F(BufferedPrintWriteStreamTest, SetTargetSendsHeldBytesToThePreviousPart)
{
    writer->SetTarget(&target);
    Write(Pattern(50));
    // Switching targets flushes to the old one without closing it; Close later closes only the
    // current one.
    EXPECT_EQ(writer->SetTarget(&other), S_OK);
    Write(Pattern(20, 50));
    EXPECT_EQ(writer->Close(), S_OK);

    EXPECT_EQ(target.Received(), Pattern(50));
    EXPECT_EQ(target.closes, 0);
    EXPECT_EQ(other.Received(), Pattern(20, 50));
    EXPECT_EQ(other.closes, 1);
    EXPECT_EQ(writer->DropTarget(), S_OK);
}

TEST_F(BufferedPrintWriteStreamTest, ShortWritesOfTheTargetAreRetriedUntilEveryByteArrives)
{
    // Every call now takes at most 1,000 bytes, so each send must loop over short writes.
    target.maxPerCall = 1000;
    writer->SetTarget(&target);
    Bytes sent;
    for (size_t count : {100u, 65500u, 70000u, 300u}) {  // buffered, flushed, passed through, closed
        // The 100 are flushed when 65,500 would not fit, the 65,500 before the 70,000 pass
        // through, and the last 300 leave at Close.
        const Bytes piece = Pattern(count, sent.size());
        Write(piece);
        sent.insert(sent.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(writer->Close(), S_OK);
    EXPECT_EQ(target.Received(), sent);
    EXPECT_EQ(target.closes, 1);
}

TEST_F(BufferedPrintWriteStreamTest, ATargetFailureReachesTheCaller)
{
    // Each of the five operations runs against each of the three faults, with 40 bytes held before
    // the fault is armed.
    struct Operation {
        const char* name;
        std::function<HRESULT(BufferedPrintWriteStream&, IPrintWriteStream*)> run;
    } const operations[] = {
        {"WriteBytes that flushes",
         [](BufferedPrintWriteStream& w, IPrintWriteStream*) {
             const Bytes more = Pattern(kBufferSize);
             // Preset to show it is overwritten: the held 40 fail to flush before any new byte is
             // taken, so written is 0.
             ULONG written = 12345;
             const HRESULT hr = w.WriteBytes(more.data(), kBufferSize, &written);
             EXPECT_EQ(written, 0u);
             return hr;
         }},
        {"Close", [](BufferedPrintWriteStream& w, IPrintWriteStream*) { return w.Close(); }},
        {"SetTarget", [](BufferedPrintWriteStream& w, IPrintWriteStream* next) { return w.SetTarget(next); }},
        {"DropTarget", [](BufferedPrintWriteStream& w, IPrintWriteStream*) { return w.DropTarget(); }},
        {"Flush", [](BufferedPrintWriteStream& w, IPrintWriteStream*) { return w.Flush(); }},
    };
    // A target answering S_OK while taking no bytes must surface as STG_E_WRITEFAULT; the other
    // faults pass STG_E_MEDIUMFULL through.
    struct Fault {
        const char* name;
        std::function<void(RecordingStream&)> arm;
        HRESULT expected;
    } const faults[] = {
        {"fails", [](RecordingStream& s) { s.budget = 0; }, STG_E_MEDIUMFULL},
        {"fails part way", [](RecordingStream& s) { s.budget = 7; }, STG_E_MEDIUMFULL},
        {"takes nothing", [](RecordingStream& s) { s.takesNothing = true; }, STG_E_WRITEFAULT},
    };
    for (const Fault& fault : faults) {
        for (const Operation& operation : operations) {
            RecordingStream part;
            RecordingStream next;
            BufferedPrintWriteStream local;
            local.SetTarget(&part);
            const Bytes held = Pattern(40);
            local.WriteBytes(held.data(), 40, nullptr);
            fault.arm(part);

            EXPECT_EQ(operation.run(local, &next), fault.expected) << fault.name << " / " << operation.name;
            EXPECT_EQ(part.closes, 0) << fault.name << " / " << operation.name;
            // Its result is ignored, as the part is still faulty; the call only shows bytes never
            // move to next.
            local.Flush();
            EXPECT_TRUE(next.calls.empty()) << "the previous part's bytes never reach the next part";
            local.DropTarget();
        }
    }
}

TEST_F(BufferedPrintWriteStreamTest, APassThroughWriteAnswersTheTargetFailureAndItsCount)
{
    target.budget = 5000;
    writer->SetTarget(&target);
    const Bytes big = Pattern(2 * kBufferSize);
    ULONG written = 0;
    // Only 5,000 bytes are taken, and written reports exactly those alongside the failure.
    EXPECT_EQ(writer->WriteBytes(big.data(), static_cast<ULONG>(big.size()), &written), STG_E_MEDIUMFULL);
    EXPECT_EQ(written, 5000u);
}

TEST_F(BufferedPrintWriteStreamTest, BytesThatAFailedFlushLeftAreWrittenInOrderLater)
{
    // The first 1,000 of 3,000 held bytes are taken, then Close fails and the part stays open.
    target.budget = 1000;
    writer->SetTarget(&target);
    const Bytes sent = Pattern(3000);
    Write(sent);
    EXPECT_EQ(writer->Close(), STG_E_MEDIUMFULL);
    EXPECT_EQ(target.closes, 0);

    target.budget = SIZE_MAX;  // the stream recovers
    // The second Close sends the remaining 2,000 after the first 1,000, with none repeated, and
    // only then closes.
    EXPECT_EQ(writer->Close(), S_OK);
    EXPECT_EQ(target.Received(), sent);
    EXPECT_EQ(target.closes, 1);
}

TEST_F(BufferedPrintWriteStreamTest, WithoutATargetWritingAndClosingThrowEFail)
{
    const Bytes piece = Pattern(10);
    // Without a target these two throw the HRESULT rather than return it.
    const std::function<void()> operations[] = {
        [&] { writer->WriteBytes(piece.data(), 10, nullptr); },
        [&] { writer->Close(); },
    };
    for (const auto& operation : operations) EXPECT_EQ(ThrownPlainHResult(operation), E_FAIL);

    writer->SetTarget(&target);
    Write(piece);
    EXPECT_EQ(writer->DropTarget(), S_OK);
    for (const auto& operation : operations) EXPECT_EQ(ThrownPlainHResult(operation), E_FAIL);
    EXPECT_EQ(writer->Flush(), S_OK);
    EXPECT_EQ(writer->DropTarget(), S_OK);
    // The 10 bytes went out at the first DropTarget, before the writer let go of the target.
    EXPECT_EQ(target.Received(), piece);
}

TEST_F(BufferedPrintWriteStreamTest, NullDataIsRefusedUnlessNothingIsWritten)
{
    writer->SetTarget(&target);
    ULONG written = 99;
    // Null data with size 0 is accepted and sets written to 0; with a size it is refused.
    EXPECT_EQ(writer->WriteBytes(nullptr, 0, &written), S_OK);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(writer->WriteBytes(nullptr, 10, &written), E_POINTER);
    EXPECT_EQ(writer->Close(), S_OK);
    EXPECT_TRUE(target.calls.empty());
    writer->DropTarget();
}

TEST_F(BufferedPrintWriteStreamTest, DestructionDropsHeldBytesAndReleasesTheTarget)
{
    writer->SetTarget(&target);
    Write(Pattern(10));
    // The writer holds one reference to its target while it is set.
    EXPECT_EQ(target.references, 2u);
    writer->AddRef();
    EXPECT_EQ(writer->Release(), 1u);
    // Reaching zero destroys the writer: the 10 held bytes are discarded, and the target is
    // released but not closed.
    EXPECT_EQ(writer->Release(), 0u);
    writer = new BufferedPrintWriteStream;  // for TearDown
    EXPECT_TRUE(target.calls.empty());
    EXPECT_EQ(target.closes, 0);
}

TEST_F(BufferedPrintWriteStreamTest, QueryInterfaceAnswersTheWriteStreamAndIUnknown)
{
    for (const IID& iid : {__uuidof(IPrintWriteStream), __uuidof(IUnknown)}) {
        void* object = nullptr;
        EXPECT_EQ(writer->QueryInterface(iid, &object), S_OK);
        // The writer itself is handed back with an added reference, which Release undoes to 1.
        EXPECT_EQ(object, static_cast<IPrintWriteStream*>(writer));
        EXPECT_EQ(writer->Release(), 1u);
    }
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(writer->QueryInterface(__uuidof(IPrintReadStream), &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(writer->QueryInterface(__uuidof(IUnknown), nullptr), E_POINTER);
}

}  // namespace
