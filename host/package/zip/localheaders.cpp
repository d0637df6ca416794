/*
 * Checks each ZIP entry's local header against its central directory record, using positioned
 * reads only. FindCentralDirectory locates the directory from the end record, through the ZIP64
 * records when a field is full. CheckLocalHeaders then walks the directory a block at a time and
 * rejects names with NUL bytes, control characters or invalid UTF-8. It resolves full offsets
 * through Zip64Values and reads each local header through ArchiveFile::ReadNear's window. The
 * first problem found ends the check with a kBadPackage error naming it.
 */
#include "host/package/zip/localheaders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "host/package/packageerror.h"
#include "host/package/systemerrortext.h"
#include "platform/text/wide.h"

namespace host::package::reading {

namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::size_t kEndSize = 22;
// Bit 11 of the general purpose flags: the name is UTF-8.
constexpr std::uint64_t kUtf8Flag = 1u << 11;
// The end record's comment length is a 16-bit field, so the record lies within the last 22 + 65535
// bytes.
constexpr std::size_t kMaxCommentSize = 0xFFFF;

// Reads `count` bytes as a little-endian value, starting from the last; e.g. bytes 0x34 0x12 with
// count 2 give 0x1234. A count above 8 would shift bytes out.
std::uint64_t Little(const unsigned char* bytes, std::size_t count)
{
    std::uint64_t value = 0;
    for (std::size_t i = count; i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

// Positioned reads of the archive: one call for each header, nothing read ahead.
class ArchiveFile {
public:
    // A failed open keeps errno for the message; a failed fstat leaves Size() at 0, so every later
    // read of one byte or more fails.
    explicit ArchiveFile(const std::string& path) : _descriptor(open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        if (_descriptor < 0) _openError = errno;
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
    int OpenError() const { return _openError; }
    std::uint64_t Size() const { return _size; }

    bool Read(std::uint64_t offset, std::size_t count, std::vector<unsigned char>& bytes)
    {
        bytes.resize(count);
        // Written as count > _size - offset so that offset + count cannot overflow.
        if (offset > _size || count > _size - offset) return false;
        std::size_t done = 0;
        while (done < count) {
            ssize_t got = pread(_descriptor, bytes.data() + done, count - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            // A return of 0, end of file before `count` bytes, fails the read instead of looping.
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

    // The same for the small headers spread over the archive: a block is read at a time, so that
    // the headers of small entries, which lie close together, take one read between them.
    bool ReadNear(std::uint64_t offset, std::size_t count, std::vector<unsigned char>& bytes)
    {
        // The window is reused when [offset, offset + count) lies wholly inside it; otherwise a
        // new window starts at offset.
        if (offset < _windowOffset || offset - _windowOffset + count > _window.size()) {
            if (offset > _size || count > _size - offset) return false;
            _windowOffset = offset;
            // Reads kWindow bytes, or count if that is larger, but never past the end; e.g. a
            // 30-byte header at 100 in a 1000-byte file loads bytes 100 to 999.
            if (!Read(offset, static_cast<std::size_t>(std::min<std::uint64_t>(_size - offset, std::max<std::size_t>(count, kWindow))), _window)) {
                // An emptied window fails the reuse test, so the next call reads again.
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
    int _openError = 0;
    std::uint64_t _size = 0;
    std::vector<unsigned char> _window;
    std::uint64_t _windowOffset = 0;
};

struct CentralDirectory {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t entries = 0;
};

// Finds the directory from the end records; false with what is wrong.
bool FindCentralDirectory(ArchiveFile& file, CentralDirectory& directory, std::string& problem)
{
    // Set first, so each plain false below carries this text.
    problem = "its directory cannot be read";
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
        // A field at its all-ones maximum means the real value is in the ZIP64 end record.
        if (directory.entries != 0xFFFF && directory.size != 0xFFFFFFFF && directory.offset != 0xFFFFFFFF) return true;
        std::vector<unsigned char> locator;
        std::vector<unsigned char> zip64;
        // The ZIP64 locator is the 20 bytes just before the end record; its bytes 8 to 15 give the
        // offset of the 56-byte ZIP64 end record, which holds count, size and offset at 32, 40 and
        // 48.
        if (endOffset < 20 || !file.Read(endOffset - 20, 20, locator) || Little(locator.data(), 4) != kZip64LocatorSignature ||
            !file.Read(Little(locator.data() + 8, 8), 56, zip64) || Little(zip64.data(), 4) != kZip64EndSignature) {
            problem = "the end of its directory gives a size, offset or count of 0xFFFF... without its ZIP64 record";
            return false;
        }
        directory.entries = Little(zip64.data() + 32, 8);
        directory.size = Little(zip64.data() + 40, 8);
        directory.offset = Little(zip64.data() + 48, 8);
        return true;
    }
    return false;
}

// The values of a directory record's fields that are full (0xFFFFFFFF), from its ZIP64 extra
// field, in their order there: uncompressed size, compressed size, local header offset. False when
// the record has no ZIP64 field, or one too short for them.
bool Zip64Values(const unsigned char* extra, std::size_t size, bool sizeFull, bool compressedFull, bool offsetFull, std::uint64_t& offset)
{
    // e.g. with only the offset full, needed is 8 and the offset is the field's first value; with
    // all three full, needed is 24 and it is at 16.
    const std::size_t needed = 8 * ((sizeFull ? 1 : 0) + (compressedFull ? 1 : 0) + (offsetFull ? 1 : 0));
    for (std::size_t at = 0; at + 4 <= size;) {
        const std::uint64_t id = Little(extra + at, 2);
        const std::size_t length = static_cast<std::size_t>(Little(extra + at + 2, 2));
        // A field that runs past the extra data fails the whole record.
        if (at + 4 + length > size) return false;
        if (id == 0x0001) {
            if (length < needed) return false;
            if (offsetFull) offset = Little(extra + at + 4 + needed - 8, 8);
            return true;
        }
        at += 4 + length;
    }
    // Without a ZIP64 field, the record passes only when none of its fields is full.
    return needed == 0;
}

HRESULT Damaged(PackageError& error, const std::string& what)
{
    return Fail(error, kBadPackage, "damaged ZIP archive: " + what);
}

}  // namespace

HRESULT CheckLocalHeaders(const std::string& path, PackageError& error)
{
    ArchiveFile file(path);
    // Any open failure is reported as access denied, with the system's words for errno in the
    // message.
    if (!file.IsOpen()) return Fail(error, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), "cannot be opened: " + SystemErrorWords(file.OpenError()));
    CentralDirectory directory;
    std::string problem;
    if (!FindCentralDirectory(file, directory, problem)) return Damaged(error, problem);
    // Checked this way so that no directory read starts or ends beyond the file, without overflow.
    if (directory.size > file.Size() || directory.offset > file.Size() - directory.size) {
        return Damaged(error, "its directory cannot be read");
    }
    // The directory is read a block at a time, so that a large one costs no memory.
    constexpr std::size_t kBlock = 64 * 1024;
    std::vector<unsigned char> central;
    std::size_t at = 0;               // the record's place in `central`
    std::uint64_t centralRead = 0;    // directory bytes read into `central`
    // Makes `count` bytes available from `at`. Bytes already walked are dropped first, then at
    // least a block, or what is missing, is read from where the last read stopped. e.g. 10 bytes
    // on hand of 46 needed read max(36, 64K), capped at what is left of the directory.
    auto have = [&](std::size_t count) {
        if (central.size() - at >= count) return true;
        central.erase(central.begin(), central.begin() + static_cast<std::ptrdiff_t>(at));
        at = 0;
        const std::uint64_t left = directory.size - centralRead;
        const std::size_t wanted = count - central.size();
        // A record that would run past the directory's stated size fails here, instead of reading
        // other bytes of the file.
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
        // 46 bytes is the fixed part of a central record; name, extra field and comment follow it.
        if (!have(46) || Little(central.data() + at, 4) != kCentralHeaderSignature) return Damaged(error, "its directory ends early");
        const std::size_t nameLength = static_cast<std::size_t>(Little(central.data() + at + 28, 2));
        const std::size_t extraLength = static_cast<std::size_t>(Little(central.data() + at + 30, 2));
        const std::size_t commentLength = static_cast<std::size_t>(Little(central.data() + at + 32, 2));
        // The whole record is made available before `header` points into it; the next have() can
        // move `central`'s storage.
        if (!have(46 + nameLength + extraLength + commentLength)) return Damaged(error, "its directory ends early");
        const unsigned char* header = central.data() + at;
        const std::string name(reinterpret_cast<const char*>(header + 46), nameLength);
        const std::uint64_t method = Little(header + 10, 2);
        // A name is stored as it is meant: no NUL cuts it short, no control character (which no
        // part name has) is taken for another code page's character, and the UTF-8 flag holds.
        if (name.find('\0') != std::string::npos) return Damaged(error, "ZIP entry name " + name + " holds a NUL byte");
        if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
            return Damaged(error, "ZIP entry name " + name + " holds a control character");
        }
        if ((Little(header + 8, 2) & kUtf8Flag) != 0 && !platform::text::IsValidUtf8(name)) {
            return Damaged(error, "ZIP entry name " + name + " is marked as UTF-8 but is not");
        }
        std::uint64_t offset = Little(header + 42, 4);
        // The two sizes matter only for how many ZIP64 values come before the offset.
        const bool sizeFull = Little(header + 24, 4) == 0xFFFFFFFF;
        const bool compressedFull = Little(header + 20, 4) == 0xFFFFFFFF;
        if (!Zip64Values(header + 46 + nameLength, extraLength, sizeFull, compressedFull, offset == 0xFFFFFFFF, offset)) {
            return Damaged(error, "the directory gives a size or offset of " + name + " as 0xFFFFFFFF without its ZIP64 record");
        }
        // A local header is 30 fixed bytes followed by the name, so both are read together; method
        // is at 8 and name length at 26.
        if (!file.ReadNear(offset, 30 + nameLength, local) || Little(local.data(), 4) != kLocalHeaderSignature) {
            return Damaged(error, "the local header of " + name + " is missing");
        }
        if (Little(local.data() + 8, 2) != method || Little(local.data() + 26, 2) != nameLength ||
            std::string(reinterpret_cast<const char*>(local.data() + 30), nameLength) != name) {
            return Damaged(error, "the local header of " + name + " does not match the directory");
        }
        // Steps past the variable parts to the next record, which have() brings in if needed.
        at += 46 + nameLength + extraLength + commentLength;
    }
    return S_OK;
}

}  // namespace host::package::reading
