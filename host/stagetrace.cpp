#include "host/stagetrace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/messagetext.h"
#include "host/package/systemerrortext.h"
#include "host/package/zip/removalonsignal.h"
#include "host/package/zip/stagedfile.h"
#include "platform/pipeline/part.h"
#include "platform/text/wide.h"

namespace host {

using platform::pipeline::Part;
using platform::pipeline::SendKind;

std::string TraceLine(std::size_t stage, SendKind kind, IUnknown* part)
{
    std::string line = "stage " + std::to_string(stage) + " ";
    if (Part* known = Part::FromUnknown(part)) {
        return line + platform::pipeline::SendKindName(kind) + " " + PrintableLine(platform::text::ToUtf8(known->Name()));
    }
    CComPtr<IPartDiscardControl> control;
    if (part && SUCCEEDED(part->QueryInterface(IID_IPartDiscardControl, reinterpret_cast<void**>(&control))) && control) {
        CComBSTR sentinel, target;
        HRESULT hr = control->GetDiscardProperties(&sentinel, &target);
        if (FAILED(hr)) return line + "DiscardControl (its properties cannot be read)";
        return line + "DiscardControl sentinel=" + PrintableLine(platform::text::ToUtf8(sentinel.m_str)) +
               " target=" + PrintableLine(platform::text::ToUtf8(target.m_str));
    }
    return line + platform::pipeline::SendKindName(kind) + " (an object that is no part)";
}

HRESULT StageTrace::Open(const std::string& path, std::string& error)
{
    _path = path;
    if (path == "-") {
        _file = stdout;
        return S_OK;
    }
    // A file that refuses writing is kept, also from root, as the package's output is.
    if (!package::MayReplaceFile(package::FileBehindLinks(path))) {
        error = Failure(EACCES);
        return STG_E_ACCESSDENIED;
    }
    // A regular file is made (or emptied) and entered for removal as one step, so that a signal that
    // ends the job never leaves a trace cut short; the open does not wait then, as for a FIFO
    // that has no reader yet, which is opened the usual way, untouched by signals' removal.
    struct stat status {};
    int descriptor = -1;
    if (stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) {
        package::SignalsHeld held;
        descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != ENXIO) {
            error = Failure(errno);
            return STG_E_WRITEFAULT;
        }
        if (descriptor >= 0 && fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
            _written = FileIdentity{status.st_dev, status.st_ino};
            _removal.Enter(package::FileBehindLinks(path));
        } else if (descriptor >= 0) {
            close(descriptor);
            descriptor = -1;
        }
    }
    if (descriptor < 0) {
        descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            error = Failure(errno);
            return STG_E_WRITEFAULT;
        }
    } else {
        fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    }
    _file = fdopen(descriptor, "w");
    if (_file == nullptr) {
        error = Failure(errno);
        close(descriptor);
        RemoveWrittenFile();
        return STG_E_WRITEFAULT;
    }
    _ownsFile = true;
    return S_OK;
}

void StageTrace::RemoveWrittenFile()
{
    // The file behind the name, as opened (a link stays), and only while the name still names it.
    if (!_written) return;
    const std::string file = package::FileBehindLinks(_path);
    struct stat status {};
    package::SignalsHeld held;
    if (stat(file.c_str(), &status) == 0 && status.st_dev == _written->device && status.st_ino == _written->inode) unlink(file.c_str());
    _written.reset();
    _removal.Cancel();
}

StageTrace::~StageTrace()
{
    if (_ownsFile && _file) std::fclose(_file);
}

void StageTrace::Record(std::size_t stage, SendKind kind, IUnknown* part)
{
    std::string line = TraceLine(stage, kind, part);
    line += '\n';
    std::lock_guard guard(_lock);
    if (_file && std::fwrite(line.data(), 1, line.size(), _file) != line.size() && _writeError == 0) _writeError = errno ? errno : EIO;
}

HRESULT StageTrace::Close(std::string& error)
{
    std::lock_guard guard(_lock);
    if (_file == nullptr) return S_OK;
    int failure = _writeError;
    if (std::fflush(_file) != 0 && failure == 0) failure = errno;
    if (failure == 0 && std::ferror(_file)) failure = EIO;
    // A trace in a file is on the disk before the job says it is done.
    struct stat status {};
    if (failure == 0 && _ownsFile && fstat(fileno(_file), &status) == 0 && S_ISREG(status.st_mode) && fsync(fileno(_file)) != 0 &&
        errno != EINVAL) {
        failure = errno;
    }
    if (_ownsFile && std::fclose(_file) != 0 && failure == 0) failure = errno;
    _file = nullptr;
    // Whole once closed: a signal from now on leaves it.
    if (failure == 0) _removal.Cancel();
    if (failure != 0) {
        // A trace that lacks lines would pass for the whole record of the job.
        RemoveWrittenFile();
        error = Failure(failure);
        return STG_E_WRITEFAULT;
    }
    return S_OK;
}

std::string StageTrace::Failure(int error) const
{
    return "--trace " + _path + ": cannot be written: " + SystemErrorWords(error);
}

}  // namespace host
