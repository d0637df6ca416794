// Where the package writer keeps the bytes of the parts it has received until the package is
// written: one unlinked temporary file, so that neither memory nor open files grow with the job,
// and nothing of it is left behind however the process ends.
#pragma once

#include <zip.h>

#include <memory>
#include <string>
#include <string_view>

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
    // unusable (a full disk): the caller gives the package up.
    HRESULT Append(const platform::pipeline::PartContent& content, SpoolRange& range);
    HRESULT Append(std::string_view bytes, SpoolRange& range);
    HRESULT Read(const SpoolRange& range, std::string& bytes) const;

    // A source that gives libzip the bytes of `range`; libzip frees it. Null when it cannot be
    // made (the archive's error says why). The spool must outlive the archive's writing.
    zip_source_t* MakeZipSource(zip_t* archive, const SpoolRange& range) const;

private:
    explicit ContentSpool(std::unique_ptr<platform::pipeline::TemporaryFile> file) : _file(std::move(file)) {}

    std::unique_ptr<platform::pipeline::TemporaryFile> _file;
};

}  // namespace host::package
