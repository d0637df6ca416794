// Part content: read streams behave alike over every kind of content (memory, temporary file,
// lazily opened), new content replaces old at Close without disturbing open readers, large
// content spills to a file, and a failing file write is reported rather than lost.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/comptr.h"
#include "platform/pipeline/contentbuilder.h"
#include "platform/pipeline/contentwritestream.h"
#include "platform/pipeline/lazycontent.h"
#include "platform/pipeline/memorycontent.h"

// After the platform headers: <fcntl.h> defines names (LOCK_WRITE) that the stream header uses.
#include <fcntl.h>
#include <unistd.h>

namespace pp = platform::pipeline;

namespace {

// A linear congruential step keeps bits 16 to 23 of each state. The fixed seed gives the same
// bytes for the same size, so built and expected content compare.
std::string Pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    unsigned value = 12345;
    for (char& c : bytes) {
        value = value * 1103515245u + 12345u;
        c = static_cast<char>(value >> 16);
    }
    return bytes;
}

// Hands out the bytes of a string in pieces of three, as an inflating archive reader might.
class StringReader final : public pp::SequentialReader {
public:
    // _limit stops reading endEarly bytes short of the string. It may use _bytes.size() because
    // _bytes is declared, and so initialized, first.
    StringReader(std::string bytes, std::size_t endEarly) : _bytes(std::move(bytes)), _limit(_bytes.size() - endEarly) {}
    HRESULT Read(void* buffer, ULONG size, ULONG* bytesRead) override
    {
        // Returns at most three bytes per call and fewer near _limit; at the limit the count is 0
        // with S_OK.
        std::size_t count = std::min<std::size_t>({size, 3, _limit - _position});
        std::memcpy(buffer, _bytes.data() + _position, count);
        _position += count;
        *bytesRead = static_cast<ULONG>(count);
        return S_OK;
    }

private:
    std::string _bytes;
    std::size_t _limit;
    std::size_t _position = 0;
};

// A threshold of 0 sends any nonempty append to a temporary file, while empty content stays in
// memory, as the Spilled check expects.
pp::ContentPtr SpilledContent(const std::string& bytes)
{
    auto options = std::make_shared<pp::ContentOptions>();
    options->spillThreshold = 0;
    pp::ContentBuilder builder(options);
    EXPECT_EQ(builder.Append(bytes.data(), bytes.size()), S_OK);
    EXPECT_EQ(builder.Spilled(), !bytes.empty());
    pp::ContentPtr content;
    EXPECT_EQ(builder.Finish(content), S_OK);
    return content;
}

// The lambda copies bytes so it outlives the caller's string. Each open gets a fresh reader from
// the start.
pp::ContentPtr SequentialContent(const std::string& bytes)
{
    return pp::MakeLazyContent(bytes.size(), [bytes](std::unique_ptr<pp::SequentialReader>& reader) {
        reader = std::make_unique<StringReader>(bytes, 0);
        return S_OK;
    });
}

// No size is passed, so GetSize has to open a stream to learn it.
pp::ContentPtr StreamOpenerContent(const std::string& bytes)
{
    pp::ContentPtr inner = pp::MakeMemoryContent(bytes);
    return pp::MakeLazyContent([inner](IPrintReadStream** stream) { return inner->OpenReadStream(stream); });
}

struct ContentMaker {
    const char* name;
    std::function<pp::ContentPtr(const std::string&)> make;
};

// Every content test runs over each of these makers.
const ContentMaker kContentMakers[] = {
    {"memory", [](const std::string& bytes) { return pp::MakeMemoryContent(bytes); }},
    {"temporary file", SpilledContent},
    {"sequential source", SequentialContent},
    {"stream opener", StreamOpenerContent},
};

// One call on a read stream and what it must answer. A seek checks the resulting position (or,
// failing, that the position stayed); a read checks the bytes and the end flag.
struct Step {
    enum Kind { Seek, Read } kind;
    LONGLONG move;  // seek distance or read size
    // A STREAM_SEEK_ origin for seeks, unused for reads.
    DWORD origin;
    HRESULT result;
    // Position expected after the step, checked after every step, failed ones included.
    ULONGLONG position;
    // Bytes a read must return, unused for seeks.
    const char* bytes;
    BOOL endOfFile;
};

struct Script {
    const char* name;
    const char* content;
    std::vector<Step> steps;
};

// In "seeks from every origin", END-3 on 10 bytes gives 7, reading 10 there yields "789" and
// reaches 10, and SET 2 then CUR+3 gives 5. A seek before the start, or with an origin outside the
// three, fails and keeps the position. A seek past the end succeeds and then reads nothing.
const Script kScripts[] = {
    {"reads to the end in pieces",
     "0123456789",
     {{Step::Read, 4, 0, S_OK, 4, "0123", FALSE},
      {Step::Read, 10, 0, S_OK, 10, "456789", TRUE},
      {Step::Read, 4, 0, S_OK, 10, "", TRUE}}},
    {"the read that reaches the end says so", "0123456789", {{Step::Read, 10, 0, S_OK, 10, "0123456789", TRUE}}},
    {"seeks from every origin",
     "0123456789",
     {{Step::Seek, -3, STREAM_SEEK_END, S_OK, 7},
      {Step::Read, 10, 0, S_OK, 10, "789", TRUE},
      {Step::Seek, 2, STREAM_SEEK_SET, S_OK, 2},
      {Step::Seek, 3, STREAM_SEEK_CUR, S_OK, 5},
      {Step::Read, 2, 0, S_OK, 7, "56", FALSE}}},
    {"a seek before the start fails and keeps the position",
     "0123456789",
     {{Step::Seek, 4, STREAM_SEEK_SET, S_OK, 4},
      {Step::Seek, -5, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 4},
      {Step::Seek, -11, STREAM_SEEK_END, STG_E_INVALIDFUNCTION, 4},
      {Step::Seek, -1, STREAM_SEEK_SET, STG_E_INVALIDFUNCTION, 4},
      {Step::Seek, 0, 7, STG_E_INVALIDFUNCTION, 4},
      {Step::Read, 1, 0, S_OK, 5, "4", FALSE}}},
    {"past the end reads nothing",
     "0123456789",
     {{Step::Seek, 5, STREAM_SEEK_END, S_OK, 15}, {Step::Read, 4, 0, S_OK, 15, "", TRUE}}},
    {"seeks back after reading",
     "0123456789",
     {{Step::Read, 8, 0, S_OK, 8, "01234567", FALSE},
      {Step::Seek, 1, STREAM_SEEK_SET, S_OK, 1},
      {Step::Read, 3, 0, S_OK, 4, "123", FALSE}}},
    {"measures its size as the adapters do",
     "0123456789",
     {{Step::Read, 3, 0, S_OK, 3, "012", FALSE},
      {Step::Seek, 0, STREAM_SEEK_CUR, S_OK, 3},
      {Step::Seek, 0, STREAM_SEEK_END, S_OK, 10},
      {Step::Seek, 3, STREAM_SEEK_SET, S_OK, 3},
      {Step::Read, 1, 0, S_OK, 4, "3", FALSE}}},
    {"empty content ends at once",
     "",
     {{Step::Read, 8, 0, S_OK, 0, "", TRUE},
      {Step::Seek, 0, STREAM_SEEK_END, S_OK, 0},
      {Step::Seek, -1, STREAM_SEEK_END, STG_E_INVALIDFUNCTION, 0},
      {Step::Read, 0, 0, S_OK, 0, "", TRUE}}},
};

TEST(PipelineContent, ReadStreamsFollowTheirScriptOverEveryKindOfContent)
{
    for (const ContentMaker& maker : kContentMakers) {
        for (const Script& script : kScripts) {
            SCOPED_TRACE(std::string(maker.name) + ": " + script.name);
            pp::ContentPtr content = maker.make(script.content);
            CComPtr<IPrintReadStream> stream;
            ASSERT_EQ(content->OpenReadStream(&stream), S_OK);
            for (std::size_t i = 0; i < script.steps.size(); ++i) {
                const Step& step = script.steps[i];
                SCOPED_TRACE("step " + std::to_string(i));
                if (step.kind == Step::Seek) {
                    // 99 marks a position that was never written.
                    ULONGLONG position = 99;
                    EXPECT_EQ(stream->Seek(step.move, step.origin, &position), step.result);
                    // A failed seek need not write the position, so it is compared only on
                    // success.
                    if (SUCCEEDED(step.result)) {
                        EXPECT_EQ(position, step.position);
                    }
                } else {
                    std::string buffer(static_cast<std::size_t>(step.move), '?');
                    ULONG read = 99;
                    // BOOL is int, so 99 is neither TRUE nor FALSE and exposes an unwritten flag.
                    BOOL endOfFile = 99;
                    EXPECT_EQ(stream->ReadBytes(buffer.data(), static_cast<ULONG>(step.move), &read, &endOfFile), step.result);
                    EXPECT_EQ(buffer.substr(0, read), step.bytes);
                    EXPECT_EQ(endOfFile, step.endOfFile);
                }
                // The current position is asked after every step, which also proves that a failed
                // seek left it alone.
                ULONGLONG position = 99;
                ASSERT_EQ(stream->Seek(0, STREAM_SEEK_CUR, &position), S_OK);
                EXPECT_EQ(position, step.position);
            }
            ULONGLONG size = 99;
            // The size is the whole content, however far the stream has read.
            EXPECT_EQ(content->GetSize(&size), S_OK);
            EXPECT_EQ(size, std::string(script.content).size());
        }
    }
}

TEST(PipelineContent, CountAndEndFlagAreOptional)
{
    for (const ContentMaker& maker : kContentMakers) {
        SCOPED_TRACE(maker.name);
        CComPtr<IPrintReadStream> stream;
        ASSERT_EQ(maker.make("abc")->OpenReadStream(&stream), S_OK);
        char buffer[2];
        // Null count and flag pointers are accepted, and the read still advances 2, as the
        // remaining "c" shows.
        EXPECT_EQ(stream->ReadBytes(buffer, 2, nullptr, nullptr), S_OK);
        EXPECT_EQ(stream->Seek(0, STREAM_SEEK_CUR, nullptr), S_OK);
        std::string rest;
        EXPECT_EQ(pp::ReadAllStream(stream, rest), S_OK);
        EXPECT_EQ(rest, "c");
    }
}

TEST(PipelineContent, StreamsOverOneContentKeepTheirOwnPositions)
{
    for (const ContentMaker& maker : kContentMakers) {
        SCOPED_TRACE(maker.name);
        pp::ContentPtr content = maker.make("abcdef");
        CComPtr<IPrintReadStream> first, second;
        // Reading 4 bytes from the first stream must not move the second.
        ASSERT_EQ(content->OpenReadStream(&first), S_OK);
        ASSERT_EQ(content->OpenReadStream(&second), S_OK);
        char buffer[4] = {};
        ASSERT_EQ(first->ReadBytes(buffer, 4, nullptr, nullptr), S_OK);
        std::string fromSecond;
        ASSERT_EQ(pp::ReadAllStream(second, fromSecond), S_OK);
        EXPECT_EQ(fromSecond, "abcdef");
        std::string restOfFirst;
        ASSERT_EQ(pp::ReadAllStream(first, restOfFirst), S_OK);
        EXPECT_EQ(restOfFirst, "ef");
    }
}

TEST(PipelineContent, CloseReplacesContentWhileEarlierReadersKeepTheOldBytes)
{
    // The slot holds the current content, and readers keep the content they were opened on.
    auto slot = std::make_shared<pp::ContentSlot>(pp::MakeMemoryContent("old markup"));
    CComPtr<IPrintReadStream> before;
    ASSERT_EQ(slot->Get()->OpenReadStream(&before), S_OK);

    CComPtr<IPrintWriteStream> writer;
    // Written bytes are collected apart from the slot and placed in it only at Close.
    writer.Attach(new pp::ContentWriteStream(slot, nullptr));
    ULONG written = 0;
    EXPECT_EQ(writer->WriteBytes("new ", 4, &written), S_OK);
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(writer->WriteBytes("markup", 6, nullptr), S_OK);

    CComPtr<IPrintReadStream> duringWrite;
    // Opened while writing, this reader still gets the old content after Close.
    ASSERT_EQ(slot->Get()->OpenReadStream(&duringWrite), S_OK);
    EXPECT_EQ(writer->Close(), S_OK);
    // A second Close answers S_FALSE, and a later write fails and reports 0 written.
    EXPECT_EQ(writer->Close(), S_FALSE);
    EXPECT_EQ(writer->WriteBytes("x", 1, &written), E_UNEXPECTED);
    EXPECT_EQ(written, 0u);

    std::string bytes;
    ASSERT_EQ(pp::ReadAllStream(before, bytes), S_OK);
    EXPECT_EQ(bytes, "old markup");
    ASSERT_EQ(pp::ReadAllStream(duringWrite, bytes), S_OK);
    EXPECT_EQ(bytes, "old markup");
    // Only Get() after Close returns the new content.
    ASSERT_EQ(pp::ReadAllContent(*slot->Get(), bytes), S_OK);
    EXPECT_EQ(bytes, "new markup");
}

TEST(PipelineContent, WriterReleasedWithoutCloseLeavesTheContent)
{
    auto slot = std::make_shared<pp::ContentSlot>(pp::MakeMemoryContent("kept"));
    {
        CComPtr<IPrintWriteStream> writer;
        writer.Attach(new pp::ContentWriteStream(slot, nullptr));
        // Releasing the writer without Close discards what it wrote.
        EXPECT_EQ(writer->WriteBytes("lost", 4, nullptr), S_OK);
    }
    std::string bytes;
    ASSERT_EQ(pp::ReadAllContent(*slot->Get(), bytes), S_OK);
    EXPECT_EQ(bytes, "kept");
}

class PipelineContentSpill : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A directory per process and per test, removed in TearDown.
        _directory = std::filesystem::temp_directory_path() /
                     ("pipeline-spill-" + std::to_string(getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(_directory);
    }
    void TearDown() override { std::filesystem::remove_all(_directory); }

    std::shared_ptr<pp::ContentOptions> Options(std::size_t threshold)
    {
        auto options = std::make_shared<pp::ContentOptions>();
        options->spillThreshold = threshold;
        options->spillDirectory = _directory.string();
        return options;
    }

    std::filesystem::path _directory;
};

TEST_F(PipelineContentSpill, LargeContentGoesToAnUnlinkedFileAndReadsBackEqual)
{
    // 300 KiB, far over the threshold of 1000.
    const std::string expected = Pattern(300 * 1024);
    // Sizes are cycled and the last piece is cut to what remains. The third append, 4096 bytes,
    // takes the total from 8 to 4104 and past 1000.
    const std::size_t pieces[] = {1, 7, 4096, 70000, 65536, 3};
    pp::ContentBuilder builder(Options(1000));
    std::size_t offset = 0;
    for (std::size_t i = 0; offset < expected.size(); ++i) {
        std::size_t size = std::min(pieces[i % std::size(pieces)], expected.size() - offset);
        ASSERT_EQ(builder.Append(expected.data() + offset, size), S_OK);
        offset += size;
    }
    EXPECT_TRUE(builder.Spilled());
    // The file is unlinked at once: nothing is left behind, however the process ends.
    EXPECT_TRUE(std::filesystem::is_empty(_directory));

    pp::ContentPtr content;
    ASSERT_EQ(builder.Finish(content), S_OK);
    std::string bytes;
    ASSERT_EQ(pp::ReadAllContent(*content, bytes), S_OK);
    // == inside EXPECT_TRUE keeps a mismatch from printing both 300 KiB strings.
    EXPECT_TRUE(bytes == expected);

    CComPtr<IPrintReadStream> stream;
    ASSERT_EQ(content->OpenReadStream(&stream), S_OK);
    // A seek into the file-backed content must read the source's bytes at 200000.
    ASSERT_EQ(stream->Seek(200000, STREAM_SEEK_SET, nullptr), S_OK);
    char middle[16];
    ULONG read = 0;
    ASSERT_EQ(stream->ReadBytes(middle, sizeof middle, &read, nullptr), S_OK);
    EXPECT_EQ(std::string(middle, read), expected.substr(200000, 16));
}

TEST_F(PipelineContentSpill, ContentUpToTheThresholdStaysInMemory)
{
    pp::ContentBuilder builder(Options(1000));
    // Exactly 1000 bytes stays in memory; only content above the threshold spills.
    std::string bytes = Pattern(1000);
    ASSERT_EQ(builder.Append(bytes.data(), bytes.size()), S_OK);
    EXPECT_FALSE(builder.Spilled());
}

TEST_F(PipelineContentSpill, FailingFileWritesAreReportedByWriteCloseAndReaders)
{
    auto options = Options(16);
    // Spill writes go to /dev/full, where each write fails for lack of space, reported as
    // STG_E_MEDIUMFULL.
    options->openSpillFile = [](std::unique_ptr<pp::TemporaryFile>& file) {
        int descriptor = open("/dev/full", O_RDWR | O_CLOEXEC);
        if (descriptor < 0) return E_FAIL;
        file = std::make_unique<pp::TemporaryFile>(descriptor);
        return S_OK;
    };
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";

    auto slot = std::make_shared<pp::ContentSlot>(pp::MakeMemoryContent("previous"));
    CComPtr<IPrintWriteStream> writer;
    writer.Attach(new pp::ContentWriteStream(slot, options));
    ULONG written = 99;
    // The first 10 bytes stay under 16 in memory and succeed. The next 10 would make 20, so they
    // spill, and that write fails.
    EXPECT_EQ(writer->WriteBytes("0123456789", 10, &written), S_OK);
    EXPECT_EQ(writer->WriteBytes("0123456789", 10, &written), STG_E_MEDIUMFULL);
    // A failed write reports 0 bytes, overwriting the 99.
    EXPECT_EQ(written, 0u);
    // The error sticks: later writes and Close return it too.
    EXPECT_EQ(writer->WriteBytes("x", 1, nullptr), STG_E_MEDIUMFULL);
    EXPECT_EQ(writer->Close(), STG_E_MEDIUMFULL);

    // The part does not pass for complete with bytes missing: reading it fails.
    CComPtr<IPrintReadStream> reader;
    // Close replaced the slot's content with one that fails to open with the write error, so
    // partial bytes never read as complete.
    EXPECT_EQ(slot->Get()->OpenReadStream(&reader), STG_E_MEDIUMFULL);
    EXPECT_EQ(reader, nullptr);
}

TEST_F(PipelineContentSpill, SpillFileThatCannotBeMadeIsReported)
{
    auto options = Options(4);
    // A directory that does not exist makes the spill file impossible to create.
    options->spillDirectory = (_directory / "missing").string();
    pp::ContentBuilder builder(options);
    // 10 bytes exceed the threshold of 4, so this append tries to spill and fails.
    EXPECT_EQ(builder.Append("0123456789", 10), STG_E_FILENOTFOUND);
    pp::ContentPtr content;
    // Finish repeats the error and leaves content null.
    EXPECT_EQ(builder.Finish(content), STG_E_FILENOTFOUND);
    EXPECT_EQ(content, nullptr);
}

TEST(PipelineLazyContent, OpensItsSourceForEachStreamOnly)
{
    int opens = 0;
    // The opener runs once per stream, and creating the content does not call it.
    pp::ContentPtr content = pp::MakeLazyContent(6, [&](std::unique_ptr<pp::SequentialReader>& reader) {
        ++opens;
        reader = std::make_unique<StringReader>("abcdef", 0);
        return S_OK;
    });
    EXPECT_EQ(opens, 0);
    std::string bytes;
    ASSERT_EQ(pp::ReadAllContent(*content, bytes), S_OK);
    ASSERT_EQ(pp::ReadAllContent(*content, bytes), S_OK);
    EXPECT_EQ(bytes, "abcdef");
    // Two full reads take two opens, so nothing is cached between streams.
    EXPECT_EQ(opens, 2);
}

TEST(PipelineLazyContent, SourceThatEndsBeforeItsSizeFailsTheRead)
{
    pp::ContentPtr content = pp::MakeLazyContent(6, [](std::unique_ptr<pp::SequentialReader>& reader) {
        // The reader stops 2 bytes short of the declared 6; an early zero read counts as a read
        // fault, not an end.
        reader = std::make_unique<StringReader>("abcdef", 2);
        return S_OK;
    });
    std::string bytes;
    EXPECT_EQ(pp::ReadAllContent(*content, bytes), STG_E_READFAULT);
}

TEST(PipelineLazyContent, SourceThatCannotBeOpenedFailsTheStream)
{
    pp::ContentPtr sequential =
        pp::MakeLazyContent(6, [](std::unique_ptr<pp::SequentialReader>&) { return STG_E_FILENOTFOUND; });
    CComPtr<IPrintReadStream> stream;
    ASSERT_EQ(sequential->OpenReadStream(&stream), S_OK);  // opened on the first read
    char buffer[4];
    // The opener's error surfaces at the first read.
    EXPECT_EQ(stream->ReadBytes(buffer, 4, nullptr, nullptr), STG_E_FILENOTFOUND);

    // A stream opener runs at OpenReadStream, so the error comes back there and the out pointer
    // stays null. GetSize, which needs a stream, fails the same way.
    pp::ContentPtr opened = pp::MakeLazyContent([](IPrintReadStream**) { return STG_E_FILENOTFOUND; });
    CComPtr<IPrintReadStream> none;
    EXPECT_EQ(opened->OpenReadStream(&none), STG_E_FILENOTFOUND);
    EXPECT_EQ(none, nullptr);
    ULONGLONG size = 0;
    EXPECT_EQ(opened->GetSize(&size), STG_E_FILENOTFOUND);
}

}  // namespace
