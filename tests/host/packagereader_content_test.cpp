// Reading content from the package while the job runs: from several stages' threads at once, with
// seeks across the pieces of an interleaved part, after the reader is gone, and with damage that
// only shows when an entry is read. And sending: in order, once, stopping at the first refusal.
#include <atomic>
#include <fstream>
#include <thread>

#include "packagereader_builder.h"
#include "platform/pipeline/comobject.h"
#include "platform/pipeline/fixedpagepart.h"

namespace host::test {
namespace {

using platform::pipeline::FixedPagePart;
using platform::pipeline::SendKind;

// Collects each sent fixed page followed by every part in its Resources(), and skips all other
// send kinds. A resource that several pages share is added once for each page that relates it, so
// the threads below read it more than once. The static_cast depends on a FixedPage send always
// carrying a FixedPagePart.
std::vector<CComPtr<Part>> PagesAndResources(const std::vector<SentPart>& sent)
{
    std::vector<CComPtr<Part>> parts;
    for (const SentPart& item : sent) {
        if (item.kind != SendKind::FixedPage) continue;
        auto* page = static_cast<FixedPagePart*>(PartOf(item));
        parts.emplace_back(page);
        for (const auto& related : page->Resources()) parts.push_back(related.part);
    }
    return parts;
}

TEST(PackageReaderContent, ReadsTheSameBytesFromManyThreadsAtOnce)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    const std::string path = TestPackage("word_33p_images_mixed_orient.xps");
    // The expected bytes come from libzip, which reads the package independently of the reader
    // under test. They are keyed by NameKey so the threads can look up each part by its own name.
    const std::map<std::string, std::string> expected = AssembleWithLibzip(path);
    OpenedPackage opened = OpenPackage(path);
    ASSERT_EQ(opened.result, S_OK) << opened.error.message;
    const std::vector<CComPtr<Part>> parts = PagesAndResources(SendAll(*opened.reader, opened.factory));
    ASSERT_FALSE(parts.empty());

    std::atomic<int> mismatches{0};
    std::vector<std::thread> readers;
    // Six threads read the same part objects at once. Any shared state behind Content() is
    // therefore exercised concurrently.
    for (int t = 0; t < 6; ++t) {
        readers.emplace_back([&, t] {
            // Each thread walks the parts from another starting point, so reads overlap.
            for (std::size_t i = 0; i < parts.size(); ++i) {
                // Thread t starts at index t*size/6 and wraps around. With 12 parts, thread 3
                // starts at 6 and goes 6..11, 0..5. With 4 parts, thread 5 starts at 5*4/6 = 3.
                // Multiplying before dividing keeps the starting points spread out even when there
                // are fewer parts than threads.
                const Part& part = *parts[(i + t * parts.size() / 6) % parts.size()];
                std::string bytes;
                // A failed read and wrong bytes each count as one mismatch. The counter is atomic
                // because all six threads increment it.
                if (FAILED(platform::pipeline::ReadAllContent(*part.Content(), bytes)) ||
                    bytes != expected.at(NameKey(Utf8(part.Name())))) {
                    ++mismatches;
                }
            }
        });
    }
    // Every thread is joined before the counter is read, so no increment can be missed.
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(PackageReaderContent, SeeksAcrossThePiecesOfAnInterleavedPart)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    // The first page's markup is split over two pieces.
    const std::string path = TestPackage("interleaved_2dicts_2p.xps");
    OpenedPackage opened = OpenPackage(path);
    ASSERT_EQ(opened.result, S_OK) << opened.error.message;
    std::vector<SentPart> sent = SendAll(*opened.reader, opened.factory);
    // In send order, index 3 is the first page: document, sequence, fixed document, then pages.
    Part* page = PartOf(sent.at(3));
    const std::string whole = AssembleWithLibzip(path).at(NameKey(Utf8(page->Name())));
    // A page over a million bytes leaves room for seek targets that lie far apart.
    ASSERT_GT(whole.size(), 1000000u);

    CComPtr<IPrintReadStream> stream;
    ASSERT_EQ(page->OpenReadStream(&stream), S_OK);
    ULONGLONG size = 0;
    // Seeking 0 from the end reports the part's full length through size, which must equal the
    // assembled length.
    ASSERT_EQ(stream->Seek(0, STREAM_SEEK_END, &size), S_OK);
    EXPECT_EQ(size, whole.size());
    // The targets jump back and forth: near the end, near the start, the middle, then the start.
    // So the stream must move backward as well as forward. At whole.size()-10 the read returns
    // exactly the last 10 bytes.
    for (ULONGLONG at : {whole.size() - 10, ULONGLONG(5), whole.size() / 2, ULONGLONG(0)}) {
        ASSERT_EQ(stream->Seek(static_cast<LONGLONG>(at), STREAM_SEEK_SET, nullptr), S_OK);
        char buffer[10] = {};
        ULONG read = 0;
        ASSERT_EQ(stream->ReadBytes(buffer, sizeof buffer, &read, nullptr), S_OK);
        // `read` may be less than 10, and substr never runs past the end, so both sides stay
        // comparable.
        EXPECT_EQ(std::string(buffer, read), whole.substr(static_cast<std::size_t>(at), 10)) << at;
    }
}

TEST(PackageReaderContent, ContentStaysReadableAfterTheReaderIsGone)
{
    XPSDRV_SKIP_WITHOUT_TESTDATA();
    // The page is held outside the scope, so only this CComPtr keeps it alive after the
    // OpenedPackage, with its reader and factory, is destroyed.
    CComPtr<Part> page;
    {
        OpenedPackage opened = OpenPackage(TestPackage("interleaved_doc_page_pt_1p.xps"));
        ASSERT_EQ(opened.result, S_OK) << opened.error.message;
        std::vector<SentPart> sent = SendAll(*opened.reader, opened.factory);
        page = PartOf(sent.at(3));
    }
    const std::string bytes = Bytes(*page);
    EXPECT_NE(bytes.find("FixedPage"), std::string::npos);
}

// Damage inside an entry's data: a byte of its stored bytes flipped, so its CRC no longer matches.
void Damage(const std::string& path, const std::string& inside)
{
    // The marker is found in the raw file bytes. This works only when the entry is stored, not
    // compressed, which is why both callers write with store=true. With "page-one-marker", 15
    // bytes, the byte at at+7 is 'e', and XOR with 0x20 turns it into 'E'.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::size_t at = bytes.find(inside);
    ASSERT_NE(at, std::string::npos);
    file.seekp(static_cast<std::streamoff>(at + inside.size() / 2));
    file.put(static_cast<char>(bytes[at + inside.size() / 2] ^ 0x20));
}

// Page markup is not read at open, so the package opens cleanly. The damage only shows when the
// page's content is read.
TEST(PackageReaderContent, DamageFoundWhenAPartIsReadIsAReadError)
{
    Entries entries = MinimalPackage();
    Replace(entries, "Documents/1/Pages/1.fpage", Page("page-one-marker"));
    TempFolder folder;
    const std::string path = folder.File("damaged.xps");
    ASSERT_TRUE(WriteZip(path, entries, /*store=*/true));
    Damage(path, "page-one-marker");

    OpenedPackage opened = OpenPackage(path);
    ASSERT_EQ(opened.result, S_OK) << opened.error.message;
    // Before any content read, the reader has recorded no error.
    EXPECT_TRUE(opened.reader->ReadError().message.empty());
    std::vector<SentPart> sent = SendAll(*opened.reader, opened.factory);
    std::string bytes;
    EXPECT_EQ(platform::pipeline::ReadAllContent(*PartOf(sent.at(3))->Content(), bytes), STG_E_READFAULT);
    // The failed read leaves its code and message on the reader, naming both the part and the ZIP
    // entry.
    const PackageError error = opened.reader->ReadError();
    EXPECT_EQ(error.code, STG_E_READFAULT);
    EXPECT_EQ(error.message, "cannot read /Documents/1/Pages/1.fpage: CRC error in ZIP entry Documents/1/Pages/1.fpage");
    // The other page is sound.
    EXPECT_EQ(Bytes(*PartOf(sent.at(4))), Page("two"));
}

// The fixed document's markup is read while opening. Damage to it therefore fails OpenPackage
// itself rather than a later read.
TEST(PackageReaderContent, DamageInTheMarkupThatOpenReadsFailsOpen)
{
    TempFolder folder;
    const std::string path = folder.File("damaged.xps");
    ASSERT_TRUE(WriteZip(path, MinimalPackage(), /*store=*/true));
    Damage(path, "PageContent Source=\"Pages/2.fpage\"");

    OpenedPackage opened = OpenPackage(path);
    EXPECT_TRUE(FAILED(opened.result));
    EXPECT_EQ(opened.error.message, "cannot read /Documents/1/FixedDocument.fdoc: CRC error in ZIP entry Documents/1/FixedDocument.fdoc");
}

// A consumer that takes parts until it refuses the one at `refuseAt`.
class RefusingConsumer final : public platform::pipeline::ComObject<IXpsDocumentConsumer> {
public:
    // Counts every Send call, whatever its kind, against one shared counter.
    explicit RefusingConsumer(std::size_t refuseAt) : _refuseAt(refuseAt) {}

    HRESULT SendXpsUnknown(IUnknown*) override { return Take(); }
    HRESULT SendXpsDocument(IXpsDocument*) override { return Take(); }
    HRESULT SendFixedDocumentSequence(IFixedDocumentSequence*) override { return Take(); }
    HRESULT SendFixedDocument(IFixedDocument*) override { return Take(); }
    HRESULT SendFixedPage(IFixedPage*) override { return Take(); }
    HRESULT CloseSender() override { return S_OK; }
    using IXpsDocumentConsumer::GetNewEmptyPart;
    HRESULT GetNewEmptyPart(const OLECHAR*, REFIID, IUnknown**, IPrintWriteStream**) override { return E_NOTIMPL; }

    // Public so the test can see how many sends reached the consumer.
    std::size_t calls = 0;

private:
    // Refuses only the refuseAt-th call, counting from 1. With refuseAt 3, calls 1 and 2 return
    // S_OK, call 3 returns E_ABORT, and any later call returns S_OK again.
    HRESULT Take() { return ++calls == _refuseAt ? E_ABORT : S_OK; }
    const std::size_t _refuseAt;
};

TEST(PackageReaderContent, SendsOnceAndStopsAtTheFirstRefusal)
{
    TempFolder folder;
    ASSERT_TRUE(WriteZip(folder.File("p.xps"), MinimalPackage()));
    OpenedPackage opened = OpenPackage(folder.File("p.xps"));
    ASSERT_EQ(opened.result, S_OK) << opened.error.message;

    CComPtr<RefusingConsumer> consumer;
    consumer.Attach(new RefusingConsumer(3));
    // The document and sequence are taken and the third send is refused. SendParts passes the
    // refusal back unchanged and makes no fourth call.
    EXPECT_EQ(opened.reader->SendParts(consumer), E_ABORT);
    EXPECT_EQ(consumer->calls, 3u);
    // A second SendParts returns E_UNEXPECTED without calling the consumer, so parts are sent only
    // once.
    EXPECT_EQ(opened.reader->SendParts(consumer), E_UNEXPECTED);
    EXPECT_EQ(consumer->calls, 3u);
    EXPECT_EQ(opened.reader->SendParts(nullptr), E_POINTER);
}

}  // namespace
}  // namespace host::test
