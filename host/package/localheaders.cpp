/*
 * Checks a ZIP archive on disk by walking its central directory and comparing each entry with the
 * local header it points at. The end record, or its ZIP64 form, gives the directory's offset, size
 * and entry count. The directory is then streamed in blocks, and for every entry the local header
 * must carry the right signature, the same method and the same name. ArchiveFile does the
 * positioned reads, and its ReadNear window lets neighbouring local headers share one read. Any
 * mismatch or short read becomes a kBadPackage failure that names the entry.
 */
#include "host/package/localheaders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "host/package/packageerror.h"

namespace host::package::reading {

namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kMaxCommentSize = 0xFFFF;

// Reads `count` bytes as a little-endian unsigned number by taking the last byte first; bytes 50
// 4B 03 04 with count 4 give 0x04034b50, which is kLocalHeaderSignature. `count` can be at most 8.
std::uint64_t Little(const unsigned char* bytes, std::size_t count)
{
    std::uint64_t value = 0;
    for (std::size_t i = count; i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

// Positioned reads of the archive: one call for each header, nothing read ahead.
class ArchiveFile {
public:
    // A failed open leaves _descriptor negative and _size zero, so IsOpen is false and every read
    // of a non-zero count fails its range check.
    explicit ArchiveFile(const std::string& path) : _descriptor(open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        struct stat status {};
        if (_descriptor >= 0 && fstat(_descriptor, &status) == 0) _size = static_cast<std::uint64_t>(status.st_size);
    }
    ~ArchiveFile()
    {
        if (_descriptor >= 0) close(_descriptor);
    }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    bool IsOpen() const { return _descriptor >= 0; }
    std::uint64_t Size() const { return _size; }

    // Fills exactly `count` bytes from `offset` or fails. The range is checked against the size
    // seen at open, interrupted reads are retried, and a zero-byte read counts as failure. `bytes`
    // is resized before any check, so after a failure its contents mean nothing.
    bool Read(std::uint64_t offset, std::size_t count, std::vector<unsigned char>& bytes)
    {
        bytes.resize(count);
        // Written as a subtraction so that offset + count cannot overflow.
        if (offset > _size || count > _size - offset) return false;
        std::size_t done = 0;
        while (done < count) {
            ssize_t got = pread(_descriptor, bytes.data() + done, count - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

    // The same for the small headers spread over the archive: a block is read at a time, so that
    // the headers of small entries, which lie close together, take one read between them.
    bool ReadNear(std::uint64_t offset, std::size_t count, std::vector<unsigned char>& bytes)
    {
        // A hit needs the whole request inside the window. Otherwise a new window starts at
        // `offset`, spans the larger of `count` and kWindow, and is clipped to the end of the
        // file. For example, a 30-byte header at 100 in a 10000-byte file loads bytes 100 to 4195,
        // and a later header at 200 is then served from memory.
        if (offset < _windowOffset || offset - _windowOffset + count > _window.size()) {
            if (offset > _size || count > _size - offset) return false;
            _windowOffset = offset;
            if (!Read(offset, static_cast<std::size_t>(std::min<std::uint64_t>(_size - offset, std::max<std::size_t>(count, kWindow))), _window)) {
                // _windowOffset has already moved, so the stale window is dropped; with an empty
                // window, any later request of a non-zero count misses and rereads.
                _window.clear();
                return false;
            }
        }
        const auto start = _window.begin() + static_cast<std::ptrdiff_t>(offset - _windowOffset);
        bytes.assign(start, start + static_cast<std::ptrdiff_t>(count));
        return true;
    }

private:
    static constexpr std::size_t kWindow = 4 * 1024;

    int _descriptor;
    std::uint64_t _size = 0;
    std::vector<unsigned char> _window;
    std::uint64_t _windowOffset = 0;
};

// The directory's start, its length in bytes and its entry count, kept in 64 bits so that ZIP64
// values fit.
struct CentralDirectory {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t entries = 0;
};

// Searches backwards through at most the last 22 + 65535 bytes, the largest a record plus its
// comment can span, so the record nearest the end is found first.
bool FindCentralDirectory(ArchiveFile& file, CentralDirectory& directory)
{
    if (file.Size() < kEndSize) return false;
    const std::uint64_t tail = std::min<std::uint64_t>(file.Size(), kEndSize + kMaxCommentSize);
    std::vector<unsigned char> bytes;
    if (!file.Read(file.Size() - tail, static_cast<std::size_t>(tail), bytes)) return false;
    // The last record whose comment runs exactly to the end of the file.
    for (std::size_t at = bytes.size() - kEndSize + 1; at-- > 0;) {
        const unsigned char* end = bytes.data() + at;
        if (Little(end, 4) != kEndSignature || at + kEndSize + Little(end + 20, 2) != bytes.size()) continue;
        directory.entries = Little(end + 10, 2);
        directory.size = Little(end + 12, 4);
        directory.offset = Little(end + 16, 4);
        const std::uint64_t endOffset = file.Size() - tail + at;
        // A field at its all-ones maximum means the real values are in the ZIP64 end record. That
        // record is reached through the 20-byte locator, which must lie just before this record.
        if (directory.entries != 0xFFFF && directory.size != 0xFFFFFFFF && directory.offset != 0xFFFFFFFF) return true;
        std::vector<unsigned char> locator;
        if (endOffset < 20 || !file.Read(endOffset - 20, 20, locator) || Little(locator.data(), 4) != kZip64LocatorSignature) {
            return false;
        }
        std::vector<unsigned char> zip64;
        // The locator's 8-byte field at 8 is the ZIP64 end record's absolute offset; 56 bytes
        // reach through that record's directory-offset field.
        if (!file.Read(Little(locator.data() + 8, 8), 56, zip64) || Little(zip64.data(), 4) != kZip64EndSignature) return false;
        directory.entries = Little(zip64.data() + 32, 8);
        directory.size = Little(zip64.data() + 40, 8);
        directory.offset = Little(zip64.data() + 48, 8);
        return true;
    }
    return false;
}

// The local header offset from a ZIP64 extra field, when the directory's own field is full.
std::uint64_t Zip64Offset(const unsigned char* extra, std::size_t size, bool sizeFull, bool compressedFull, std::uint64_t offset)
{
    // Walks the extra field's id-and-length blocks. In the ZIP64 block (id 1), the 8-byte offset
    // follows one 8-byte value for each size field that is full in the directory, so it sits after
    // 0, 8 or 16 bytes. A truncated block, or no ZIP64 block, leaves the directory's own value.
    for (std::size_t at = 0; at + 4 <= size;) {
        const std::uint64_t id = Little(extra + at, 2);
        const std::size_t length = static_cast<std::size_t>(Little(extra + at + 2, 2));
        if (at + 4 + length > size) break;
        if (id == 0x0001) {
            std::size_t field = at + 4 + (sizeFull ? 8 : 0) + (compressedFull ? 8 : 0);
            if (field + 8 <= at + 4 + length) return Little(extra + field, 8);
            break;
        }
        at += 4 + length;
    }
    return offset;
}

// Every structural failure of the archive shares one code and one message prefix.
HRESULT Damaged(PackageError& error, const std::string& what)
{
    return Fail(error, kBadPackage, "damaged ZIP archive: " + what);
}

}  // namespace

HRESULT CheckLocalHeaders(const std::string& path, PackageError& error)
{
    ArchiveFile file(path);
    // Any failure to open, a missing file included, is reported as access denied.
    if (!file.IsOpen()) return Fail(error, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), "cannot open " + path);
    CentralDirectory directory;
    // The directory must lie wholly inside the file; the second test subtracts rather than adds,
    // so 64-bit ZIP64 values cannot overflow it.
    if (!FindCentralDirectory(file, directory) || directory.size > file.Size() || directory.offset > file.Size() - directory.size) {
        return Damaged(error, "its directory cannot be read");
    }
    // The directory is read a block at a time, so that a large one costs no memory.
    constexpr std::size_t kBlock = 64 * 1024;
    std::vector<unsigned char> central;
    std::size_t at = 0;               // the record's place in `central`
    std::uint64_t centralRead = 0;    // directory bytes read into `central`
    // Makes `count` bytes from `at` available. It drops the records already consumed from the
    // front, then reads at least the shortfall, usually 64 KiB, and never past the directory's
    // stated size. For example, with 10 bytes left over and a 46-byte request, 36 bytes are wanted
    // and min(left, 65536) are appended.
    auto have = [&](std::size_t count) {
        if (central.size() - at >= count) return true;
        central.erase(central.begin(), central.begin() + static_cast<std::ptrdiff_t>(at));
        at = 0;
        const std::uint64_t left = directory.size - centralRead;
        const std::size_t wanted = count - central.size();
        if (wanted > left) return false;
        const std::size_t block = static_cast<std::size_t>(std::min<std::uint64_t>(left, std::max(wanted, kBlock)));
        std::vector<unsigned char> more;
        if (!file.Read(directory.offset + centralRead, block, more)) return false;
        central.insert(central.end(), more.begin(), more.end());
        centralRead += block;
        return true;
    };
    std::vector<unsigned char> local;
    for (std::uint64_t entry = 0; entry < directory.entries; ++entry) {
        // Each central record has a fixed 46-byte part, and the name, extra and comment lengths in
        // it decide how much more must be buffered before the record is read.
        if (!have(46) || Little(central.data() + at, 4) != kCentralHeaderSignature) return Damaged(error, "its directory ends early");
        const std::size_t nameLength = static_cast<std::size_t>(Little(central.data() + at + 28, 2));
        const std::size_t extraLength = static_cast<std::size_t>(Little(central.data() + at + 30, 2));
        const std::size_t commentLength = static_cast<std::size_t>(Little(central.data() + at + 32, 2));
        if (!have(46 + nameLength + extraLength + commentLength)) return Damaged(error, "its directory ends early");
        // Taken only after the second `have`, because a refill moves the buffer and any earlier
        // pointer would dangle.
        const unsigned char* header = central.data() + at;
        const std::string name(reinterpret_cast<const char*>(header + 46), nameLength);
        const std::uint64_t method = Little(header + 10, 2);
        std::uint64_t offset = Little(header + 42, 4);
        // All-ones marks an offset too large for the field, so the real one is sought in the ZIP64
        // extra field.
        if (offset == 0xFFFFFFFF) {
            offset = Zip64Offset(header + 46 + nameLength, extraLength, Little(header + 24, 4) == 0xFFFFFFFF,
                                 Little(header + 20, 4) == 0xFFFFFFFF, offset);
        }
        // Only the fixed 30 bytes and the name are read; the local extra field may differ from the
        // directory's and is not compared.
        if (!file.ReadNear(offset, 30 + nameLength, local) || Little(local.data(), 4) != kLocalHeaderSignature) {
            return Damaged(error, "the local header of " + name + " is missing");
        }
        if (Little(local.data() + 8, 2) != method || Little(local.data() + 26, 2) != nameLength ||
            std::string(reinterpret_cast<const char*>(local.data() + 30), nameLength) != name) {
            return Damaged(error, "the local header of " + name + " does not match the directory");
        }
        // Moves to the next record; the loop runs for the end record's entry count, so bytes after
        // the last entry are never examined.
        at += 46 + nameLength + extraLength + commentLength;
    }
    return S_OK;
}

}  // namespace host::package::reading
