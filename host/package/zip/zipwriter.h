// A ZIP archive written from front to back as its entries come: each entry's local header, its
// data deflated (raw deflate) or stored as it is given, then the header's CRC and sizes filled in;
// the central directory and the end records once every entry is in. The directory's records wait
// in a spool file meanwhile, so memory grows neither with the entries' data nor with their number.
// ZIP64 fields are written where an entry, an offset or the number of entries needs them.
//
// Entries of a known size up to kPooledEntryLimit are deflated on worker threads (DeflatePool)
// while the next ones come: each waits, whole, until its turn, and is then written by the thread
// that calls the writer, in the order the entries came, so the archive is byte for byte the one
// written without workers. At most kPendingEntriesPerWorker entries a worker and kPendingBytes of
// their data wait at once; past that, a call waits for the oldest. Larger entries and entries of
// unknown size are deflated as they come, after every entry before them is written. A failure on a
// worker is reported by the next call. The workers start only once the entries given so far hold
// kBytesBeforeWorkers: a small package is written sooner without starting threads at all.
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pipeline/temporaryfile.h"

namespace host::package {

class StagedFile;
class Deflater;
class DeflatePool;
struct DeflateJob;

inline constexpr std::size_t kPooledEntryLimit = 1024 * 1024;
inline constexpr std::size_t kPendingEntriesPerWorker = 16;
inline constexpr std::size_t kPendingBytes = 4 * 1024 * 1024;
// About a millisecond of deflating: less than starting the workers costs.
inline constexpr std::uint64_t kBytesBeforeWorkers = 256 * 1024;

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
    // Threads that deflate entries; none: every entry is deflated by the caller. By default one
    // fewer than the processors, at most kMaxDeflateWorkers.
    std::optional<unsigned> workers;
    // The bytes of the entries that the caller deflates before the workers start.
    std::uint64_t bytesBeforeWorkers = kBytesBeforeWorkers;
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

    // Entries ended so far, whether written or waiting to be.
    std::size_t EntryCount() const { return _directoryOffsets.size() + _pending.size(); }
    // The name of the `index`th entry written, read back from the directory.
    HRESULT EntryName(std::size_t index, std::string& name) const;
    // Every finished entry's name in the order written, read back from the directory in one pass
    // (also while an entry is being written: the entry is not among them).
    HRESULT ForEachEntryName(const std::function<HRESULT(std::size_t index, std::string_view name)>& visit);

private:
    ZipWriter(StagedFile& file, std::unique_ptr<platform::pipeline::TemporaryFile> spool, ZipWriterOptions options);
    struct Entry;
    struct Pending;

    HRESULT Failed(HRESULT hr);
    // A failure on a worker, once there is one.
    HRESULT WorkerFailure();
    bool Pooled(std::optional<std::uint64_t> size) const;
    HRESULT StartPool();
    // Writes `entry`'s local header at the end of the file, with its CRC and sizes as they are.
    HRESULT WriteLocalHeader(Entry& entry);
    // Starts writing the current entry's data as it comes.
    HRESULT StartStreaming();
    // The writer's deflate stream, made at first need: for the entries it streams, and for the
    // workers' jobs that it runs while it waits for one.
    HRESULT MakeDeflater();
    // Sends the collected bytes of the current entry through the streaming path instead.
    HRESULT StreamCollected();
    HRESULT WriteStreamed(const unsigned char* bytes, std::size_t size);
    HRESULT Deflate(int flush);
    HRESULT EndStreamedEntry();
    HRESULT SubmitCollected();
    // Writes the oldest waiting entry, waiting for it when `wait`; S_FALSE when it was not done.
    HRESULT WriteOldestPending(bool wait);
    // Writes every waiting entry that is done, up to the first that is not.
    HRESULT WriteFinishedPending();
    // Writes every waiting entry.
    HRESULT WriteAllPending();
    HRESULT AddToDirectory(const Entry& entry);
    HRESULT SpoolRecord(const std::string& record);
    HRESULT FlushSpool();

    StagedFile& _file;
    const std::unique_ptr<platform::pipeline::TemporaryFile> _spool;
    const ZipWriterOptions _options;
    std::uint16_t _dosTime = 0;
    std::uint16_t _dosDate = 0;
    bool _failed = false;
    bool _finished = false;

    // An entry: the one being written, or one waiting for its data.
    struct Entry {
        std::string name;
        std::uint64_t headerOffset = 0;
        std::uint16_t method = 0;
        std::uint16_t flags = 0;
        int level = 0;
        bool zip64Header = false;
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
        std::uint64_t compressedSize = 0;
    };
    std::optional<Entry> _current;
    // The current entry's bytes, collected for a worker; none while it is streamed.
    std::unique_ptr<DeflateJob> _collecting;

    std::unique_ptr<Deflater> _deflater;
    std::vector<unsigned char> _deflated;

    std::vector<std::uint64_t> _directoryOffsets;  // each written entry's record in the spool
    std::string _spoolPending;                     // records not yet in the spool file

    // Entries ended and not yet written, oldest first, and the bytes they hold.
    std::deque<std::unique_ptr<Pending>> _pending;
    std::size_t _pendingBytes = 0;
    unsigned _workers = 0;
    std::uint64_t _bytesGiven = 0;  // by the caller, in every entry so far
    // After _pending: its threads end before the jobs they may be running go.
    std::unique_ptr<DeflatePool> _pool;
};

}  // namespace host::package
