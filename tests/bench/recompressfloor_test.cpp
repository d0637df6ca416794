// The floor's rewrite of a package must inflate every entry whole, whatever size its data has: an
// entry that fails falsely would make the floor (and each ratio to it) meaningless.
#include "bench/recompressfloor.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One archive member; stored selects no compression when writing and, when reading back, means the
// data length is the model's length.
struct Entry {
    std::string name;
    std::string bytes;
    bool stored = false;
};

bool WriteZip(const std::string& path, const std::vector<Entry>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) return false;
    for (const Entry& entry : entries) {
        // With freep 0 the buffer stays owned by entries, which the caller keeps alive past
        // zip_close.
        zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
        const zip_int64_t index = source ? zip_file_add(archive, entry.name.c_str(), source, 0) : -1;
        if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) != 0) {
            // zip_discard drops the archive without writing it, so a failure leaves no half-built
            // input.
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

std::uint32_t Get32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    // Little-endian: the byte at at+3 ends up highest, so bytes 50 4B 03 04 read as 0x04034b50,
    // the local header signature.
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// What the floor wrote for each entry, read back: a local header, the data deflated again (or
// stored) and the CRC. Inflating tells where the data ends.
std::vector<Entry> ReadBack(const std::string& written, const std::vector<Entry>& expected)
{
    std::vector<Entry> entries;
    std::size_t at = 0;
    for (const Entry& model : expected) {
        if (at + 30 > written.size() || Get32(written, at) != 0x04034b50) {
            ADD_FAILURE() << "no local header for " << model.name;
            break;
        }
        Entry entry;
        // The name length sits at offsets 26–27 of the 30-byte header; offsets 28–29 are not read,
        // so the data is taken to follow the name directly.
        const std::size_t nameLength = static_cast<unsigned char>(written[at + 26]) | (static_cast<unsigned char>(written[at + 27]) << 8);
        entry.name = written.substr(at + 30, nameLength);
        at += 30 + nameLength;
        // The header's sizes are not read either: a stored entry's length comes from the model.
        if (model.stored) {
            entry.bytes = written.substr(at, model.bytes.size());
            at += model.bytes.size();
        } else {
            z_stream stream{};
            // Negative window bits select raw deflate, with no zlib header or trailer, as zip
            // entries hold it.
            inflateInit2(&stream, -MAX_WBITS);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(written.data() + at));
            stream.avail_in = static_cast<uInt>(written.size() - at);
            std::vector<char> block(1 << 16);
            int state = Z_OK;
            // Each pass drains up to 64 KiB; the loop ends on Z_STREAM_END, or on Z_BUF_ERROR when
            // input runs out first, which the check below reports.
            while (state == Z_OK) {
                stream.next_out = reinterpret_cast<Bytef*>(block.data());
                stream.avail_out = static_cast<uInt>(block.size());
                state = inflate(&stream, Z_NO_FLUSH);
                entry.bytes.append(block.data(), block.size() - stream.avail_out);
            }
            EXPECT_EQ(state, Z_STREAM_END) << model.name;
            // Whatever inflate left unconsumed follows the deflated data, so the data ends at the
            // total size minus avail_in.
            at = written.size() - stream.avail_in;
            inflateEnd(&stream);
        }
        // A 4-byte CRC of the inflated bytes must follow the data directly.
        EXPECT_EQ(Get32(written, at), crc32(0, reinterpret_cast<const Bytef*>(entry.bytes.data()), static_cast<uInt>(entry.bytes.size())))
            << model.name;
        at += 4;
        entries.push_back(std::move(entry));
    }
    // After the last entry every written byte must have been accounted for.
    EXPECT_EQ(at, written.size());
    return entries;
}

TEST(RecompressAtFloorTest, RewritesEveryEntryWhateverItsSize)
{
    // The process id keeps parallel runs from sharing a folder.
    const fs::path folder = fs::temp_directory_path() / ("recompressfloor_test-" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::string text;
    while (text.size() < 300'000) text += "<Path Data=\"M 10,10 L " + std::to_string(text.size() % 977) + ",100\" Fill=\"#FF000000\"/>\n";
    std::string noise(200'000, '\0');
    std::uint32_t seed = 1;
    // A linear congruential sequence, taking bits 16 and up of the state for each byte, gives data
    // that deflate barely shrinks.
    for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
    // Zeros one byte past the inflater's output block: its last call fills the block with every
    // input byte consumed, and the stream's end still to come.
    const std::vector<Entry> entries = {
        {"empty", ""},
        {"small", "<FixedPage/>"},
        {"zeros past a block", std::string(65537, '\0')},
        {"zeros of a block", std::string(65536, '\0')},
        {"zeros", std::string(1 << 20, '\0')},
        {"markup", text},
        {"noise", noise},
        {"stored", text.substr(0, 70'000), true},
    };
    const std::string input = (folder / "in.zip").string();
    const std::string output = (folder / "out.bin").string();
    ASSERT_TRUE(WriteZip(input, entries));
    std::string error;
    EXPECT_TRUE(bench::RecompressAtFloor(input, output, error)) << error;
    std::ifstream file(output, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::vector<Entry> rewritten = ReadBack(written, entries);
    // ASSERT because the loop indexes both vectors.
    ASSERT_EQ(rewritten.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(rewritten[i].name, entries[i].name);
        // Compared with == inside EXPECT_TRUE so a mismatch names the entry instead of printing up
        // to a megabyte of data.
        EXPECT_TRUE(rewritten[i].bytes == entries[i].bytes) << entries[i].name;
    }
    fs::remove_all(folder);
}

}  // namespace
