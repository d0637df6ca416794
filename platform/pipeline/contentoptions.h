// Where the content that stages write goes: memory up to a threshold, a temporary file beyond.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/pipeline/temporaryfile.h"

namespace platform::pipeline {

struct ContentOptions {
    // Content up to this many bytes stays in memory; larger content moves to a temporary file.
    std::size_t spillThreshold = 1024 * 1024;
    // Folder of the temporary files; empty: $TMPDIR, else /tmp.
    std::string spillDirectory;
    // Makes the file that content spills to; empty: TemporaryFile::Create in spillDirectory. A
    // host may put its own here (and tests a file that fails).
    std::function<HRESULT(std::unique_ptr<TemporaryFile>& file)> openSpillFile;
};

using ContentOptionsPtr = std::shared_ptr<const ContentOptions>;

// The options with their defaults, for parts made without options of their own.
ContentOptionsPtr DefaultContentOptions();

}  // namespace platform::pipeline
