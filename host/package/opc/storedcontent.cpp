/*
 * Reads stored parts on demand and keeps a per-job record of how those reads went. ReadErrorLog
 * holds the first failure message and a per-part state (unread, begun, ended) behind one mutex, so
 * readers on any thread can share it. StoredPartReader walks a part's pieces in order through
 * ZipEntryReaders, reading each entry one byte past its size so its CRC gets checked.
 * MakeStoredPartContent wraps that reader in lazy content that starts a fresh reader for each
 * open. StoredPartPieces feeds the XML scanner through a 64 KiB buffer, with a size limit and a
 * log of its own.
 */
#include "host/package/opc/storedcontent.h"

#include <algorithm>

#include "host/package/packageerror.h"

namespace host::package::reading {

void ReadErrorLog::Record(HRESULT code, std::string message)
{
    std::lock_guard guard(_lock);
    // Only the first non-empty message is kept; an empty message leaves the slot free for a later
    // one.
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

void ReadErrorLog::NoteBegun(std::size_t part)
{
    std::lock_guard guard(_lock);
    // The table grows on demand, so any part index can be noted without registering it first; a
    // part already ended is not set back to begun.
    if (_reads.size() <= part) _reads.resize(part + 1, kUnread);
    if (_reads[part] == kUnread) _reads[part] = kBegun;
}

void ReadErrorLog::NoteEnded(std::size_t part)
{
    std::lock_guard guard(_lock);
    if (_reads.size() <= part) _reads.resize(part + 1, kUnread);
    _reads[part] = kEnded;
}

std::vector<std::size_t> ReadErrorLog::BegunNotEnded() const
{
    std::lock_guard guard(_lock);
    std::vector<std::size_t> parts;
    for (std::size_t i = 0; i < _reads.size(); ++i) {
        if (_reads[i] == kBegun) parts.push_back(i);
    }
    return parts;
}

StoredPartReader::StoredPartReader(StoredPartsPtr parts, std::size_t index, ReadErrorLogPtr log)
    : _parts(std::move(parts)), _index(index), _log(std::move(log)), _pieces(_parts->Pieces(index))
{
}

// Valid only while `_piece` indexes a piece, so callers build their message before Failed moves
// `_piece` to the end.
std::string StoredPartReader::EntryName() const { return std::string(_parts->Source()->EntryName(_pieces[_piece].entry)); }

HRESULT StoredPartReader::Failed(const std::string& why)
{
    _reader.reset();
    // Later Reads find no piece left and give 0 bytes.
    _piece = _pieces.size();  // nothing more comes from this reader
    if (_log) _log->Record(STG_E_READFAULT, "cannot read /" + std::string(_parts->Name(_index)) + ": " + why);
    return STG_E_READFAULT;
}

// An entry's CRC is checked by the read that finds its end, so every entry is read up to there.
HRESULT StoredPartReader::FinishEntry()
{
    char extra = 0;
    std::uint64_t read = 0;
    std::string message;
    // Asks for one byte past the declared size: the reader sees the entry's end there (checking
    // the CRC), and any byte returned means the entry is longer than its directory record.
    if (FAILED(_reader->Read(&extra, 1, read, message))) return Failed(message + " in ZIP entry " + EntryName());
    if (read != 0) return Failed("ZIP entry " + EntryName() + " holds more data than its directory says");
    _reader.reset();
    ++_piece;
    _pieceRead = 0;
    return S_OK;
}

HRESULT StoredPartReader::Read(void* buffer, ULONG size, ULONG* bytesRead)
{
    if (bytesRead == nullptr) return E_POINTER;
    *bytesRead = 0;
    if (size == 0) return S_OK;
    // Only the first Read that asks for data marks the part begun; zero-size calls do not.
    if (_piece == 0 && _pieceRead == 0 && !_reader && _log) _log->NoteBegun(_index);
    while (_piece < _pieces.size()) {
        const StoredPiece& piece = _pieces[_piece];
        if (!_reader) {
            // Empty pieces are skipped without opening their entries.
            if (piece.size == 0) {
                ++_piece;  // an empty piece: nothing to read or check
                continue;
            }
            std::string message;
            if (FAILED(_parts->Source()->OpenEntry(piece.entry, _reader, message))) return Failed(message + " in ZIP entry " + EntryName());
        }
        // Never reads past the current piece, so one call returns at most one piece's bytes: with
        // a 100-byte piece of which 60 are read, a 4096-byte request asks for 40.
        const std::uint64_t wanted = std::min<std::uint64_t>(size, piece.size - _pieceRead);
        std::uint64_t read = 0;
        std::string message;
        if (FAILED(_reader->Read(buffer, wanted, read, message))) return Failed(message + " in ZIP entry " + EntryName());
        // An entry that gives 0 bytes before its declared size is truncated.
        if (read == 0) return Failed("ZIP entry " + EntryName() + " ends before its directory says");
        _pieceRead += read;
        // The entry is finished, and its CRC checked, in the same call that delivers its last
        // bytes, so the part is noted ended as soon as its last piece is done.
        if (_pieceRead == piece.size) {
            HRESULT hr = FinishEntry();
            if (FAILED(hr)) return hr;
            if (_piece == _pieces.size() && _log) _log->NoteEnded(_index);
        }
        *bytesRead = static_cast<ULONG>(read);
        return S_OK;
    }
    // Reached when every piece is done, including a part whose pieces are all empty; 0 bytes mark
    // the end.
    if (_log) _log->NoteEnded(_index);
    return S_OK;
}

// The captured shared pointers keep the parts (and so the ZIP source) and the log alive for as
// long as the content lives.
platform::pipeline::ContentPtr MakeStoredPartContent(StoredPartsPtr parts, std::size_t index, ReadErrorLogPtr log)
{
    const std::uint64_t size = parts->Part(index).size;
    return platform::pipeline::MakeLazyContent(
        size, [parts = std::move(parts), index, log = std::move(log)](std::unique_ptr<platform::pipeline::SequentialReader>& reader) -> HRESULT {
            reader = std::make_unique<StoredPartReader>(parts, index, log);
            return S_OK;
        });
}

// A private log, so read failures here surface only through Failure(), not in the job's log.
StoredPartPieces::StoredPartPieces(StoredPartsPtr parts, std::size_t index, std::size_t limit)
    : _parts(std::move(parts)), _index(index), _limit(limit), _log(std::make_shared<ReadErrorLog>())
{
}

XmlPieceReader StoredPartPieces::Reader()
{
    // The function captures `this`, so it must not outlive this object.
    return [this](const char*& data, std::size_t& size) { return Next(data, size); };
}

HRESULT StoredPartPieces::Next(const char*& data, std::size_t& size)
{
    data = nullptr;
    size = 0;
    const std::string name = "/" + std::string(_parts->Name(_index));
    const std::uint64_t total = _parts->Part(_index).size;
    if (!_reader) {
        // The limit is checked once, before the first read, so an oversized part fails without any
        // of its data being read.
        if (total > _limit) return Fail(_failure, kBadPackage, name + " is too large (" + std::to_string(total) + " bytes)");
        _reader = std::make_unique<StoredPartReader>(_parts, _index, _log);
        // The buffer holds at most 64 KiB; a zero-length part gets an empty buffer and ends at the
        // next check.
        _buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(total, 64 * 1024)));
    }
    // The end of the input is signalled to the scanner by `size` 0.
    if (_read == total) return S_OK;
    ULONG read = 0;
    const auto wanted = static_cast<ULONG>(std::min<std::uint64_t>(_buffer.size(), total - _read));
    // StoredPartReader logs its reason before failing, so the log's first message says why.
    if (FAILED(_reader->Read(_buffer.data(), wanted, &read))) return Fail(_failure, kBadPackage, _log->First().message);
    if (read == 0) return Fail(_failure, kBadPackage, "cannot read " + name + ": it ends before its directory says");
    _read += read;
    data = _buffer.data();
    size = read;
    return S_OK;
}

}  // namespace host::package::reading
