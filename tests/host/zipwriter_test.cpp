// The streaming ZIP writer read back by others: libzip with its consistency checks and unzip's
// test. Entries stored and deflated at every level, empty ones, names beyond ASCII, ZIP64 fields
// where an archive can have them without being huge, and more entries than the plain end record
// can count.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include "host/package/zip/stagedfile.h"
#include "host/package/zip/zipwriter.h"
#include "xpspipe_support.h"

namespace host::pipetest {
namespace {

using package::StagedFile;
using package::ZipCompression;
using package::ZipWriter;
using package::ZipWriterOptions;

// One entry as the tests hand it over; `compression` also sets the method the read-back must
// report, stored for Store and deflate for every other level.
struct Entry {
    std::string name;
    std::string bytes;
    ZipCompression compression;
};

// Deterministic bytes: the same size always gives the same string, so what is read back can be
// compared with a fresh call. Even positions cycle through 'a' to 'g' (i % 7), and odd positions
// take the top byte of a 32-bit linear congruential state.
std::string Patterned(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        // Unsigned arithmetic, so the state wraps modulo 2^32 rather than overflowing.
        state = state * 1103515245u + 12345u;
        // Half text, half noise: something to compress, and something that does not.
        bytes[i] = i % 2 ? static_cast<char>(state >> 24) : static_cast<char>('a' + i % 7);
    }
    return bytes;
}

// Writes `entries` as an archive at `path`; S_OK once committed.
HRESULT WriteArchive(const std::string& path, const std::vector<Entry>& entries, ZipWriterOptions options)
{
    std::unique_ptr<StagedFile> file;
    HRESULT hr = StagedFile::Create(path, file);
    if (FAILED(hr)) return hr;
    std::unique_ptr<ZipWriter> writer;
    // The writer gets the archive's own folder as its second argument; the tests then expect the
    // archive to be the only file left in that folder.
    hr = ZipWriter::Create(*file, std::filesystem::path(path).parent_path().string(), options, writer);
    // Stops at the first failure and returns that HRESULT. If Create failed, the loop, Finish and
    // Commit are all skipped.
    for (std::size_t i = 0; i < entries.size() && SUCCEEDED(hr); ++i) {
        const Entry& entry = entries[i];
        // Every other entry is written in pieces, without its size said beforehand.
        if (i % 2 == 0) {
            // Even indexes go whole through AddEntry. In the first test that sends the 70000-byte
            // stored entry and the empty stored one this way, while the 300000-byte page (index 1)
            // and the empty Normal entry (index 5) take the BeginEntry path.
            hr = writer->AddEntry(entry.name, entry.compression, entry.bytes);
            continue;
        }
        hr = writer->BeginEntry(entry.name, entry.compression, std::nullopt);
        for (std::size_t at = 0; at < entry.bytes.size() && SUCCEEDED(hr); at += 1000) {
            // The last piece is the remainder: 300000 bytes make 300 writes of 1000, and an empty
            // entry makes none, going straight to EndEntry.
            hr = writer->Write(entry.bytes.data() + at, std::min<std::size_t>(1000, entry.bytes.size() - at));
        }
        if (SUCCEEDED(hr)) hr = writer->EndEntry();
    }
    if (SUCCEEDED(hr)) hr = writer->Finish();
    // Commit comes only after Finish succeeds, so a failed write never replaces what is at `path`.
    if (SUCCEEDED(hr)) hr = file->Commit();
    return hr;
}

// Skipped silently when no unzip program is found. "-tqq" tests every entry and keeps quiet, so
// only the exit code decides.
void ExpectUnzipAccepts(const std::string& path)
{
    if (std::string unzip = FindProgram("unzip"); !unzip.empty()) {
        ProgramRun test = RunProgram(unzip, {"-tqq", path});
        EXPECT_EQ(test.exitCode, 0) << test.out << test.err;
    }
}

TEST(ZipWriterTest, WritesEntriesThatOtherReadersReadBack)
{
    const std::vector<Entry> entries = {
        {"[Content_Types].xml", "<Types/>", ZipCompression::Normal},
        {"Documents/1/Pages/1.fpage", Patterned(300000), ZipCompression::Normal},
        {"Resources/stored.png", Patterned(70000), ZipCompression::Store},
        {"Resources/fast.bin", Patterned(5000), ZipCompression::Fast},
        {"Resources/best.bin", Patterned(5000), ZipCompression::Best},
        {"Resources/empty.bin", "", ZipCompression::Normal},
        {"Resources/empty-stored.bin", "", ZipCompression::Store},
        {"Resources/Grüße ✓.bin", "beyond ASCII", ZipCompression::Normal},
    };
    for (bool zip64 : {false, true}) {
        SCOPED_TRACE(zip64 ? "ZIP64 fields everywhere" : "ZIP64 fields where needed");
        ScratchFolder folder;
        const std::string path = folder.File("out.zip");
        // The second option field is the one the trace names: ZIP64 fields in every record rather
        // than only where needed.
        ASSERT_EQ(WriteArchive(path, entries, ZipWriterOptions{0, zip64}), S_OK);
        EXPECT_EQ(folder.Files(), std::vector<std::string>{"out.zip"});
        const std::vector<ZipEntry> read = ReadZipEntries(path, true);
        ASSERT_EQ(read.size(), entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(read[i].name, entries[i].name);
            // Compared with EXPECT_TRUE rather than EXPECT_EQ, so a mismatch reports only the name
            // and not 300000 bytes of content.
            EXPECT_TRUE(read[i].bytes == entries[i].bytes) << entries[i].name;
            EXPECT_EQ(read[i].method, entries[i].compression == ZipCompression::Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE) << entries[i].name;
        }
        ExpectUnzipAccepts(path);
    }
}

TEST(ZipWriterTest, CountsMoreEntriesThanThePlainEndRecordCan)
{
    // 0x10000 + 10 = 65546 entries, past 65535, the largest count that 16 bits hold.
    constexpr std::size_t kEntries = 0x10000 + 10;
    std::vector<Entry> entries;
    entries.reserve(kEntries);
    // Only every thousandth entry (0, 1000, … 65000, so 66 of them) holds a byte, and all are
    // stored, which keeps the archive small.
    for (std::size_t i = 0; i < kEntries; ++i) entries.push_back({"e/" + std::to_string(i), i % 1000 ? "" : "x", ZipCompression::Store});
    ScratchFolder folder;
    const std::string path = folder.File("many.zip");
    ASSERT_EQ(WriteArchive(path, entries, ZipWriterOptions{}), S_OK);

    int error = 0;
    // ZIP_CHECKCONS has libzip check the archive's records against each other on open; on failure
    // `error` gets libzip's code.
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    ASSERT_NE(archive, nullptr) << error;
    EXPECT_EQ(zip_get_num_entries(archive, 0), static_cast<zip_int64_t>(kEntries));
    // The first index, 0xFFFF (the last index a 16-bit field can hold), and the last of all.
    for (std::size_t i : {std::size_t(0), std::size_t(0xFFFF), kEntries - 1}) {
        EXPECT_EQ(std::string(zip_get_name(archive, i, 0)), entries[i].name);
    }
    zip_discard(archive);
    ExpectUnzipAccepts(path);
}

TEST(ZipWriterTest, ReadsItsEntryNamesBackInOrder)
{
    ScratchFolder folder;
    std::unique_ptr<StagedFile> file;
    ASSERT_EQ(StagedFile::Create(folder.File("out.zip"), file), S_OK);
    std::unique_ptr<ZipWriter> writer;
    ASSERT_EQ(ZipWriter::Create(*file, folder.Path().string(), ZipWriterOptions{}, writer), S_OK);
    // Enough names that the directory's records go to its spool file in several blocks.
    std::vector<std::string> names;
    // 3000 names, each added as a one-byte stored entry.
    for (int i = 0; i < 3000; ++i) names.push_back("Documents/1/Pages/" + std::to_string(i) + ".fpage");
    for (const std::string& name : names) ASSERT_EQ(writer->AddEntry(name, ZipCompression::Store, "x"), S_OK);
    std::string name;
    // A late index and an early one, asked for once all the entries are in.
    ASSERT_EQ(writer->EntryName(2999, name), S_OK);
    EXPECT_EQ(name, names[2999]);
    ASSERT_EQ(writer->EntryName(17, name), S_OK);
    EXPECT_EQ(name, names[17]);
    std::vector<std::string> listed;
    ASSERT_EQ(writer->ForEachEntryName([&](std::size_t, std::string_view entry) {
        listed.emplace_back(entry);
        return S_OK;
    }),
              S_OK);
    // The callback's index is ignored; the order it yields must match the order of adding.
    EXPECT_EQ(listed, names);
}

TEST(ZipWriterTest, ReplacesAnExistingFileOnlyOnCommitKeepingItsPermissions)
{
    ScratchFolder folder;
    const std::string path = folder.File("out.zip");
    WriteFile(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    {
        std::unique_ptr<StagedFile> abandoned;
        ASSERT_EQ(StagedFile::Create(path, abandoned), S_OK);
        ASSERT_EQ(abandoned->Append("new", 3), S_OK);
    }
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"out.zip"});

    ASSERT_EQ(WriteArchive(path, {{"a", "b", ZipCompression::Normal}}, ZipWriterOptions{}), S_OK);
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // The 0777 mask keeps only the permission bits and drops the file-type bits.
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_EQ(ReadZipEntries(path, true).size(), 1u);
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"out.zip"});
}

}  // namespace
}  // namespace host::pipetest
