// Where the package writer keeps the bytes of the parts it can write only at the end (the markup
// of the fixed document sequence and documents, whose lists follow what was sent): one unlinked
// temporary file, so that memory does not grow with the job, and nothing of it is left behind
// however the process ends.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pipeline/partcontent.h"
#include "platform/pipeline/temporaryfile.h"

namespace host::package {

struct SpoolRange {
    ULONGLONG offset = 0;
    ULONGLONG size = 0;
};

class ContentSpool {
public:
    // The spool file goes into `directory` (which must exist and be writable).
    static HRESULT Create(const std::string& directory, std::unique_ptr<ContentSpool>& spool);

    // Copies a part's whole content, or bytes, to the end of the spool. A failure leaves the spool
    // unusable (a full disk): the caller gives the package up. `writeFailed` tells a failure to
    // write the spool from one to read the content.
    HRESULT Append(const platform::pipeline::PartContent& content, SpoolRange& range, bool& writeFailed);
    HRESULT Append(std::string_view bytes, SpoolRange& range);
    HRESULT Read(const SpoolRange& range, std::string& bytes) const;
    // Reads the bytes of `range` from `offset` on (relative to the range) into `buffer`, as many
    // as fit; `read` is 0 at the range's end.
    HRESULT ReadPiece(const SpoolRange& range, ULONGLONG offset, std::vector<char>& buffer, std::size_t& read) const;

private:
    explicit ContentSpool(std::unique_ptr<platform::pipeline::TemporaryFile> file) : _file(std::move(file)) {}

    std::unique_ptr<platform::pipeline::TemporaryFile> _file;
};

}  // namespace host::package
