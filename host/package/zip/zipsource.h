// The ZIP archive under a package, shared by everything that reads from it: the directory, read
// once when the archive is opened, and readers over single entries. libzip's archive object is
// not safe to use from several threads, so every call into it is made under one lock; entries
// are read by the stages' threads while any part of the package is held, and the archive stays
// open until the last reader and the last content that can open one are gone.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/package/packageerror.h"

struct zip;
struct zip_file;

namespace host::package::reading {

// An entry of the directory as the package's parts are assembled from it.
struct ZipEntry {
    std::uint32_t index = 0;   // libzip's index
    std::uint64_t size = 0;    // uncompressed bytes
    std::string_view name;     // as stored (UTF-8); libzip's, valid while the source is open
};

class ZipSource;
using ZipSourcePtr = std::shared_ptr<ZipSource>;

// Reads one entry from start to end; the entry's CRC is checked when its end is reached.
class ZipEntryReader {
public:
    ~ZipEntryReader();
    ZipEntryReader(const ZipEntryReader&) = delete;
    ZipEntryReader& operator=(const ZipEntryReader&) = delete;

    // Up to `size` bytes; 0 at the end. A failure (damaged data, CRC mismatch) sets `message`.
    HRESULT Read(void* buffer, std::uint64_t size, std::uint64_t& read, std::string& message);

private:
    friend class ZipSource;
    ZipEntryReader(ZipSourcePtr source, zip_file* file) : _source(std::move(source)), _file(file) {}

    ZipSourcePtr _source;
    zip_file* _file;
};

class ZipSource : public std::enable_shared_from_this<ZipSource> {
public:
    // Every entry takes at least its local header (30 bytes) and its directory record (46 bytes)
    // in the archive, besides its name and data. A directory that counts more entries than the
    // archive has room for shares headers between entries, which no writer does: it is taken for a
    // hostile directory. So what the host keeps for each entry stays in proportion to the size of
    // the file it was given, and no real job is refused for the number of its parts.
    static constexpr std::uint64_t kLeastEntryBytes = 30 + 46;
    static std::uint64_t MaxEntries(std::uint64_t archiveBytes) { return archiveBytes / kLeastEntryBytes; }

    // Opens `path` read-only and reads its directory, checked against the entries' local headers,
    // into `entries`. An entry that is encrypted or compressed by a method libzip cannot undo fails
    // the package. Directory entries (names ending in "/") carry no part and are left out.
    static HRESULT Open(const std::string& path, ZipSourcePtr& source, std::vector<ZipEntry>& entries, PackageError& error);
    ~ZipSource();
    ZipSource(const ZipSource&) = delete;
    ZipSource& operator=(const ZipSource&) = delete;

    // The name of the entry with libzip's `index` (UTF-8), as libzip keeps it; safe from any thread.
    std::string_view EntryName(std::uint32_t index) const
    {
        return index < _names.size() ? std::string_view(_names[index]) : std::string_view();
    }
    // Entries of the directory that are folders, not parts.
    std::size_t FolderEntryCount() const { return _folderEntries; }

    // A reader at the start of the entry with libzip's `index`.
    HRESULT OpenEntry(std::uint64_t index, std::unique_ptr<ZipEntryReader>& reader, std::string& message);

private:
    friend class ZipEntryReader;
    explicit ZipSource(zip* archive) : _archive(archive) {}
    HRESULT ReadDirectory(std::uint64_t archiveBytes, std::vector<ZipEntry>& entries, PackageError& error);

    std::mutex _lock;  // every call into libzip
    zip* _archive;
    // Every entry's name by libzip's index; libzip keeps them until the archive is closed, and
    // they do not change while it is only read.
    std::vector<const char*> _names;
    std::size_t _folderEntries = 0;
};

}  // namespace host::package::reading
