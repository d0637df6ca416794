// The output package while it is being written: a file that has no name until it is complete
// (where the file system allows it; elsewhere a temporary name, removed on failure and when a
// signal ends the process), then put in place of the output at once, its data on the disk before
// it takes the output's name. A failed job thus never leaves a file that looks complete, and a job
// that dies leaves nothing in the folder. Output to a stream (standard output) is staged the same
// way in the temporary folder and copied to the stream only once complete.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/package/systemerrortext.h"
#include "host/package/zip/removalonsignal.h"
#include "platform/com/hresult.h"
#include "platform/pipeline/temporaryfile.h"

namespace host::package {

// The folder of the file `path` names ("." for a bare name).
std::string FolderOf(const std::string& path);

// The file that `path` names once symbolic links are followed; `path` itself when it is no link
// (or the links loop).
std::string FileBehindLinks(const std::string& path);

// Whether this process may put a file in place of the existing file `target` (no link): the file
// lets it write, and has some write permission at all, so that a file protected by its mode is kept
// from root too, who may write any file. True for a name that is no regular file.
bool MayReplaceFile(const std::string& target);

// A scratch file in `folder` (empty: the current one) for the job's own bytes, with no name that
// could outlive the process: unnamed from the start where the file system allows it, else named
// only for the moment between its creation and its removal, and entered for removal on a signal
// meanwhile.
HRESULT OpenScratchFile(const std::string& folder, std::unique_ptr<platform::pipeline::TemporaryFile>& file);

// What Commit answers where the file is in place but its folder could not be flushed to the disk:
// the new name may yet be lost should the system stop before the folder reaches the disk.
inline constexpr HRESULT kPlacedFolderNotFlushed = S_FALSE;

class StagedFile {
public:
    enum class Naming {
        UnnamedWherePossible,
        Named,  // always a temporary name, as where the file system has no unnamed files
    };

    // Prepares the replacement of the file that `path` names (links followed, and kept), in that
    // file's folder, which must exist and be writable. The file must be a regular one, or new;
    // kFileNotWritable, and the file kept, where it may not be replaced (MayReplaceFile).
    static HRESULT Create(const std::string& path, std::unique_ptr<StagedFile>& file, Naming naming = Naming::UnnamedWherePossible);
    // Prepares bytes for `descriptor` (a stream, such as standard output), staged in `folder`.
    static HRESULT CreateForStream(int descriptor, const std::string& folder, std::unique_ptr<StagedFile>& file,
                                   Naming naming = Naming::UnnamedWherePossible);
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

    // Writes out what is buffered, flushes it to the disk and puts the file in place of the
    // output, replacing what was there (keeping its permissions), then flushes the folder; or
    // copies it to the stream. Once only. Succeeds exactly when the file is in place:
    // kPlacedFolderNotFlushed where only the folder's flush failed (FolderFlushError says why).
    HRESULT Commit();
    // Why the folder of a file put in place could not be flushed (an error number); 0 when it was.
    int FolderFlushError() const { return _folderFlushError; }

private:
    StagedFile(std::string name, int streamDescriptor);
    // Makes the file in `folder`; a temporary name starts with as much of `_name` as fits.
    HRESULT Open(const std::string& folder, Naming naming);
    HRESULT Flush();
    // Gives the file the permissions of the one it replaces and flushes its data to the disk.
    HRESULT PrepareToPlace();
    HRESULT PutInPlace();
    HRESULT CopyToStream(const OutputPlacement& placement);

    const std::string _name;      // in its folder: the file to replace, or what a stream's file is named after
    const int _streamDescriptor;  // -1 unless a stream
    int _folder = -1;             // where every name of the file is made
    bool _folderReadable = false;  // and can be flushed to the disk
    int _descriptor = -1;
    std::string _temporaryName;  // in the folder; empty while the file has no name
    RemovalOnSignal _removal;    // of the temporary name
    std::vector<char> _buffer;
    std::uint64_t _flushed = 0;  // bytes in the file
    bool _failed = false;
    bool _committed = false;
    int _folderFlushError = 0;  // of the folder of a file put in place, which can be flushed only where it may be read
};

}  // namespace host::package
