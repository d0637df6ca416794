// The content of a stored part, read from the package when someone reads it: entry after entry
// for an interleaved part, each entry's CRC checked at its end. A read that fails (damaged data
// found only now) fails the stream and is logged for the job's report.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/package/opc/pieces.h"
#include "host/package/opc/xmlscan.h"
#include "platform/pipeline/lazycontent.h"

namespace host::package::reading {

// The first read failure of a job's package content, and which parts were begun but never read
// to their end (where damage may lie unseen, as a reader that gave up on bad markup stopped
// before the CRC check); safe from any thread.
class ReadErrorLog {
public:
    void Record(HRESULT code, std::string message);
    PackageError First() const;

    void NoteBegun(std::size_t part);
    void NoteEnded(std::size_t part);
    std::vector<std::size_t> BegunNotEnded() const;

private:
    enum : std::uint8_t { kUnread, kBegun, kEnded };

    mutable std::mutex _lock;
    PackageError _first;
    std::vector<std::uint8_t> _reads;  // by stored part
};

using ReadErrorLogPtr = std::shared_ptr<ReadErrorLog>;

// Reads the stored part `index` from the start; 0 bytes read at its end.
class StoredPartReader final : public platform::pipeline::SequentialReader {
public:
    StoredPartReader(StoredPartsPtr parts, std::size_t index, ReadErrorLogPtr log);

    HRESULT Read(void* buffer, ULONG size, ULONG* bytesRead) override;

private:
    HRESULT Failed(const std::string& why);
    HRESULT FinishEntry();
    std::string EntryName() const;

    StoredPartsPtr _parts;
    std::size_t _index;
    ReadErrorLogPtr _log;
    std::vector<StoredPiece> _pieces;
    std::size_t _piece = 0;  // the piece being read
    std::uint64_t _pieceRead = 0;
    std::unique_ptr<ZipEntryReader> _reader;
};

// Content that opens a StoredPartReader for every reader of the part. The package stays open
// while the content lives.
platform::pipeline::ContentPtr MakeStoredPartContent(StoredPartsPtr parts, std::size_t index, ReadErrorLogPtr log);

// The stored part `index` in pieces, for the XML scanner; a part of more than `limit` bytes is
// refused unread. A failed read says why in Failure() (kBadPackage).
class StoredPartPieces {
public:
    StoredPartPieces(StoredPartsPtr parts, std::size_t index, std::size_t limit);

    XmlPieceReader Reader();
    const PackageError& Failure() const { return _failure; }

private:
    HRESULT Next(const char*& data, std::size_t& size);

    StoredPartsPtr _parts;
    std::size_t _index;
    std::size_t _limit;
    std::shared_ptr<ReadErrorLog> _log;
    std::unique_ptr<StoredPartReader> _reader;
    std::vector<char> _buffer;
    std::uint64_t _read = 0;
    PackageError _failure;
};

}  // namespace host::package::reading
