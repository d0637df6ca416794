/*
 * Writes a ZIP archive into a StagedFile, one entry at a time, with the central directory kept in
 * a scratch spool file until Finish appends it after the data. An entry is either streamed, with
 * its local header written first and its CRC and sizes patched in place at EndEntry, or collected
 * whole in memory and handed to a DeflatePool, then held in the `_pending` queue until its job is
 * done. Pending entries are always written oldest first, and any streamed entry waits until all of
 * them are written, so the file keeps the order in which entries were begun. The order of calls is
 * Create, then BeginEntry, Write and EndEntry (or AddEntry) for each entry, then Finish. After any
 * failure, Failed latches `_failed` and later calls return E_UNEXPECTED.
 */
#include "host/package/zip/zipwriter.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>

#include "host/package/zip/deflatepool.h"
#include "host/package/zip/deflater.h"
#include "host/package/zip/stagedfile.h"

namespace host::package {

namespace {

using platform::pipeline::TemporaryFile;

// The ZIP record signatures and the fixed lengths of the local and central headers that come
// before the name. The Put helpers write every multi-byte field low byte first.
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
// A 32-bit or 16-bit field set to all ones tells a reader that the real value is in a ZIP64 field;
// Clamp32 and Finish write these markers.
constexpr std::uint32_t kFull32 = 0xFFFFFFFF;
constexpr std::uint16_t kFull16 = 0xFFFF;
constexpr std::uint16_t kMethodStore = 0;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint16_t kFlagUtf8Name = 0x0800;
constexpr std::uint16_t kMadeBy = (3 << 8) | 45;          // Unix, format version 4.5
constexpr std::uint32_t kFileAttributes = 0100644u << 16;  // a plain file, rw-r--r--
constexpr std::size_t kDeflateBlock = 64 * 1024;
constexpr std::size_t kSpoolBlock = 64 * 1024;
// Deflate can make data a little larger than it was; an entry of this size or more might not
// fit the 32-bit fields once deflated.
constexpr std::uint64_t kZip64Threshold = 0xFF000000;

// An entry that holds more than it said it would, past what its header has room for.
constexpr HRESULT kTooLarge = E_UNEXPECTED;

// Little-endian, as every ZIP field is: 0x0800 goes out as the bytes 00 then 08.
void Put16(std::string& out, std::uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void Put32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void Put64(std::string& out, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Any value that does not fit below the marker becomes the marker itself, so that a reader looks
// for it in the ZIP64 end record: 5 GiB gives 0xFFFFFFFF, and 1000 stays 1000.
std::uint32_t Clamp32(std::uint64_t value) { return value >= kFull32 ? kFull32 : static_cast<std::uint32_t>(value); }

// Only a name with a byte of 0x80 or above gets the UTF-8 name flag; a pure-ASCII name reads the
// same either way.
bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Maps to zlib levels. Store also gets the default level, but no deflater is started for a stored
// entry, so that level goes unused.
int LevelOf(ZipCompression compression)
{
    switch (compression) {
    case ZipCompression::Fast: return 1;
    case ZipCompression::Best: return 9;
    default: return Z_DEFAULT_COMPRESSION;
    }
}

// The deflate option bits of the general purpose flags.
std::uint16_t DeflateFlags(ZipCompression compression)
{
    switch (compression) {
    case ZipCompression::Fast: return 0x0004;
    case ZipCompression::Best: return 0x0002;
    default: return 0;
    }
}

// MS-DOS date and time in local time; the format starts in 1980.
void DosDateTime(std::time_t time, std::uint16_t& dosTime, std::uint16_t& dosDate)
{
    // Only the seconds lose precision, because the format keeps them halved. 13:45:31 gives
    // (13<<11)|(45<<5)|15. A failed conversion or an earlier year falls back to the format's first
    // day. Years are capped at 127 past its start because the year field has seven bits.
    std::tm local {};
    if (localtime_r(&time, &local) == nullptr || local.tm_year < 80) {
        dosTime = 0;
        dosDate = (1 << 5) | 1;  // 1 January 1980
        return;
    }
    if (local.tm_year > 80 + 127) local.tm_year = 80 + 127;
    dosTime = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    dosDate = static_cast<std::uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

}  // namespace

// An entry whose whole input went to a worker. `bytes` is the input's reserved capacity plus the
// output buffer, and it is counted against kPendingBytes until the entry is written.
struct ZipWriter::Pending {
    Entry entry;
    DeflateJob job;
    std::size_t bytes = 0;  // held for the job
};

// The timestamp is converted once, so every header of the archive carries the same time and date.
ZipWriter::ZipWriter(StagedFile& file, std::unique_ptr<TemporaryFile> spool, ZipWriterOptions options)
    : _file(file), _spool(std::move(spool)), _options(options)
{
    DosDateTime(_options.modified, _dosTime, _dosDate);
    _workers = _options.workers.value_or(DeflateWorkersFor(AvailableProcessors()));
}

ZipWriter::~ZipWriter()
{
    // The workers stop before the jobs they may be running go.
    _pool.reset();
}

// The scratch file holds the central directory records until Finish. If it cannot be opened,
// `writer` stays empty and the failure is returned as it is.
HRESULT ZipWriter::Create(StagedFile& file, const std::string& spoolFolder, ZipWriterOptions options,
                          std::unique_ptr<ZipWriter>& writer)
{
    writer.reset();
    std::unique_ptr<TemporaryFile> spool;
    HRESULT hr = OpenScratchFile(spoolFolder, spool);
    if (FAILED(hr)) return hr;
    writer.reset(new (std::nothrow) ZipWriter(file, std::move(spool), options));
    return writer ? S_OK : E_OUTOFMEMORY;
}

// Returns `hr` unchanged so callers can write `return Failed(hr)`. From here on BeginEntry, Write,
// EndEntry, Finish and ForEachEntryName all refuse with E_UNEXPECTED.
HRESULT ZipWriter::Failed(HRESULT hr)
{
    // Entries still waiting stay until the writer goes: a worker may be deflating one.
    _failed = true;
    _current.reset();
    _collecting.reset();
    return hr;
}

HRESULT ZipWriter::WorkerFailure()
{
    // A job that failed on a worker thread fails the whole writer the next time the caller calls
    // in.
    HRESULT hr = _pool ? _pool->Failure() : S_OK;
    return FAILED(hr) ? Failed(hr) : S_OK;
}

bool ZipWriter::Pooled(std::optional<std::uint64_t> size) const
{
    // An entry goes to a worker only when its size is declared, it fits kPooledEntryLimit, and the
    // caller has already written bytesBeforeWorkers bytes in total. Small jobs therefore never
    // start threads.
    return _workers > 0 && size && *size <= kPooledEntryLimit && _bytesGiven >= _options.bytesBeforeWorkers;
}

HRESULT ZipWriter::StartPool()
{
    if (_pool) return S_OK;
    try {
        _pool = std::make_unique<DeflatePool>(_workers);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Without a thread to deflate on, the entries are deflated as they come.
    if (_pool->Workers() == 0) {
        _pool.reset();
        _workers = 0;
    }
    return S_OK;
}

HRESULT ZipWriter::BeginEntry(std::string_view name, ZipCompression compression, std::optional<std::uint64_t> size)
{
    // Only one entry may be open at a time, and none after Finish.
    if (_failed || _finished || _current) return E_UNEXPECTED;
    // The name's length must fit the 16-bit field of both headers.
    if (name.empty() || name.size() > kFull16) return E_INVALIDARG;
    HRESULT hr = WorkerFailure();
    // Jobs that are already done are written now, without waiting, so the file keeps pace with the
    // workers.
    if (SUCCEEDED(hr)) hr = WriteFinishedPending();
    if (FAILED(hr)) return hr;
    Entry entry;
    try {
        entry.name = std::string(name);
    } catch (const std::bad_alloc&) {
        return Failed(E_OUTOFMEMORY);
    }
    entry.method = compression == ZipCompression::Store ? kMethodStore : kMethodDeflate;
    entry.level = LevelOf(compression);
    entry.flags = static_cast<std::uint16_t>((IsAscii(name) ? 0 : kFlagUtf8Name) |
                                             (compression == ZipCompression::Store ? 0 : DeflateFlags(compression)));
    // The local header is written before the data and cannot grow afterwards. An unknown size, or
    // one near 4 GiB, therefore reserves the 20-byte ZIP64 extra in advance; a declared 100 bytes
    // gets plain 32-bit fields.
    entry.zip64Header = _options.alwaysZip64 || !size || *size >= kZip64Threshold;

    if (Pooled(size)) {
        hr = StartPool();
        if (FAILED(hr)) return Failed(hr);
    }
    if (Pooled(size)) {
        _collecting.reset(new (std::nothrow) DeflateJob);
        if (!_collecting) return Failed(E_OUTOFMEMORY);
        try {
            // Reserving exactly the declared size makes `input.capacity()` the figure that
            // SubmitCollected counts in `bytes`.
            _collecting->input.reserve(static_cast<std::size_t>(*size));
        } catch (const std::bad_alloc&) {
            return Failed(E_OUTOFMEMORY);
        }
        _collecting->store = entry.method == kMethodStore;
        _collecting->level = entry.level;
        _current = std::move(entry);
        return S_OK;
    }
    _current = std::move(entry);
    return StartStreaming();
}

HRESULT ZipWriter::StartStreaming()
{
    // Every entry before this one is in the file first.
    HRESULT hr = WriteAllPending();
    if (FAILED(hr)) return hr;
    Entry& entry = *_current;
    if (entry.method == kMethodDeflate) {
        hr = MakeDeflater();
        if (FAILED(hr)) return hr;
        // One output block, allocated once, is reused by every streamed entry.
        if (_deflated.empty()) {
            try {
                _deflated.resize(kDeflateBlock);
            } catch (const std::bad_alloc&) {
                return Failed(E_OUTOFMEMORY);
            }
        }
        hr = _deflater->Start(entry.level);
        if (FAILED(hr)) return Failed(hr);
    }
    // The CRC and sizes go out as they stand now and are overwritten by EndStreamedEntry. Only
    // `headerOffset`, recorded inside, must be right at this point.
    hr = WriteLocalHeader(entry);
    return FAILED(hr) ? Failed(hr) : S_OK;
}

HRESULT ZipWriter::MakeDeflater()
{
    if (!_deflater) {
        _deflater.reset(new (std::nothrow) Deflater);
        if (!_deflater) return Failed(E_OUTOFMEMORY);
    }
    return S_OK;
}

HRESULT ZipWriter::WriteLocalHeader(Entry& entry)
{
    // Layout used by EndStreamedEntry's patches: the CRC at byte 14, the compressed size at 18,
    // the size at 22, the name at 30, and with ZIP64 the two 64-bit sizes at 30 + name length + 4.
    // The version needed is 45 with ZIP64, 20 for deflate and 10 for store.
    entry.headerOffset = _file.Size();
    std::string header;
    header.reserve(kLocalHeaderSize + entry.name.size() + 20);
    Put32(header, kLocalHeaderSignature);
    Put16(header, entry.zip64Header ? 45 : entry.method == kMethodDeflate ? 20 : 10);
    Put16(header, entry.flags);
    Put16(header, entry.method);
    Put16(header, _dosTime);
    Put16(header, _dosDate);
    Put32(header, entry.crc);
    Put32(header, entry.zip64Header ? kFull32 : static_cast<std::uint32_t>(entry.compressedSize));
    Put32(header, entry.zip64Header ? kFull32 : static_cast<std::uint32_t>(entry.size));
    Put16(header, static_cast<std::uint16_t>(entry.name.size()));
    Put16(header, entry.zip64Header ? 20 : 0);
    header.append(entry.name);
    if (entry.zip64Header) {
        Put16(header, kZip64ExtraId);
        Put16(header, 16);
        Put64(header, entry.size);
        Put64(header, entry.compressedSize);
    }
    return _file.Append(header.data(), header.size());
}

HRESULT ZipWriter::Deflate(int flush)
{
    z_stream_s& stream = _deflater->Stream();
    // Each pass gives zlib a fresh output block. With Z_NO_FLUSH the loop stops once all input is
    // taken and the block was not filled, because a full block may mean zlib holds more output.
    // With Z_FINISH it runs until Z_STREAM_END.
    for (;;) {
        stream.next_out = _deflated.data();
        stream.avail_out = static_cast<uInt>(_deflated.size());
        int result = deflate(&stream, flush);
        if (result == Z_STREAM_ERROR) return E_FAIL;
        const std::size_t produced = _deflated.size() - stream.avail_out;
        if (produced > 0) {
            HRESULT hr = _file.Append(_deflated.data(), produced);
            if (FAILED(hr)) return hr;
            _current->compressedSize += produced;
        }
        if (flush == Z_FINISH) {
            if (result == Z_STREAM_END) return S_OK;
        } else if (stream.avail_in == 0 && stream.avail_out != 0) {
            return S_OK;
        }
    }
}

HRESULT ZipWriter::Write(const void* data, std::size_t size)
{
    if (_failed || !_current) return E_UNEXPECTED;
    HRESULT hr = WorkerFailure();
    if (FAILED(hr)) return hr;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Counted even when the entry is streamed, since Pooled compares this total for later entries.
    _bytesGiven += size;
    if (_collecting) {
        // Written as a subtraction so the sum cannot overflow. With L - 10 bytes collected, a
        // write of 11 bytes switches the entry to streaming.
        if (size <= kPooledEntryLimit - _collecting->input.size()) {
            try {
                _collecting->input.insert(_collecting->input.end(), bytes, bytes + size);
            } catch (const std::bad_alloc&) {
                return Failed(E_OUTOFMEMORY);
            }
            return S_OK;
        }
        // Larger than a worker takes: the entry is written as it comes from here on.
        hr = StreamCollected();
        if (FAILED(hr)) return hr;
    }
    return WriteStreamed(bytes, size);
}

HRESULT ZipWriter::StreamCollected()
{
    // The job is taken out first, so `_collecting` is empty and later writes go straight to
    // WriteStreamed. The bytes collected so far are then replayed after the local header.
    std::unique_ptr<DeflateJob> collected = std::move(_collecting);
    HRESULT hr = StartStreaming();
    if (SUCCEEDED(hr)) hr = WriteStreamed(collected->input.data(), collected->input.size());
    return hr;
}

HRESULT ZipWriter::WriteStreamed(const unsigned char* bytes, std::size_t size)
{
    while (size > 0) {
        // zlib's crc32 and `avail_in` take a uInt, so larger writes are fed in parts. The CRC and
        // `size` cover the uncompressed bytes.
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(size, UINT_MAX / 2));
        _current->crc = static_cast<std::uint32_t>(crc32(_current->crc, bytes, chunk));
        _current->size += chunk;
        if (_current->method == kMethodStore) {
            HRESULT hr = _file.Append(bytes, chunk);
            if (FAILED(hr)) return Failed(hr);
            _current->compressedSize += chunk;
        } else {
            z_stream_s& stream = _deflater->Stream();
            stream.next_in = const_cast<unsigned char*>(bytes);
            stream.avail_in = chunk;
            HRESULT hr = Deflate(Z_NO_FLUSH);
            if (FAILED(hr)) return Failed(hr);
        }
        bytes += chunk;
        size -= chunk;
    }
    return S_OK;
}

HRESULT ZipWriter::EndEntry()
{
    if (_failed || !_current) return E_UNEXPECTED;
    HRESULT hr = WorkerFailure();
    if (FAILED(hr)) return hr;
    // An entry still being collected was never streamed, so it goes to the pool; any other entry
    // has its stream finished and its header patched.
    hr = _collecting ? SubmitCollected() : EndStreamedEntry();
    if (SUCCEEDED(hr)) hr = WriteFinishedPending();
    return hr;
}

HRESULT ZipWriter::SubmitCollected()
{
    auto pending = std::unique_ptr<Pending>(new (std::nothrow) Pending);
    if (!pending) return Failed(E_OUTOFMEMORY);
    pending->entry = std::move(*_current);
    pending->job = std::move(*_collecting);
    _current.reset();
    _collecting.reset();
    DeflateJob& job = pending->job;
    // Capacity rather than size, since the reservation is what the entry actually holds in memory.
    pending->bytes = job.input.capacity();
    if (!job.store) {
        // The output buffer is sized by Deflater::WholeBound for the whole input, so it is set
        // aside before the job starts.
        const std::size_t bound = Deflater::WholeBound(job.input.size());
        job.output.reset(new (std::nothrow) unsigned char[bound]);
        if (!job.output) return Failed(E_OUTOFMEMORY);
        pending->bytes += bound;
    }
    // Room for it among the entries waiting: the oldest are written first when there is none.
    while (!_pending.empty() &&
           (_pending.size() >= kPendingEntriesPerWorker * _pool->Workers() || _pendingBytes + pending->bytes > kPendingBytes)) {
        HRESULT hr = WriteOldestPending(true);
        if (FAILED(hr)) return hr;
    }
    try {
        _pending.push_back(std::move(pending));
    } catch (const std::bad_alloc&) {
        return Failed(E_OUTOFMEMORY);
    }
    _pendingBytes += _pending.back()->bytes;
    // The job is submitted only once it sits in the queue. Its Pending is held through a
    // unique_ptr, so the job's address stays fixed while the deque changes.
    _pool->Submit(_pending.back()->job);
    return S_OK;
}

HRESULT ZipWriter::WriteOldestPending(bool wait)
{
    // Entries always leave from the front of the queue. A later job that is done still waits
    // behind an earlier one that is not.
    Pending& oldest = *_pending.front();
    if (wait) {
        // No entry is streamed while entries wait (one is streamed only once they are written),
        // so the writer's own stream is idle: the jobs this thread runs meanwhile use it.
        HRESULT hr = MakeDeflater();
        if (FAILED(hr)) return hr;
        _pool->Wait(oldest.job, *_deflater);
    } else if (!_pool->IsDone(oldest.job)) {
        return S_FALSE;
    }
    const DeflateJob& job = oldest.job;
    // The sizes are known before the local header is written, so a pooled entry needs no patching.
    if (FAILED(job.result)) return Failed(job.result);
    Entry& entry = oldest.entry;
    entry.crc = job.crc;
    entry.size = job.input.size();
    entry.compressedSize = job.store ? job.input.size() : job.outputSize;
    HRESULT hr = WriteLocalHeader(entry);
    if (SUCCEEDED(hr)) hr = job.store ? _file.Append(job.input.data(), job.input.size()) : _file.Append(job.output.get(), job.outputSize);
    if (SUCCEEDED(hr)) hr = AddToDirectory(entry);
    if (FAILED(hr)) return Failed(hr);
    // The entry is popped only after all of it is in the file and the directory.
    _pendingBytes -= oldest.bytes;
    _pending.pop_front();
    return S_OK;
}

HRESULT ZipWriter::WriteFinishedPending()
{
    while (!_pending.empty()) {
        HRESULT hr = WriteOldestPending(false);
        // S_FALSE means the oldest job is still running. That is no failure, so the loop just
        // stops and leaves the rest for later.
        if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
    }
    return S_OK;
}

HRESULT ZipWriter::WriteAllPending()
{
    while (!_pending.empty()) {
        HRESULT hr = WriteOldestPending(true);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT ZipWriter::EndStreamedEntry()
{
    Entry& entry = *_current;
    if (entry.method == kMethodDeflate) {
        z_stream_s& stream = _deflater->Stream();
        // Z_FINISH with no new input flushes whatever zlib still holds.
        stream.next_in = nullptr;
        stream.avail_in = 0;
        HRESULT hr = Deflate(Z_FINISH);
        if (FAILED(hr)) return Failed(hr);
    }
    const bool largeSizes = entry.size >= kFull32 || entry.compressedSize >= kFull32;
    // A header without the ZIP64 extra has no room for 4 GiB or more, and the data is already
    // written, so the entry cannot be saved.
    if (largeSizes && !entry.zip64Header) return Failed(kTooLarge);

    std::string patch;
    Put32(patch, entry.crc);
    HRESULT hr = _file.Overwrite(entry.headerOffset + 14, patch.data(), patch.size());
    patch.clear();
    if (entry.zip64Header) {
        Put64(patch, entry.size);
        Put64(patch, entry.compressedSize);
        // The sizes go into the ZIP64 extra after its 4-byte id and length. For the name "a.xml"
        // that is `headerOffset` + 30 + 5 + 4 = `headerOffset` + 39.
        if (SUCCEEDED(hr)) hr = _file.Overwrite(entry.headerOffset + kLocalHeaderSize + entry.name.size() + 4, patch.data(), patch.size());
    } else {
        Put32(patch, static_cast<std::uint32_t>(entry.compressedSize));
        Put32(patch, static_cast<std::uint32_t>(entry.size));
        if (SUCCEEDED(hr)) hr = _file.Overwrite(entry.headerOffset + 18, patch.data(), patch.size());
    }
    if (SUCCEEDED(hr)) hr = AddToDirectory(entry);
    if (FAILED(hr)) return Failed(hr);
    _current.reset();
    return S_OK;
}

HRESULT ZipWriter::AddToDirectory(const Entry& entry)
{
    // Sizes count as ZIP64 whenever the local header had the extra, so both headers agree.
    const bool zip64Sizes = entry.zip64Header || entry.size >= kFull32 || entry.compressedSize >= kFull32;
    const bool zip64Offset = _options.alwaysZip64 || entry.headerOffset >= kFull32;
    std::string extra;
    // The extra carries sizes (16 bytes), the offset (8 bytes), or both. An entry with small sizes
    // at offset 5 GiB gets an extra of length 8 holding only the offset.
    if (zip64Sizes || zip64Offset) {
        Put16(extra, kZip64ExtraId);
        Put16(extra, static_cast<std::uint16_t>((zip64Sizes ? 16 : 0) + (zip64Offset ? 8 : 0)));
        if (zip64Sizes) {
            Put64(extra, entry.size);
            Put64(extra, entry.compressedSize);
        }
        if (zip64Offset) Put64(extra, entry.headerOffset);
    }
    std::string record;
    record.reserve(kCentralHeaderSize + entry.name.size() + extra.size());
    Put32(record, kCentralHeaderSignature);
    Put16(record, kMadeBy);
    Put16(record, zip64Sizes || zip64Offset ? 45 : entry.method == kMethodDeflate ? 20 : 10);
    Put16(record, entry.flags);
    Put16(record, entry.method);
    Put16(record, _dosTime);
    Put16(record, _dosDate);
    Put32(record, entry.crc);
    Put32(record, zip64Sizes ? kFull32 : static_cast<std::uint32_t>(entry.compressedSize));
    Put32(record, zip64Sizes ? kFull32 : static_cast<std::uint32_t>(entry.size));
    // EntryName and ForEachEntryName read the name length at byte 28 and the extra length at byte
    // 30 of this record.
    Put16(record, static_cast<std::uint16_t>(entry.name.size()));
    Put16(record, static_cast<std::uint16_t>(extra.size()));
    Put16(record, 0);  // comment
    Put16(record, 0);  // disk
    Put16(record, 0);  // internal attributes
    Put32(record, kFileAttributes);
    Put32(record, zip64Offset ? kFull32 : static_cast<std::uint32_t>(entry.headerOffset));
    record.append(entry.name);
    record.append(extra);
    return SpoolRecord(record);
}

HRESULT ZipWriter::AddEntry(std::string_view name, ZipCompression compression, std::string_view bytes)
{
    // The size is declared here, so the entry may be deflated on a worker.
    HRESULT hr = BeginEntry(name, compression, bytes.size());
    if (SUCCEEDED(hr) && !bytes.empty()) hr = Write(bytes.data(), bytes.size());
    if (SUCCEEDED(hr)) hr = EndEntry();
    return hr;
}

HRESULT ZipWriter::SpoolRecord(const std::string& record)
{
    try {
        // Each record's offset in the spool is the bytes already flushed plus those still
        // buffered. `_directoryOffsets` thus holds one entry per record written to the directory,
        // in order.
        _directoryOffsets.push_back(_spool->Size() + _spoolPending.size());
        _spoolPending.append(record);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return _spoolPending.size() >= kSpoolBlock ? FlushSpool() : S_OK;
}

HRESULT ZipWriter::FlushSpool()
{
    if (_spoolPending.empty()) return S_OK;
    HRESULT hr = _spool->Append(_spoolPending.data(), _spoolPending.size());
    _spoolPending.clear();
    return hr;
}

HRESULT ZipWriter::EntryName(std::size_t index, std::string& name) const
{
    name.clear();
    // Indexes past the directory name waiting entries in queue order; an index past both is
    // E_INVALIDARG.
    if (index >= _directoryOffsets.size()) {
        const std::size_t waiting = index - _directoryOffsets.size();
        if (waiting >= _pending.size()) return E_INVALIDARG;
        name = _pending[waiting]->entry.name;
        return S_OK;
    }
    const std::uint64_t offset = _directoryOffsets[index];
    // Reads the spool's bytes at `at` whether they are already flushed to the file, still
    // buffered, or split across both.
    auto read = [&](std::uint64_t at, void* buffer, std::size_t size) -> HRESULT {
        const std::uint64_t inFile = _spool->Size();
        char* out = static_cast<char*>(buffer);
        if (at < inFile) {
            ULONG got = 0;
            const auto part = static_cast<ULONG>(std::min<std::uint64_t>(size, inFile - at));
            HRESULT hr = _spool->ReadAt(at, out, part, &got);
            if (FAILED(hr)) return hr;
            if (got != part) return STG_E_READFAULT;
            at += part;
            out += part;
            size -= part;
        }
        if (size > 0) {
            const std::uint64_t from = at - inFile;
            if (from + size > _spoolPending.size()) return STG_E_READFAULT;
            std::copy_n(_spoolPending.data() + from, size, out);
        }
        return S_OK;
    };
    unsigned char header[kCentralHeaderSize];
    HRESULT hr = read(offset, header, sizeof header);
    if (FAILED(hr)) return hr;
    // Built from the two bytes in little-endian order.
    const std::size_t length = header[28] | (static_cast<std::size_t>(header[29]) << 8);
    name.resize(length);
    return read(offset + kCentralHeaderSize, name.data(), length);
}

HRESULT ZipWriter::ForEachEntryName(const std::function<HRESULT(std::size_t index, std::string_view name)>& visit)
{
    if (_failed) return E_UNEXPECTED;
    // Every waiting entry is written and the buffer is flushed first, so every record can be read
    // from the spool file alone.
    HRESULT hr = WriteAllPending();
    if (FAILED(hr)) return hr;
    hr = FlushSpool();
    if (FAILED(hr)) return Failed(hr);
    std::vector<char> block;
    std::size_t used = 0;  // bytes of `block` already taken
    std::uint64_t at = 0;  // spool bytes read into `block`
    // Drops the bytes already visited and reads at least 64 KiB more each time, until `size` bytes
    // lie unread in `block`. A read that returns nothing means the spool is shorter than the
    // offsets say.
    auto need = [&](std::size_t size) -> HRESULT {
        if (block.size() - used >= size) return S_OK;
        block.erase(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(used));
        used = 0;
        while (block.size() < size) {
            const std::size_t have = block.size();
            const auto wanted = static_cast<ULONG>(std::max<std::size_t>(kSpoolBlock, size - have));
            block.resize(have + wanted);
            ULONG got = 0;
            HRESULT read = _spool->ReadAt(at, block.data() + have, wanted, &got);
            block.resize(have + (SUCCEEDED(read) ? got : 0));
            if (FAILED(read)) return read;
            if (got == 0) return STG_E_READFAULT;
            at += got;
        }
        return S_OK;
    };
    for (std::size_t index = 0; index < _directoryOffsets.size(); ++index) {
        hr = need(kCentralHeaderSize);
        if (FAILED(hr)) return hr;
        const auto* header = reinterpret_cast<const unsigned char*>(block.data() + used);
        const std::size_t nameLength = header[28] | (static_cast<std::size_t>(header[29]) << 8);
        const std::size_t extraLength = header[30] | (static_cast<std::size_t>(header[31]) << 8);
        // Records lie back to back in the spool, so the next one starts right after this one's
        // name and extra.
        const std::size_t recordSize = kCentralHeaderSize + nameLength + extraLength;
        hr = need(recordSize);
        if (FAILED(hr)) return hr;
        hr = visit(index, std::string_view(block.data() + used + kCentralHeaderSize, nameLength));
        // A failure from `visit` stops the walk and is returned without failing the writer.
        if (FAILED(hr)) return hr;
        used += recordSize;
    }
    return S_OK;
}

HRESULT ZipWriter::Finish()
{
    if (_failed || _finished || _current) return E_UNEXPECTED;
    HRESULT hr = WriteAllPending();
    if (FAILED(hr)) return hr;
    hr = FlushSpool();
    if (FAILED(hr)) return Failed(hr);
    // No entry is left for a worker, so the threads stop before the directory is copied.
    _pool.reset();
    const std::uint64_t directoryOffset = _file.Size();
    std::vector<char> block(kSpoolBlock);
    for (std::uint64_t at = 0; at < _spool->Size();) {
        ULONG got = 0;
        hr = _spool->ReadAt(at, block.data(), static_cast<ULONG>(block.size()), &got);
        if (SUCCEEDED(hr) && got == 0) hr = STG_E_READFAULT;
        if (SUCCEEDED(hr)) hr = _file.Append(block.data(), got);
        if (FAILED(hr)) return Failed(hr);
        at += got;
    }
    const std::uint64_t directorySize = _file.Size() - directoryOffset;
    const std::uint64_t count = _directoryOffsets.size();
    std::string end;
    // The ZIP64 end record and its locator are added when asked for, or when the count, the
    // directory's offset or its size reach the 16-bit or 32-bit markers. 70000 entries, for
    // example, put 0xFFFF in the classic count fields.
    if (_options.alwaysZip64 || count >= kFull16 || directoryOffset >= kFull32 || directorySize >= kFull32) {
        const std::uint64_t zip64End = _file.Size();
        Put32(end, kZip64EndSignature);
        // 44 = 2 + 2 + 4 + 4 + 8 + 8 + 8 + 8, the fields written after this one.
        Put64(end, 44);  // the record's size after this field
        Put16(end, kMadeBy);
        Put16(end, 45);
        Put32(end, 0);  // this disk
        Put32(end, 0);  // the directory's disk
        Put64(end, count);
        Put64(end, count);
        Put64(end, directorySize);
        Put64(end, directoryOffset);
        Put32(end, kZip64LocatorSignature);
        Put32(end, 0);
        Put64(end, zip64End);
        Put32(end, 1);  // disks
    }
    Put32(end, kEndSignature);
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, count >= kFull16 ? kFull16 : static_cast<std::uint16_t>(count));
    Put16(end, count >= kFull16 ? kFull16 : static_cast<std::uint16_t>(count));
    Put32(end, Clamp32(directorySize));
    Put32(end, Clamp32(directoryOffset));
    Put16(end, 0);  // comment
    hr = _file.Append(end.data(), end.size());
    if (FAILED(hr)) return Failed(hr);
    // Set only on success. After this, BeginEntry and another Finish both return E_UNEXPECTED.
    _finished = true;
    return S_OK;
}

}  // namespace host::package
