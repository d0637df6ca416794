/*
 * Streams a stored part's bytes out of the ZIP one entry after another. Each entry is checked
 * against the size its directory gives and read past its end so the entry reader can verify it.
 * StoredPartReader keeps the current entry and an open entry reader, and sends its failures to a
 * shared ReadErrorLog that keeps the first. MakeStoredPartContent hands out a fresh reader per
 * request, while ReadStoredPart reads a whole part into memory and turns a failure into a package
 * error.
 */
#include "host/package/storedcontent.h"

#include <algorithm>

#include "host/package/packageerror.h"

namespace host::package::reading {

void ReadErrorLog::Record(HRESULT code, std::string message)
{
    std::lock_guard guard(_lock);
    // Only the first failure is kept; later ones, from this or any reader sharing the log, are
    // dropped.
    if (_first.message.empty()) {
        _first.code = code;
        _first.message = std::move(message);
    }
}

PackageError ReadErrorLog::First() const
{
    std::lock_guard guard(_lock);
    return _first;
}

StoredPartReader::StoredPartReader(ZipSourcePtr source, std::shared_ptr<const StoredPart> part, std::string name, ReadErrorLogPtr log)
    : _source(std::move(source)), _part(std::move(part)), _name(std::move(name)), _log(std::move(log))
{
}

HRESULT StoredPartReader::Failed(const std::string& why)
{
    _reader.reset();
    // With _entry past the last entry, later calls to Read find no entry to read.
    _entry = _part->entries.size();  // nothing more comes from this reader
    if (_log) _log->Record(STG_E_READFAULT, "cannot read " + _name + ": " + why);
    return STG_E_READFAULT;
}

// An entry's CRC is checked by the read that finds its end, so every entry is read up to there.
HRESULT StoredPartReader::FinishEntry()
{
    const ZipEntry& entry = _part->entries[_entry];
    // One byte is asked for when none should remain: reading 0 means the entry ended where its
    // directory said.
    char extra = 0;
    std::uint64_t read = 0;
    std::string message;
    if (FAILED(_reader->Read(&extra, 1, read, message))) return Failed(message + " in ZIP entry " + entry.name);
    if (read != 0) return Failed("ZIP entry " + entry.name + " holds more data than its directory says");
    _reader.reset();
    ++_entry;
    _entryRead = 0;
    return S_OK;
}

HRESULT StoredPartReader::Read(void* buffer, ULONG size, ULONG* bytesRead)
{
    if (bytesRead == nullptr) return E_POINTER;
    *bytesRead = 0;
    if (size == 0) return S_OK;
    while (_entry < _part->entries.size()) {
        const ZipEntry& entry = _part->entries[_entry];
        if (!_reader) {
            // Empty entries are skipped without being opened.
            if (entry.size == 0) {
                ++_entry;  // an empty piece: nothing to read or check
                continue;
            }
            std::string message;
            if (FAILED(_source->OpenEntry(entry.index, _reader, message))) return Failed(message + " in ZIP entry " + entry.name);
        }
        // Each call reads from one entry only and may return fewer bytes than asked. Example: with
        // entries of 0 and 3 bytes, a 10-byte request skips the first and returns 3, and the next
        // call returns 0.
        const std::uint64_t wanted = std::min<std::uint64_t>(size, entry.size - _entryRead);
        std::uint64_t read = 0;
        std::string message;
        if (FAILED(_reader->Read(buffer, wanted, read, message))) return Failed(message + " in ZIP entry " + entry.name);
        if (read == 0) return Failed("ZIP entry " + entry.name + " ends before its directory says");
        _entryRead += read;
        if (_entryRead == entry.size) {
            HRESULT hr = FinishEntry();
            if (FAILED(hr)) return hr;
        }
        *bytesRead = static_cast<ULONG>(read);
        return S_OK;
    }
    return S_OK;
}

platform::pipeline::ContentPtr MakeStoredPartContent(ZipSourcePtr source, std::shared_ptr<const StoredPart> part,
                                                     std::string name, ReadErrorLogPtr log)
{
    // Read before `part` is moved into the capture, so it never comes from a moved-from pointer.
    const std::uint64_t size = part->size;
    return platform::pipeline::MakeLazyContent(
        size, [source = std::move(source), part = std::move(part), name = std::move(name),
               log = std::move(log)](std::unique_ptr<platform::pipeline::SequentialReader>& reader) -> HRESULT {
            // Every reader starts at the first entry with its own entry reader, sharing only the
            // source, part and log.
            reader = std::make_unique<StoredPartReader>(source, part, name, log);
            return S_OK;
        });
}

HRESULT ReadStoredPart(const ZipSourcePtr& source, const StoredPart& part, std::size_t limit, std::string& bytes,
                       PackageError& error)
{
    bytes.clear();
    const std::string name = "/" + part.name;
    // Checked before allocating, so an oversized part costs neither memory nor reading.
    if (part.size > limit) return Fail(error, kBadPackage, name + " is too large (" + std::to_string(part.size) + " bytes)");
    bytes.resize(static_cast<std::size_t>(part.size));
    auto log = std::make_shared<ReadErrorLog>();
    StoredPartReader reader(source, std::make_shared<const StoredPart>(part), name, log);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ULONG read = 0;
        // Chunks of at most 1 MiB keep each request within ULONG.
        const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        if (FAILED(reader.Read(bytes.data() + done, chunk, &read))) {
            // The reader's own message lives in the log, so the package error is built from it.
            PackageError failure = log->First();
            return Fail(error, kBadPackage, failure.message);
        }
        if (read == 0) return Fail(error, kBadPackage, "cannot read " + name + ": it ends before its directory says");
        done += read;
    }
    return S_OK;
}

}  // namespace host::package::reading
