/*
 * Tests two adapters over a FakeReadStream: one that exposes it as an ISequentialStream and one
 * that exposes it as an IStream. It checks reading up to the end and past it, the reference each
 * adapter holds on the source, Stat's cached size and restored position, seeking from the end, and
 * the methods that return E_NOTIMPL.
 */
#include <gtest/gtest.h>

#include <atlbase.h>

#include "fakestreams.h"
#include "streamadapters.h"

namespace {

using testsupport::FakeReadStream;

TEST(SequentialAdapter, StopsAtTheEndWithoutReadingAgain)
{
    FakeReadStream source("0123456789");
    source.chunk = 4;
    auto* adapter = new streamutils::PrintReadStreamToSeqStream(&source);
    // The adapter holds its own reference on the source alongside the test's, which brings the
    // count to 2.
    EXPECT_EQ(source.refs, 2u);

    std::string all;
    char buffer[8];
    ULONG read = 0;
    HRESULT hr;
    while ((hr = adapter->Read(buffer, sizeof buffer, &read)) == S_OK) all.append(buffer, read);
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(all, "0123456789");
    int readsAtEnd = source.reads;
    EXPECT_EQ(adapter->Read(buffer, sizeof buffer, &read), S_FALSE);
    // Once the end is reached, the adapter answers S_FALSE by itself without reading the source
    // again.
    EXPECT_EQ(source.reads, readsAtEnd);  // the wrapped stream is not asked again
    EXPECT_EQ(adapter->Write("x", 1, nullptr), E_NOTIMPL);

    void* out = nullptr;
    EXPECT_EQ(adapter->QueryInterface(IID_IStream, &out), E_NOINTERFACE);
    EXPECT_EQ(adapter->QueryInterface(IID_ISequentialStream, &out), S_OK);
    // One Release for the reference from creation and one for the successful QueryInterface; the
    // adapter then gives back its reference, and the source returns to 1.
    adapter->Release();
    adapter->Release();
    EXPECT_EQ(source.refs, 1u);
}

TEST(StreamAdapter, ReadSeekAndStat)
{
    FakeReadStream source("abcdefgh");
    CComPtr<IStream> adapter;
    // Attach takes over the reference from creation without adding one, so the CComPtr's release
    // frees the adapter.
    adapter.Attach(new PrintReadStreamToIStream(&source));

    char buffer[4];
    ULONG read = 77;
    EXPECT_EQ(adapter->Read(buffer, 0, &read), S_OK);
    // 77 is an arbitrary marker that shows a read of zero bytes leaves the count untouched.
    EXPECT_EQ(read, 77u);  // a read of nothing leaves the count alone
    EXPECT_EQ(adapter->Read(buffer, 3, nullptr), E_POINTER);
    EXPECT_EQ(adapter->Read(buffer, 3, &read), S_OK);
    EXPECT_EQ(std::string(buffer, read), "abc");

    // Stat measures the size once and puts the position back.
    STATSTG stat{};
    ASSERT_EQ(adapter->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 8u);
    EXPECT_EQ(std::u16string(stat.pwcsName), u"PrintReadStream");
    EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STREAM));
    EXPECT_EQ(stat.grfMode, static_cast<DWORD>(STGM_SHARE_DENY_WRITE));
    EXPECT_EQ(stat.grfLocksSupported, static_cast<DWORD>(LOCK_WRITE));
    CoTaskMemFree(stat.pwcsName);
    // Stat seeks to find the size but then puts the source back at 3, where the earlier read of
    // "abc" ended.
    EXPECT_EQ(source.position, 3u);
    int seeks = source.seeks;
    ASSERT_EQ(adapter->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.pwcsName, nullptr);
    // The second Stat uses the size found by the first, so the source sees no new seeks.
    EXPECT_EQ(source.seeks, seeks);

    LARGE_INTEGER move;
    move.QuadPart = -2;
    ULARGE_INTEGER position{};
    // Moving -2 from the end of the 8-byte source gives position 6, so the next read returns only
    // "gh" even though it asks for 4 bytes.
    EXPECT_EQ(adapter->Seek(move, STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position.QuadPart, 6u);
    EXPECT_EQ(adapter->Read(buffer, 4, &read), S_OK);
    EXPECT_EQ(std::string(buffer, read), "gh");

    void* out = nullptr;
    // Unlike the sequential adapter, this one refuses ISequentialStream and sets the out pointer
    // to null.
    EXPECT_EQ(adapter->QueryInterface(IID_ISequentialStream, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    ULARGE_INTEGER size{};
    EXPECT_EQ(adapter->SetSize(size), E_NOTIMPL);
    EXPECT_EQ(adapter->Commit(0), E_NOTIMPL);
    IStream* clone = nullptr;
    EXPECT_EQ(adapter->Clone(&clone), E_NOTIMPL);
}

TEST(StreamAdapter, EmptyStreamIsMeasuredEachTime)
{
    FakeReadStream source("");
    CComPtr<IStream> adapter;
    adapter.Attach(new PrintReadStreamToIStream(&source));
    STATSTG stat{};
    ASSERT_EQ(adapter->Stat(&stat, STATFLAG_NONAME), S_OK);
    int seeks = source.seeks;
    ASSERT_EQ(adapter->Stat(&stat, STATFLAG_NONAME), S_OK);
    // A measured size of 0 is not kept, so every Stat on an empty source seeks again.
    EXPECT_GT(source.seeks, seeks);
    // Construction over a null source throws a plain HRESULT.
    EXPECT_THROW(PrintReadStreamToIStream(nullptr), HRESULT);
}

}  // namespace
