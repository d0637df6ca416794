// The content of a stored part, read from the package when someone reads it: entry after entry
// for an interleaved part, each entry's CRC checked at its end. A read that fails (damaged data
// found only now) fails the stream and is logged for the job's report.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "host/package/pieces.h"
#include "platform/pipeline/lazycontent.h"

namespace host::package::reading {

// The first read failure of a job's package content; safe from any thread.
class ReadErrorLog {
public:
    void Record(HRESULT code, std::string message);
    PackageError First() const;

private:
    mutable std::mutex _lock;
    PackageError _first;
};

using ReadErrorLogPtr = std::shared_ptr<ReadErrorLog>;

// Reads `part` (called `name` in messages) from the start; 0 bytes read at its end.
class StoredPartReader final : public platform::pipeline::SequentialReader {
public:
    StoredPartReader(ZipSourcePtr source, std::shared_ptr<const StoredPart> part, std::string name, ReadErrorLogPtr log);

    HRESULT Read(void* buffer, ULONG size, ULONG* bytesRead) override;

private:
    HRESULT Failed(const std::string& why);
    HRESULT FinishEntry();

    ZipSourcePtr _source;
    std::shared_ptr<const StoredPart> _part;
    std::string _name;
    ReadErrorLogPtr _log;
    std::size_t _entry = 0;  // the entry being read
    std::uint64_t _entryRead = 0;
    std::unique_ptr<ZipEntryReader> _reader;
};

// Content that opens a StoredPartReader for every reader of the part. The source stays open while
// the content lives.
platform::pipeline::ContentPtr MakeStoredPartContent(ZipSourcePtr source, std::shared_ptr<const StoredPart> part,
                                                     std::string name, ReadErrorLogPtr log);

// Reads the whole of `part` now; a part of more than `limit` bytes is refused unread.
HRESULT ReadStoredPart(const ZipSourcePtr& source, const StoredPart& part, std::size_t limit, std::string& bytes,
                       PackageError& error);

}  // namespace host::package::reading
