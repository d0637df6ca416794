// A ZIP archive written from front to back as its entries come: each entry's local header, its
// data deflated (raw deflate) or stored as it is given, then the header's CRC and sizes filled in;
// the central directory and the end records once every entry is in. The directory's records wait
// in a spool file meanwhile, so memory grows neither with the entries' data nor with their number.
// ZIP64 fields are written where an entry, an offset or the number of entries needs them.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pipeline/temporaryfile.h"

struct z_stream_s;

namespace host::package {

class StagedFile;

enum class ZipCompression {
    Store,   // no compression
    Fast,    // deflate, fastest
    Normal,  // deflate, zlib's default level
    Best,    // deflate, smallest
};

struct ZipWriterOptions {
    std::time_t modified = 0;  // the time of every entry
    // ZIP64 fields in every entry and at the end, needed or not: for trying readers on them.
    bool alwaysZip64 = false;
};

class ZipWriter {
public:
    // Writes into `file` (empty), which must outlive the writer; the directory spool goes into
    // `spoolFolder`.
    static HRESULT Create(StagedFile& file, const std::string& spoolFolder, ZipWriterOptions options,
                          std::unique_ptr<ZipWriter>& writer);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Starts the entry `name` (UTF-8, as it is to be stored); `size` is what it will hold, when
    // known. An entry of unknown size, or of 4 GiB or more, gets room for ZIP64 sizes in its local
    // header; one that turns out larger than it said it would be fails. After any failure the
    // archive is given up: every later call fails.
    HRESULT BeginEntry(std::string_view name, ZipCompression compression, std::optional<std::uint64_t> size);
    HRESULT Write(const void* data, std::size_t size);
    HRESULT EndEntry();
    // A whole entry from bytes at hand.
    HRESULT AddEntry(std::string_view name, ZipCompression compression, std::string_view bytes);

    // Writes the central directory and the end records; nothing can be added afterwards.
    HRESULT Finish();

    std::size_t EntryCount() const { return _directoryOffsets.size(); }
    // The name of the `index`th entry written, read back from the directory.
    HRESULT EntryName(std::size_t index, std::string& name) const;
    // Every finished entry's name in the order written, read back from the directory in one pass
    // (also while an entry is being written: the entry is not among them).
    HRESULT ForEachEntryName(const std::function<HRESULT(std::size_t index, std::string_view name)>& visit);

private:
    ZipWriter(StagedFile& file, std::unique_ptr<platform::pipeline::TemporaryFile> spool, ZipWriterOptions options);
    HRESULT Failed(HRESULT hr);
    HRESULT Deflate(int flush);
    HRESULT SpoolRecord(const std::string& record);
    HRESULT FlushSpool();

    StagedFile& _file;
    const std::unique_ptr<platform::pipeline::TemporaryFile> _spool;
    const ZipWriterOptions _options;
    std::uint16_t _dosTime = 0;
    std::uint16_t _dosDate = 0;
    bool _failed = false;
    bool _finished = false;

    // The entry being written.
    struct Current {
        std::string name;
        std::uint64_t headerOffset = 0;
        std::uint16_t method = 0;
        std::uint16_t flags = 0;
        bool zip64Header = false;
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
        std::uint64_t compressedSize = 0;
    };
    std::optional<Current> _current;

    std::unique_ptr<z_stream_s> _deflater;
    int _deflaterLevel = 0;
    std::vector<unsigned char> _deflated;

    std::vector<std::uint64_t> _directoryOffsets;  // each entry's record in the spool
    std::string _spoolPending;                     // records not yet in the spool file
};

}  // namespace host::package
