/*
 * Reads a ZIP file's central directory straight from the file, then goes through the entries in
 * directory order. For each entry it copies the local header with its CRC and sizes zeroed, passes
 * the data through zlib (inflated and deflated again as raw streams, or copied when stored), and
 * appends the CRC after the data. One inflater and one deflater are set up once and reset between
 * entries. All output goes through a buffer that writes in large pieces, and no central directory
 * is written.
 */
#include "bench/recompressfloor.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bench {
namespace {

// Size of each read, inflate and deflate buffer, and the unit for the output buffer's limits.
constexpr std::size_t kBlock = 64 * 1024;

// Little-endian reads, as every ZIP field is stored; Get32 and Get64 are built from the narrower
// reads.
std::uint16_t Get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const unsigned char* p) { return Get16(p) | (static_cast<std::uint32_t>(Get16(p + 2)) << 16); }
std::uint64_t Get64(const unsigned char* p) { return Get32(p) | (static_cast<std::uint64_t>(Get32(p + 4)) << 32); }

// What the rewrite needs from one central-directory record; compressedSize and headerOffset are
// already widened from the ZIP64 extra field where that applies.
struct DirectoryEntry {
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t headerOffset = 0;
    std::string name;
};

// Owns a descriptor and closes it on destruction, so every early return releases it; a negative
// descriptor from a failed open is left alone.
class File {
public:
    explicit File(int descriptor) : fd_(descriptor) {}
    ~File()
    {
        if (fd_ >= 0) close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// Reads exactly `size` bytes at `offset`, looping because pread may return fewer; an interrupted
// call is retried, and end of file or an error gives false.
bool ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t size)
{
    auto* out = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t got = pread(fd, out, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        offset += static_cast<std::uint64_t>(got);
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// The central directory, ZIP64 records included.
bool ReadDirectory(int fd, std::vector<DirectoryEntry>& entries, std::string& error)
{
    // The end record has 22 fixed bytes and a comment of at most 65535, and the ZIP64 locator
    // takes the 20 bytes before it, so this tail covers every place the end record and its locator
    // can be.
    const off_t end = lseek(fd, 0, SEEK_END);
    const std::size_t tailSize = static_cast<std::size_t>(std::min<off_t>(end, 65535 + 22 + 20));
    std::vector<unsigned char> tail(tailSize);
    if (end < 22 || !ReadAt(fd, static_cast<std::uint64_t>(end) - tailSize, tail.data(), tailSize)) {
        error = "not a ZIP archive";
        return false;
    }
    // Scans backwards for the end record's signature, starting at the last place a 22-byte record
    // fits; e.g. a 100-byte file gives a 100-byte tail and a first try at 78. Stopping at 0 leaves
    // the next check to reject a file that has no end record.
    std::size_t at = tailSize - 22 + 1;
    do {
        --at;
    } while (at > 0 && Get32(&tail[at]) != 0x06054b50);
    if (Get32(&tail[at]) != 0x06054b50) {
        error = "no end of central directory";
        return false;
    }
    // Entry count at +10 and directory offset at +16 of the end record; either one set to all ones
    // means the real value is in the ZIP64 end record, which is found through the locator's 64-bit
    // offset at +8.
    std::uint64_t count = Get16(&tail[at + 10]);
    std::uint64_t directoryOffset = Get32(&tail[at + 16]);
    if ((count == 0xFFFF || directoryOffset == 0xFFFFFFFF) && at >= 20 && Get32(&tail[at - 20]) == 0x07064b50) {
        unsigned char record[56];
        if (!ReadAt(fd, Get64(&tail[at - 20 + 8]), record, sizeof record) || Get32(record) != 0x06064b50) {
            error = "a damaged ZIP64 end record";
            return false;
        }
        count = Get64(record + 32);
        directoryOffset = Get64(record + 48);
    }
    // The directory is taken to run from its offset to the end of the file, so the end records are
    // read along with it; only `count` records are parsed.
    const std::uint64_t directorySize = static_cast<std::uint64_t>(end) - directoryOffset;
    std::vector<unsigned char> directory(directorySize);
    if (!ReadAt(fd, directoryOffset, directory.data(), directory.size())) {
        error = "cannot read the central directory";
        return false;
    }
    entries.reserve(count);
    std::size_t p = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        // Each record has 46 fixed bytes before its name, extra field and comment; both size
        // checks keep reads inside the buffer.
        if (p + 46 > directory.size() || Get32(&directory[p]) != 0x02014b50) {
            error = "a damaged central directory";
            return false;
        }
        const unsigned char* record = &directory[p];
        DirectoryEntry entry;
        entry.flags = Get16(record + 8);
        entry.method = Get16(record + 10);
        entry.compressedSize = Get32(record + 20);
        const std::uint32_t size = Get32(record + 24);
        entry.headerOffset = Get32(record + 42);
        const std::size_t nameLength = Get16(record + 28), extraLength = Get16(record + 30), commentLength = Get16(record + 32);
        if (p + 46 + nameLength + extraLength + commentLength > directory.size()) {
            error = "a damaged central directory";
            return false;
        }
        entry.name.assign(reinterpret_cast<const char*>(record + 46), nameLength);
        // Walks the extra field's id/length items. The ZIP64 item (id 1) holds 64-bit values only
        // for the fields set to all ones, in the order uncompressed size, compressed size, header
        // offset, so an all-ones uncompressed size still moves the cursor by 8.
        for (const unsigned char* extra = record + 46 + nameLength; extra + 4 <= record + 46 + nameLength + extraLength;) {
            const std::uint16_t id = Get16(extra), length = Get16(extra + 2);
            if (id == 1) {
                const unsigned char* field = extra + 4;
                if (size == 0xFFFFFFFF) field += 8;
                if (entry.compressedSize == 0xFFFFFFFF) entry.compressedSize = Get64(field), field += 8;
                if (entry.headerOffset == 0xFFFFFFFF) entry.headerOffset = Get64(field);
            }
            extra += 4 + length;
        }
        entries.push_back(std::move(entry));
        p += 46 + nameLength + extraLength + commentLength;
    }
    return true;
}

// Maps bits 1 and 2 of the general-purpose flags to a zlib level: bit 1 alone gives 9, bit 2 set
// gives 1, neither gives zlib's default.
int LevelOf(std::uint16_t flags)
{
    switch ((flags >> 1) & 3) {
    case 1: return 9;
    case 2:
    case 3: return 1;
    default: return Z_DEFAULT_COMPRESSION;
    }
}

// Buffers writes: Put appends and flushes once 3 blocks are held. Each Put here is at most one
// block, so the buffer never grows past the 4 blocks reserved.
class Output {
public:
    explicit Output(int fd) : fd_(fd) { buffer_.reserve(4 * kBlock); }
    bool Put(const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const char*>(data);
        buffer_.insert(buffer_.end(), bytes, bytes + size);
        return buffer_.size() < 3 * kBlock || Flush();
    }
    // Writes out the whole buffer, retrying interrupted and short writes; on failure the unwritten
    // bytes stay buffered.
    bool Flush()
    {
        for (std::size_t at = 0; at < buffer_.size();) {
            const ssize_t written = write(fd_, buffer_.data() + at, buffer_.size() - at);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            at += static_cast<std::size_t>(written);
        }
        buffer_.clear();
        return true;
    }

private:
    int fd_;
    std::vector<char> buffer_;
};

}  // namespace

bool RecompressAtFloor(const std::string& input, const std::string& output, std::string& error)
{
    File in(open(input.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd() < 0) {
        error = "cannot open " + input + ": " + std::strerror(errno);
        return false;
    }
    std::vector<DirectoryEntry> entries;
    if (!ReadDirectory(in.fd(), entries, error)) {
        error = input + ": " + error;
        return false;
    }
    File out(open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.fd() < 0) {
        error = "cannot create " + output + ": " + std::strerror(errno);
        return false;
    }
    z_stream inflater{};
    z_stream deflater{};
    // ZIP entries hold raw deflate data, so both streams use negative window bits, which means no
    // zlib header or trailer.
    if (inflateInit2(&inflater, -MAX_WBITS) != Z_OK ||
        deflateInit2(&deflater, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        error = "zlib cannot start";
        return false;
    }
    // Tracks the deflater's level so deflateParams runs only when an entry needs a different one;
    // deflateReset keeps the level, so this value stays true across entries.
    int deflaterLevel = Z_DEFAULT_COMPRESSION;
    std::vector<unsigned char> compressed(kBlock), plain(kBlock), deflated(kBlock);
    Output sink(out.fd());
    bool ok = true;
    for (const DirectoryEntry& entry : entries) {
        unsigned char header[30];
        if (!ReadAt(in.fd(), entry.headerOffset, header, sizeof header) || Get32(header) != 0x04034b50) {
            error = input + ": a damaged local header of " + entry.name;
            ok = false;
            break;
        }
        // The data starts after the 30 fixed bytes plus the local header's own name and extra
        // lengths, which may differ from the central directory's.
        std::uint64_t at = entry.headerOffset + 30 + Get16(header + 26) + Get16(header + 28);
        std::uint64_t left = entry.compressedSize;
        // A local header as a writer makes it; its CRC and sizes would follow the data.
        std::memset(header + 14, 0, 12);
        // No extra field is written, so its length is zeroed; the name length stays as the local
        // header had it, while the name written after it comes from the central directory.
        header[28] = header[29] = 0;
        ok = sink.Put(header, sizeof header) && sink.Put(entry.name.data(), entry.name.size());
        // Method 0 is copied as is; every other method is treated as deflate.
        const bool stored = entry.method == 0;
        const int level = LevelOf(entry.flags);
        if (!stored && level != deflaterLevel) {
            deflateParams(&deflater, level, Z_DEFAULT_STRATEGY);
            deflaterLevel = level;
        }
        uLong crc = crc32(0, nullptr, 0);
        // Deflates `size` bytes of `plain` into the output.
        auto deflateOut = [&](std::size_t size, int flush) {
            deflater.next_in = plain.data();
            deflater.avail_in = static_cast<uInt>(size);
            // Calls deflate again while it fills the whole output block, since more output may be
            // pending; with Z_FINISH this runs until the end of the stream has been written.
            do {
                deflater.next_out = deflated.data();
                deflater.avail_out = static_cast<uInt>(deflated.size());
                deflate(&deflater, flush);
                if (!sink.Put(deflated.data(), deflated.size() - deflater.avail_out)) return false;
            } while (deflater.avail_out == 0);
            return true;
        };
        if (stored) {
            // A stored entry's bytes are its plain data, so the CRC is taken over what is read and
            // the bytes are written unchanged.
            while (ok && left > 0) {
                const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, kBlock));
                ok = ReadAt(in.fd(), at, compressed.data(), chunk);
                at += chunk;
                left -= chunk;
                crc = crc32(crc, compressed.data(), static_cast<uInt>(chunk));
                ok = ok && sink.Put(compressed.data(), chunk);
            }
        } else {
            // inflate may stop with all its input taken because the output block is full: it is
            // called again, and only a call that can make no progress at all (Z_BUF_ERROR, the
            // entry's data used up) tells a damaged entry.
            for (int state = Z_OK; ok && state != Z_STREAM_END;) {
                // New input is read only after the inflater has taken all of the last chunk, so
                // unconsumed bytes are never overwritten.
                if (inflater.avail_in == 0 && left > 0) {
                    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, kBlock));
                    if (!ReadAt(in.fd(), at, compressed.data(), chunk)) {
                        ok = false;
                        break;
                    }
                    at += chunk;
                    left -= chunk;
                    inflater.next_in = compressed.data();
                    inflater.avail_in = static_cast<uInt>(chunk);
                }
                inflater.next_out = plain.data();
                inflater.avail_out = static_cast<uInt>(plain.size());
                state = inflate(&inflater, Z_NO_FLUSH);
                if (state != Z_OK && state != Z_STREAM_END) {
                    ok = false;
                    break;
                }
                // The bytes inflated by this call are added to the CRC and handed to the deflater,
                // which finishes its stream on the same call in which inflate reports the end.
                const std::size_t produced = plain.size() - inflater.avail_out;
                crc = crc32(crc, plain.data(), static_cast<uInt>(produced));
                ok = deflateOut(produced, state == Z_STREAM_END ? Z_FINISH : Z_NO_FLUSH);
            }
            // Both streams are reset so the next entry starts a fresh stream without allocating
            // them again.
            inflateReset(&inflater);
            deflateReset(&deflater);
        }
        if (!ok) {
            error = input + ": cannot read or write " + entry.name;
            break;
        }
        // The CRC goes where a data descriptor would be.
        const unsigned char descriptor[4] = {static_cast<unsigned char>(crc), static_cast<unsigned char>(crc >> 8),
                                             static_cast<unsigned char>(crc >> 16), static_cast<unsigned char>(crc >> 24)};
        // Written little-endian, like every other ZIP field.
        ok = sink.Put(descriptor, sizeof descriptor);
    }
    // Reached on every path after zlib started, including a loop left on failure, so both streams
    // are always released.
    inflateEnd(&inflater);
    deflateEnd(&deflater);
    // The final flush writes what is still buffered; without it, up to three blocks would never
    // reach the file.
    if (ok && !sink.Flush()) {
        error = "cannot write " + output + ": " + std::strerror(errno);
        ok = false;
    }
    return ok;
}

}  // namespace bench
