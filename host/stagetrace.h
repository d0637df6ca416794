// The trace of a job: one line for every part that a stage sends (stage 0 is the package
// reader, stage N the Nth filter), in the order each stage sent them:
//     stage 1 SendFixedPage /Documents/1/Pages/1.fpage
//     stage 1 DiscardControl sentinel=/Documents/1/Pages/6.fpage target=/Resources/a.png
// Lines of different stages interleave as the stages run.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "host/package/zip/removalonsignal.h"
#include "platform/pipeline/sentpart.h"

namespace host {

// The line (without its end) that tells of `part` sent by `stage`.
std::string TraceLine(std::size_t stage, platform::pipeline::SendKind kind, IUnknown* part);

class StageTrace {
public:
    // Opens (replacing) the trace file; "-" is standard output. Fails with a message. A regular file
    // is removed should a signal end the process before it is closed whole.
    HRESULT Open(const std::string& path, std::string& error);
    ~StageTrace();

    // From any stage's thread.
    void Record(std::size_t stage, platform::pipeline::SendKind kind, IUnknown* part);
    // Flushes and closes; fails with a message when the trace could not be written completely,
    // and then removes the file it wrote.
    HRESULT Close(std::string& error);

private:
    struct FileIdentity {
        dev_t device;
        ino_t inode;
    };

    // The message for a trace that cannot be written, for the system's error number.
    std::string Failure(int error) const;
    void RemoveWrittenFile();

    std::mutex _lock;
    std::FILE* _file = nullptr;
    int _writeError = 0;  // of the first write that failed
    bool _ownsFile = false;
    std::optional<FileIdentity> _written;  // the regular file opened, which a failed trace leaves to nobody
    package::RemovalOnSignal _removal;     // of that file, until it is closed whole
    std::string _path;
};

}  // namespace host
