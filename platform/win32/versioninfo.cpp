/*
 * Reads a Portable Executable's version resource and answers the version-query calls from it.
 * ReadVersionResource walks the headers, section table and resource directory through FileReader
 * and copies out the resource's raw bytes. GetFileVersionInfoA lays these into the caller's block
 * behind an 8-byte header, followed by a mirror of the same size where MirrorTexts writes each
 * UTF-16 text value in ANSI at that value's own offset. VerQueryValueA follows a backslash path
 * through the copied nodes and answers text values from the mirror, all others from the copy.
 */
#include "platform/win32/versioninfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/text/ansi.h"
#include "platform/text/dbcs.h"
#include "platform/win32/drivetable.h"
#include "platform/win32/kernel.h"
#include "platform/win32/regularfile.h"
#include "platform/win32/win32errors.h"

namespace {

constexpr DWORD kBlockMagic = 0x52455651;  // "QVER"
// Magic, then resource size, 4 bytes each, ahead of the copy and its mirror.
constexpr std::size_t kBlockHeader = 8;
// Caps both the resource directory read and the version data at 1 MiB.
constexpr DWORD kMaxResource = 1 << 20;
constexpr WORD kMaxSections = 96;
constexpr DWORD kResourceTypeVersion = 16;
// Nodes more than 8 levels below the root are not mirrored, so their text values read as empty.
constexpr int kMaxVersionDepth = 8;

// Reads at an offset, all or nothing.
class FileReader {
public:
    explicit FileReader(const std::string& path)
    {
        struct stat info {};
        // The careful open refuses a folder, FIFO, device or socket, and the size comes from the
        // file as opened, which bounds every later Read.
        fd_ = platform::win32::OpenRegularFile(path, O_RDONLY, 0, &info);
        if (fd_ >= 0) size_ = static_cast<std::uint64_t>(info.st_size);
    }
    ~FileReader()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    bool ok() const { return fd_ >= 0; }
    bool Read(std::uint64_t offset, void* out, std::size_t length) const
    {
        // Checked without overflow: with size 100, offset 96 and length 8, 8 > 100 - 96 fails.
        if (offset > size_ || length > size_ - offset) return false;
        auto* bytes = static_cast<char*>(out);
        while (length > 0) {
            ssize_t got = pread(fd_, bytes, length, static_cast<off_t>(offset));
            // Short reads loop on; 0, where the file shrank since the open, or an error fails the
            // whole read.
            if (got <= 0) return false;
            bytes += got;
            offset += static_cast<std::uint64_t>(got);
            length -= static_cast<std::size_t>(got);
        }
        return true;
    }
    template <typename T>
    bool Get(std::uint64_t offset, T& value) const
    {
        return Read(offset, &value, sizeof value);
    }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

struct Section {
    DWORD virtualAddress;
    DWORD virtualSize;
    DWORD rawSize;
    DWORD rawOffset;
};

// The file offset of an RVA that lies in a section's raw data, with the bytes left there.
bool FileOffset(const std::vector<Section>& sections, DWORD rva, DWORD length, std::uint64_t& offset)
{
    for (const Section& s : sections) {
        if (rva < s.virtualAddress) continue;
        DWORD into = rva - s.virtualAddress;
        // Mapped by raw size only: a section at RVA 0x1000 with 0x400 raw bytes at offset 0x600
        // maps RVA 0x1100 for 0x100 bytes to 0x700, but for 0x400 bytes the next section is tried.
        if (into >= s.rawSize || length > s.rawSize - into) continue;
        offset = static_cast<std::uint64_t>(s.rawOffset) + into;
        return true;
    }
    return false;
}

template <typename T>
bool At(const std::vector<BYTE>& bytes, std::size_t offset, T& value)
{
    if (offset > bytes.size() || sizeof(T) > bytes.size() - offset) return false;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return true;
}

// One resource directory level: the entry with the given id (or the first id entry when id is
// 0), answering its offset field.
bool FindEntry(const std::vector<BYTE>& resources, DWORD directory, DWORD id, DWORD& offsetField)
{
    WORD named = 0, ids = 0;
    // Directory header: named count at +12, id count at +14; the 8-byte entries from +16 hold the
    // name or id, then the offset field, named entries first.
    if (!At(resources, directory + 12, named) || !At(resources, directory + 14, ids)) return false;
    for (DWORD i = 0; i < static_cast<DWORD>(named) + ids; ++i) {
        DWORD name = 0, field = 0;
        std::size_t entry = directory + 16 + static_cast<std::size_t>(i) * 8;
        if (!At(resources, entry, name) || !At(resources, entry + 4, field)) return false;
        if (name & 0x80000000u) continue;  // a named entry
        if (id == 0 || name == id) {
            offsetField = field;
            return true;
        }
    }
    return false;
}

// Reads a version block: header, UTF-16 key, value, children (all bounded by the block).
struct Node {
    std::size_t start = 0, end = 0;
    std::u16string key;
    std::size_t valueStart = 0, valueBytes = 0;
    bool text = false;
    std::size_t childrenStart = 0;
};

std::size_t Align4(std::size_t value) { return (value + 3) & ~static_cast<std::size_t>(3); }

bool ReadNode(const BYTE* data, std::size_t start, std::size_t limit, Node& node)
{
    // Header of three WORDs: total length, value length and type; the length must cover the header
    // and stay within limit.
    if (start + 6 > limit) return false;
    WORD length = 0, valueLength = 0, type = 0;
    std::memcpy(&length, data + start, 2);
    std::memcpy(&valueLength, data + start + 2, 2);
    std::memcpy(&type, data + start + 4, 2);
    if (length < 6 || length > limit - start) return false;
    node.start = start;
    node.end = start + length;
    node.key.clear();
    std::size_t at = start + 6;
    for (;; at += 2) {
        // The UTF-16 key must end with its zero inside the node.
        if (at + 2 > node.end) return false;
        char16_t unit = static_cast<char16_t>(data[at] | (data[at + 1] << 8));
        if (unit == 0) break;
        node.key.push_back(unit);
    }
    node.text = type == 1;
    node.valueStart = Align4(at + 2);
    // Type 1 is text, whose value length counts UTF-16 units; other values count bytes.
    node.valueBytes = node.text ? static_cast<std::size_t>(valueLength) * 2 : valueLength;
    if (node.valueStart > node.end) node.valueStart = node.end;
    // Clamped to the node: a text value length of 10 (20 bytes) with only 12 bytes left becomes
    // 12.
    if (node.valueBytes > node.end - node.valueStart) node.valueBytes = node.end - node.valueStart;
    // Children start on the next 4-byte boundary after the value.
    node.childrenStart = Align4(node.valueStart + node.valueBytes);
    return true;
}

bool EqualNoCase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters only; other characters must match exactly.
        char16_t x = a[i] >= u'A' && a[i] <= u'Z' ? static_cast<char16_t>(a[i] + 32) : a[i];
        char16_t y = b[i] >= u'A' && b[i] <= u'Z' ? static_cast<char16_t>(b[i] + 32) : b[i];
        if (x != y) return false;
    }
    return true;
}

// Writes the ANSI form of every text value into the mirror, at the value's own offset.
void MirrorTexts(const BYTE* blob, std::size_t size, BYTE* mirror, std::size_t start, std::size_t limit, int depth)
{
    Node node;
    if (depth > kMaxVersionDepth || !ReadNode(blob, start, limit, node)) return;
    // At least one UTF-16 unit is needed to hold a value and its mirror's terminator.
    if (node.text && node.valueBytes >= 2) {
        std::u16string units;
        for (std::size_t i = 0; i + 1 < node.valueBytes; i += 2) {
            char16_t unit = static_cast<char16_t>(blob[node.valueStart + i] | (blob[node.valueStart + i + 1] << 8));
            if (unit == 0) break;
            units.push_back(unit);
        }
        std::string ansi = platform::text::Utf16ToAnsi(units);
        std::size_t room = node.valueBytes - 1;
        // Leaves a byte for the terminator inside the value's own span: a 4-unit value of 8 bytes
        // takes at most 7 ANSI bytes, so no text spills into the next node's mirror bytes.
        std::size_t count = std::min(ansi.size(), room);
        std::memcpy(mirror + node.valueStart, ansi.data(), count);
        mirror[node.valueStart + count] = 0;
    }
    for (std::size_t child = node.childrenStart; child + 6 <= node.end;) {
        Node next;
        if (!ReadNode(blob, child, node.end, next)) break;
        MirrorTexts(blob, size, mirror, child, node.end, depth + 1);
        child = Align4(next.end);
    }
}

}  // namespace

bool platform::win32::ReadVersionResource(const std::string& nativePath, std::vector<BYTE>& resource)
{
    FileReader file(nativePath);
    if (!file.ok()) return false;
    WORD mz = 0;
    DWORD peOffset = 0, signature = 0;
    // Needs the DOS signature at 0, the PE header offset at 0x3C, and the PE signature there.
    if (!file.Get(0, mz) || mz != 0x5A4D || !file.Get(0x3C, peOffset) || !file.Get(peOffset, signature) || signature != 0x00004550)
        return false;
    WORD sectionCount = 0, optionalSize = 0, magic = 0;
    // The COFF header follows the 4-byte signature: section count at +2, optional header size at
    // +16, and the optional header after its 20 bytes.
    std::uint64_t coff = static_cast<std::uint64_t>(peOffset) + 4;
    if (!file.Get(coff + 2, sectionCount) || !file.Get(coff + 16, optionalSize)) return false;
    std::uint64_t optional = coff + 20;
    if (sectionCount == 0 || sectionCount > kMaxSections || !file.Get(optional, magic)) return false;
    std::uint64_t directories = 0;
    DWORD directoryCount = 0;
    // The PE32 and PE32+ magics; the data directories start 96 or 112 bytes into the optional
    // header, right after the directory count.
    if (magic == 0x10B) directories = 96;
    else if (magic == 0x20B) directories = 112;
    else return false;
    // The resource table is directory 2, so three directories are needed and the optional header
    // must reach their end: for PE32, 96 + 24 = 120 bytes.
    if (optionalSize < directories + 3 * 8 || !file.Get(optional + directories - 4, directoryCount) || directoryCount < 3) return false;
    DWORD resourceRva = 0, resourceSize = 0;
    if (!file.Get(optional + directories + 2 * 8, resourceRva) || !file.Get(optional + directories + 2 * 8 + 4, resourceSize)) return false;
    if (resourceRva == 0 || resourceSize < 16) return false;

    std::vector<Section> sections(sectionCount);
    std::uint64_t table = optional + optionalSize;
    for (WORD i = 0; i < sectionCount; ++i) {
        // 40-byte section headers after the optional header: virtual size at +8, virtual address
        // at +12, raw size at +16, raw offset at +20.
        std::uint64_t header = table + static_cast<std::uint64_t>(i) * 40;
        if (!file.Get(header + 8, sections[i].virtualSize) || !file.Get(header + 12, sections[i].virtualAddress) ||
            !file.Get(header + 16, sections[i].rawSize) || !file.Get(header + 20, sections[i].rawOffset))
            return false;
    }
    // The resource directory: only what the data directory names, and what the file holds.
    DWORD wanted = std::min<DWORD>(resourceSize, kMaxResource);
    std::uint64_t resourceOffset = 0;
    // Halved until a section's raw data holds the read: a 0x3000-byte directory whose section has
    // 0x2000 bytes left past its RVA is read as 0x1800 bytes.
    DWORD available = wanted;
    while (available >= 16 && !FileOffset(sections, resourceRva, available, resourceOffset)) available /= 2;
    if (available < 16) return false;
    std::vector<BYTE> resources(available);
    if (!file.Read(resourceOffset, resources.data(), resources.size())) return false;

    DWORD field = 0;
    // Type level: the version type must lead to a subdirectory (high bit set).
    if (!FindEntry(resources, 0, kResourceTypeVersion, field) || !(field & 0x80000000u)) return false;
    // Name level: the first id entry, again a subdirectory.
    if (!FindEntry(resources, field & 0x7FFFFFFFu, 0, field) || !(field & 0x80000000u)) return false;
    // Language level: the first id entry, which must point to a data entry holding the data's RVA
    // and size.
    if (!FindEntry(resources, field & 0x7FFFFFFFu, 0, field) || (field & 0x80000000u)) return false;
    DWORD dataRva = 0, dataSize = 0;
    if (!At(resources, field, dataRva) || !At(resources, static_cast<std::size_t>(field) + 4, dataSize)) return false;
    if (dataSize < 6 || dataSize > kMaxResource) return false;
    std::uint64_t dataOffset = 0;
    // The data's RVA goes through the sections, not through the directory bytes read above.
    if (!FileOffset(sections, dataRva, dataSize, dataOffset)) return false;
    resource.resize(dataSize);
    if (!file.Read(dataOffset, resource.data(), resource.size())) return false;
    Node root;
    return ReadNode(resource.data(), 0, resource.size(), root);
}

DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle)
{
    if (lpdwHandle) *lpdwHandle = 0;
    std::string native;
    if (lptstrFilename == nullptr || !platform::win32::MapToNative(lptstrFilename, native)) return 0;
    std::vector<BYTE> resource;
    if (!platform::win32::ReadVersionResource(native, resource)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return 0;
    }
    // The block: 8 header bytes, the copy and a mirror of equal size; a 0x300-byte resource needs
    // 8 + 0x600 = 1544 bytes.
    return static_cast<DWORD>(kBlockHeader + 2 * resource.size());
}

BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData)
{
    std::string native;
    if (lptstrFilename == nullptr || lpData == nullptr || !platform::win32::MapToNative(lptstrFilename, native)) return FALSE;
    std::vector<BYTE> resource;
    if (!platform::win32::ReadVersionResource(native, resource)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    if (dwLen < kBlockHeader + 2 * resource.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* block = static_cast<BYTE*>(lpData);
    auto size = static_cast<DWORD>(resource.size());
    std::memcpy(block, &kBlockMagic, 4);
    std::memcpy(block + 4, &size, 4);
    BYTE* blob = block + kBlockHeader;
    BYTE* mirror = blob + size;
    std::memcpy(blob, resource.data(), size);
    // Zeroed so every byte outside a text value reads as zero in the mirror.
    std::memset(mirror, 0, size);
    MirrorTexts(blob, size, mirror, 0, size, 0);
    return TRUE;
}

BOOL VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen)
{
    if (pBlock == nullptr || lpSubBlock == nullptr || lplpBuffer == nullptr) return FALSE;
    const auto* block = static_cast<const BYTE*>(pBlock);
    DWORD magic = 0, size = 0;
    std::memcpy(&magic, block, 4);
    std::memcpy(&size, block + 4, 4);
    if (magic != kBlockMagic) return FALSE;
    const BYTE* blob = block + kBlockHeader;
    Node node;
    // The size comes from the block's own header, so the walk stays within the copied resource.
    if (!ReadNode(blob, 0, size, node)) return FALSE;
    std::string path(lpSubBlock);
    std::size_t start = 0;
    // Empty segments are skipped, so "\" stays at the root and answers the root's value, while
    // "\VarFileInfo\Translation" steps down twice.
    while (start < path.size()) {
        // By character: the second byte of 表 (0x95 0x5C) in code page 932 separates nothing.
        std::size_t end = platform::text::FindAnsiCharOf(path, "\\", start);
        if (end == std::string::npos) end = path.size();
        if (end > start) {
            std::u16string wanted = platform::text::AnsiToUtf16(path.substr(start, end - start));
            bool found = false;
            for (std::size_t child = node.childrenStart; child + 6 <= node.end;) {
                Node next;
                if (!ReadNode(blob, child, node.end, next)) break;
                // Keys match ASCII letters without case; the first matching child is taken.
                if (EqualNoCase(next.key, wanted)) {
                    node = next;
                    found = true;
                    break;
                }
                child = Align4(next.end);
            }
            if (!found) return FALSE;
        }
        start = end + 1;
    }
    if (node.text) {
        // A text value's ANSI form sits in the mirror at the same offset, size bytes past the
        // copy.
        const char* text = reinterpret_cast<const char*>(blob + size + node.valueStart);
        *lplpBuffer = const_cast<char*>(text);
        // The length counts the terminator: "1.0" gives 4.
        if (puLen) *puLen = node.valueBytes ? static_cast<UINT>(strnlen(text, node.valueBytes) + 1) : 0;
    } else {
        *lplpBuffer = const_cast<BYTE*>(blob + node.valueStart);
        if (puLen) *puLen = static_cast<UINT>(node.valueBytes);
    }
    // A node without a value answers FALSE, though the buffer pointer is already set.
    return node.valueBytes > 0 ? TRUE : FALSE;
}
