// The output package while it is being written: a file in the output's folder that has no name
// until it is complete (where the file system allows it; elsewhere a temporary name that is
// removed on failure), then put in place of the output at once. A failed job thus never leaves a
// file that looks complete, and a job that dies leaves nothing in the folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/hresult.h"

namespace host::package {

class StagedFile {
public:
    // Prepares `path`'s replacement in its folder (which must exist and be writable).
    static HRESULT Create(const std::string& path, std::unique_ptr<StagedFile>& file);
    // Removes the file unless it was committed.
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Appends all bytes (buffered). After a failure the file is given up.
    HRESULT Append(const void* data, std::size_t size);
    // Replaces bytes written earlier, at `offset` (headers whose values are known only later).
    HRESULT Overwrite(std::uint64_t offset, const void* data, std::size_t size);
    // Bytes appended so far.
    std::uint64_t Size() const { return _flushed + _buffer.size(); }

    // Writes out what is buffered and puts the file in place of `path`, replacing what was there
    // (keeping its permissions). Once only.
    HRESULT Commit();

private:
    StagedFile(std::string path, int descriptor, std::string temporaryName);
    HRESULT Flush();

    const std::string _path;
    int _descriptor;
    std::string _temporaryName;  // empty while the file has no name
    std::vector<char> _buffer;
    std::uint64_t _flushed = 0;  // bytes in the file
    bool _failed = false;
    bool _committed = false;
};

}  // namespace host::package
