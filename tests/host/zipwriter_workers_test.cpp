// The ZIP writer with entries deflated on worker threads: the archive is byte for byte the one
// written without workers, whatever the entries' sizes, levels and pieces; a failure to write is
// reported and gives the archive up; a writer given up in the middle of a job leaves nothing. The
// program also runs under ThreadSanitizer (scripts/tsan-stress.sh), so it needs nothing beyond
// the host's library.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/package/zip/deflatepool.h"
#include "host/package/zip/stagedfile.h"
#include "host/package/zip/zipwriter.h"

namespace host::package {
namespace {

namespace fs = std::filesystem;

class Folder {
public:
    Folder()
    {
        std::string pattern = (fs::temp_directory_path() / "zipworkers-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) _path = pattern;
    }
    ~Folder()
    {
        std::error_code ignored;
        if (!_path.empty()) fs::remove_all(_path, ignored);
    }
    std::string File(const std::string& name) const { return (_path / name).string(); }
    const fs::path& Path() const { return _path; }
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(_path)) names.push_back(entry.path().filename().string());
        return names;
    }

private:
    fs::path _path;
};

std::string ReadAll(const std::string& path)
{
    std::error_code error;
    std::string bytes(static_cast<std::size_t>(fs::file_size(path, error)), '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Bytes that deflate somewhat: runs of text with noise between. Made once (under
// ThreadSanitizer every byte stored costs), entries take slices of them.
std::string_view Patterned(std::size_t size, std::uint32_t seed)
{
    static const std::string pattern = [] {
        std::string bytes(2 * kPooledEntryLimit + 65536, '\0');
        std::uint32_t state = 1;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            state = state * 1103515245u + 12345u;
            bytes[i] = (i / 16) % 3 ? static_cast<char>('a' + i % 13) : static_cast<char>(state >> 24);
        }
        return bytes;
    }();
    return std::string_view(pattern).substr((seed * 7919u) % 65536u, size);
}

// How an entry reaches the writer.
enum class Handed {
    Whole,         // AddEntry
    InPieces,      // BeginEntry with its size, then Write in pieces of `piece` bytes
    SizeUnknown,   // BeginEntry without a size
    SizeTooSmall,  // BeginEntry with a size below what comes
};

struct Entry {
    std::string name;
    std::size_t size = 0;
    ZipCompression compression = ZipCompression::Normal;
    Handed handed = Handed::Whole;
    std::size_t piece = 0;
};

HRESULT WriteEntry(ZipWriter& writer, const Entry& entry, std::string_view bytes)
{
    if (entry.handed == Handed::Whole) return writer.AddEntry(entry.name, entry.compression, bytes);
    std::optional<std::uint64_t> size;
    if (entry.handed == Handed::InPieces) size = bytes.size();
    if (entry.handed == Handed::SizeTooSmall) size = bytes.size() / 3;
    HRESULT hr = writer.BeginEntry(entry.name, entry.compression, size);
    const std::size_t piece = entry.piece ? entry.piece : 1000;
    for (std::size_t at = 0; at < bytes.size() && SUCCEEDED(hr); at += piece) {
        hr = writer.Write(bytes.data() + at, std::min(piece, bytes.size() - at));
    }
    return SUCCEEDED(hr) ? writer.EndEntry() : hr;
}

// The archive of `entries` written with `workers`, committed at `path`; S_OK once committed.
// The workers start at once unless `bytesBeforeWorkers` says when. The names of the entries are
// checked as the writer gives them back, while some still wait.
HRESULT WriteArchive(const std::string& path, const std::vector<Entry>& entries, unsigned workers, bool alwaysZip64 = false,
                     std::uint64_t bytesBeforeWorkers = 0)
{
    std::unique_ptr<StagedFile> file;
    HRESULT hr = StagedFile::Create(path, file);
    if (FAILED(hr)) return hr;
    std::unique_ptr<ZipWriter> writer;
    ZipWriterOptions options;
    options.alwaysZip64 = alwaysZip64;
    options.workers = workers;
    options.bytesBeforeWorkers = bytesBeforeWorkers;
    hr = ZipWriter::Create(*file, fs::path(path).parent_path().string(), options, writer);
    for (std::size_t i = 0; i < entries.size() && SUCCEEDED(hr); ++i) {
        hr = WriteEntry(*writer, entries[i], Patterned(entries[i].size, static_cast<std::uint32_t>(i)));
        if (FAILED(hr)) break;
        EXPECT_EQ(writer->EntryCount(), i + 1);
        std::string name;
        EXPECT_EQ(writer->EntryName(i, name), S_OK);
        EXPECT_EQ(name, entries[i].name);
        if (i > 0) {
            EXPECT_EQ(writer->EntryName(i - 1, name), S_OK);
            EXPECT_EQ(name, entries[i - 1].name);
        }
    }
    std::vector<std::string> listed;
    if (SUCCEEDED(hr)) {
        hr = writer->ForEachEntryName([&](std::size_t, std::string_view name) {
            listed.emplace_back(name);
            return S_OK;
        });
    }
    if (SUCCEEDED(hr)) {
        EXPECT_EQ(listed.size(), entries.size());
        hr = writer->Finish();
    }
    if (SUCCEEDED(hr)) hr = file->Commit();
    return hr;
}

// Every entry read back by libzip, its CRC checked, equal to what was written.
void ExpectEntriesReadBack(const std::string& path, const std::vector<Entry>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    ASSERT_NE(archive, nullptr) << error;
    ASSERT_EQ(zip_get_num_entries(archive, 0), static_cast<zip_int64_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string_view expected = Patterned(entries[i].size, static_cast<std::uint32_t>(i));
        EXPECT_EQ(zip_get_name(archive, i, 0), entries[i].name);
        zip_file_t* entry = zip_fopen_index(archive, i, 0);
        ASSERT_NE(entry, nullptr) << entries[i].name;
        std::string bytes(expected.size() + 1, '\0');
        const zip_int64_t read = zip_fread(entry, bytes.data(), bytes.size());
        EXPECT_EQ(zip_fclose(entry), 0) << entries[i].name;  // the CRC
        bytes.resize(read < 0 ? 0 : static_cast<std::size_t>(read));
        EXPECT_TRUE(bytes == expected) << entries[i].name;
    }
    zip_discard(archive);
}

// Entries of every size class (around the pieces and the worker limit), at every level, handed
// in every way, in an order that mixes the entries that go to workers with those written as they
// come.
std::vector<Entry> MixedEntries()
{
    const ZipCompression levels[] = {ZipCompression::Normal, ZipCompression::Store, ZipCompression::Fast, ZipCompression::Best};
    const std::size_t sizes[] = {0, 1, 700, 8 * 1024, 64 * 1024 + 1, 300000, kPooledEntryLimit, kPooledEntryLimit + 1};
    const Handed ways[] = {Handed::Whole, Handed::InPieces, Handed::SizeUnknown, Handed::SizeTooSmall};
    std::vector<Entry> entries;
    std::size_t n = 0;
    for (std::size_t size : sizes) {
        // Every way for the small ones; two of them, in turn, for the large ones.
        for (std::size_t way = 0; way < 4; ++way) {
            if (size > 100000 && way % 2 != n % 2) continue;
            const std::size_t piece = n % 3 ? 1000 : 64 * 1024;
            // Smallest is slow on large entries: the large ones take the other levels.
            const ZipCompression level = levels[size > 100000 ? n % 3 : n % 4];
            entries.push_back({"Documents/1/Pages/" + std::to_string(n) + ".fpage", size, level, ways[way], piece});
            ++n;
        }
    }
    // A long run of small entries, more than the workers may hold at once.
    for (std::size_t i = 0; i < 60; ++i, ++n) {
        entries.push_back({"Resources/" + std::to_string(n) + ".xml", 3000 + 97 * i, levels[n % 4],
                           i % 2 ? Handed::Whole : Handed::InPieces, 512});
    }
    entries.push_back({"Resources/Grüße ✓.bin", 5000, ZipCompression::Normal, Handed::Whole, 0});
    return entries;
}

TEST(ZipWriterWorkersTest, WritesTheSameBytesWithAnyNumberOfWorkers)
{
    const std::vector<Entry> entries = MixedEntries();
    Folder folder;
    for (bool zip64 : {false, true}) {
        SCOPED_TRACE(zip64 ? "ZIP64 fields everywhere" : "ZIP64 fields where needed");
        const std::string reference = folder.File("0.zip");
        ASSERT_EQ(WriteArchive(reference, entries, 0, zip64), S_OK);
        ExpectEntriesReadBack(reference, entries);
        const std::string expected = ReadAll(reference);
        for (unsigned workers : zip64 ? std::vector<unsigned>{3} : std::vector<unsigned>{1, 3, 7}) {
            SCOPED_TRACE(std::to_string(workers) + " workers");
            const std::string path = folder.File(std::to_string(workers) + ".zip");
            ASSERT_EQ(WriteArchive(path, entries, workers, zip64), S_OK);
            EXPECT_TRUE(ReadAll(path) == expected);
        }
        // As a package is written: the first entries deflated by the caller, the workers started
        // part way.
        const std::string path = folder.File("deferred.zip");
        ASSERT_EQ(WriteArchive(path, entries, 3, zip64, kBytesBeforeWorkers), S_OK);
        EXPECT_TRUE(ReadAll(path) == expected);
    }
}

// Many small entries through few and many workers, again and again: the hand-over between the
// writer and its workers, which ThreadSanitizer watches.
TEST(ZipWriterWorkersTest, WritesTheSameBytesOverManyHandOvers)
{
    std::vector<Entry> entries;
    for (int i = 0; i < 1500; ++i) {
        entries.push_back({"p/" + std::to_string(i), static_cast<std::size_t>(i % 50) * 61, i % 7 ? ZipCompression::Normal : ZipCompression::Store,
                           i % 2 ? Handed::Whole : Handed::InPieces, 100});
    }
    Folder folder;
    ASSERT_EQ(WriteArchive(folder.File("0.zip"), entries, 0), S_OK);
    const std::string expected = ReadAll(folder.File("0.zip"));
    for (int round = 0; round < 4; ++round) {
        const unsigned workers = round % 2 ? 3 : 1;
        SCOPED_TRACE(std::to_string(workers) + " workers, round " + std::to_string(round));
        ASSERT_EQ(WriteArchive(folder.File("n.zip"), entries, workers), S_OK);
        EXPECT_TRUE(ReadAll(folder.File("n.zip")) == expected);
    }
}

// The file stops growing part way (as on a full disk): the call that meets it fails, every later
// call fails, and nothing takes the output's name.
TEST(ZipWriterWorkersTest, AFailureToWriteGivesTheArchiveUp)
{
    struct rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    struct sigaction ignore {}, previousAction {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previousAction), 0);
    for (unsigned workers : {0u, 1u, 3u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        Folder folder;
        const std::string path = folder.File("out.zip");
        std::unique_ptr<StagedFile> file;
        ASSERT_EQ(StagedFile::Create(path, file), S_OK);
        std::unique_ptr<ZipWriter> writer;
        ZipWriterOptions options;
        options.workers = workers;
        ASSERT_EQ(ZipWriter::Create(*file, folder.Path().string(), options, writer), S_OK);
        struct rlimit limited = previous;
        limited.rlim_cur = 300 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        HRESULT failure = S_OK;
        std::size_t entries = 0;
        for (; entries < 200 && SUCCEEDED(failure); ++entries) {
            // Noise: it does not deflate, so the limit comes soon.
            std::string bytes(16 * 1024, '\0');
            std::uint32_t state = static_cast<std::uint32_t>(entries) + 1;
            for (char& c : bytes) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
            failure = writer->AddEntry("e/" + std::to_string(entries), ZipCompression::Normal, bytes);
        }
        if (SUCCEEDED(failure)) failure = writer->Finish();
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &previous), 0);
        EXPECT_TRUE(FAILED(failure));
        EXPECT_LT(entries, 200u);
        EXPECT_EQ(writer->AddEntry("after", ZipCompression::Normal, "x"), E_UNEXPECTED);
        EXPECT_EQ(writer->Finish(), E_UNEXPECTED);
        writer.reset();
        file.reset();
        EXPECT_EQ(folder.Files(), std::vector<std::string>{});
    }
    sigaction(SIGXFSZ, &previousAction, nullptr);
}

// A writer (and its file) given up with entries still waiting for workers and workers busy.
TEST(ZipWriterWorkersTest, AWriterGivenUpMidJobLeavesNothing)
{
    const std::string_view large = Patterned(300000, 7);
    const std::string_view small = Patterned(5000, 9);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        Folder folder;
        {
            std::unique_ptr<StagedFile> file;
            ASSERT_EQ(StagedFile::Create(folder.File("out.zip"), file), S_OK);
            std::unique_ptr<ZipWriter> writer;
            ZipWriterOptions options;
            options.workers = 3;
            ASSERT_EQ(ZipWriter::Create(*file, folder.Path().string(), options, writer), S_OK);
            for (int i = 0; i < 3 + round * 8; ++i) {
                ASSERT_EQ(writer->AddEntry("e/" + std::to_string(i), ZipCompression::Normal, i % 3 ? small : large), S_OK);
            }
            if (round % 2) {
                // The writer goes in the middle of an entry, too.
                ASSERT_EQ(writer->BeginEntry("open", ZipCompression::Normal, 100), S_OK);
                ASSERT_EQ(writer->Write("partial", 7), S_OK);
            }
        }
        EXPECT_EQ(folder.Files(), std::vector<std::string>{});
    }
}

// A failed job is reported by the pool, and the jobs after it are done all the same; a pool
// without threads has every job done by the thread that waits.
TEST(DeflatePoolTest, ReportsAFailedJobAndFinishesTheOthers)
{
    for (unsigned workers : {0u, 2u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        DeflatePool pool(workers);
        EXPECT_EQ(pool.Workers(), workers);
        std::vector<DeflateJob> jobs(6);
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            const std::string_view bytes = Patterned(20000, static_cast<std::uint32_t>(i));
            jobs[i].input.assign(bytes.begin(), bytes.end());
            jobs[i].level = i == 2 ? 42 : 6;  // a level zlib refuses
            jobs[i].output.reset(new unsigned char[Deflater::WholeBound(bytes.size())]);
            pool.Submit(jobs[i]);
        }
        Deflater waiter;
        for (DeflateJob& job : jobs) pool.Wait(job, waiter);
        EXPECT_EQ(pool.Failure(), jobs[2].result);
        EXPECT_TRUE(FAILED(jobs[2].result));
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            if (i == 2) continue;
            EXPECT_EQ(jobs[i].result, S_OK);
            EXPECT_GT(jobs[i].outputSize, 0u);
            EXPECT_LT(jobs[i].outputSize, jobs[i].input.size());
        }
    }
}

}  // namespace
}  // namespace host::package
