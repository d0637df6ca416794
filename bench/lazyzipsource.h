// A libzip data source whose bytes are produced only when libzip reads the entry while it writes
// the archive, so a job of any length is written with one entry's content in memory at a time.
#pragma once

#include <zip.h>

#include <cstdint>
#include <memory>
#include <string>

namespace bench {

// The content of one entry. Open may be called again after Close (libzip re-reads an entry when
// it decides to store it instead of compressing it), so it must give the same bytes each time.
class EntryContent {
public:
    virtual ~EntryContent() = default;
    // Prepares for reading; false with `error` set when the content cannot be had.
    virtual bool Open(std::string& error) = 0;
    // Copies up to `length` bytes; 0 at the end, -1 with `error` set on failure.
    virtual std::int64_t Read(void* buffer, std::uint64_t length, std::string& error) = 0;
    virtual void Close() = 0;
    // The uncompressed size when it is known without reading, else -1.
    virtual std::int64_t KnownSize() const { return -1; }
};

// Wraps `content` into a source of `archive`; the source owns it. Null when libzip refuses.
zip_source_t* NewLazySource(zip_t* archive, std::unique_ptr<EntryContent> content, std::int64_t mtime);

// libzip reports a failed source only as a read error; this is the content's own explanation of
// the last one, for the message that follows a failed zip_close.
std::string LastLazySourceFailure();

}  // namespace bench
