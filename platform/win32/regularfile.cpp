#include "platform/win32/regularfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace platform::win32 {

namespace {

// Closes the descriptor however the read ends.
class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : _fd(fd) {}
    ~Descriptor()
    {
        if (_fd >= 0) close(_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const noexcept { return _fd; }

private:
    int _fd;
};

RegularFileRead Failed(RegularFileRead::Problem problem, std::string& content, int error = 0, mode_t mode = 0)
{
    content.clear();
    return RegularFileRead{problem, error, mode};
}

}  // namespace

int OpenRegularFile(const std::string& path, int flags, mode_t mode, struct stat* opened, RegularOpen how)
{
    struct stat status {};
    // A look first, so that a device is not even opened; a missing name is for the open to judge.
    if (how == RegularOpen::kCareful && stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        if (opened != nullptr) *opened = status;
        errno = EACCES;
        return -1;
    }
    int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    // A file under another's lease (only a regular file has one) refuses an open that does not
    // wait, after starting the lease's break: this open waits for the break, as any open does, for
    // at most the system's lease-break time.
    if (fd < 0 && errno == EWOULDBLOCK && (flags & O_NONBLOCK) == 0) fd = open(path.c_str(), flags | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    const bool looked = fstat(fd, &status) == 0;
    if (!looked || !S_ISREG(status.st_mode)) {
        const int error = looked ? EACCES : errno;
        close(fd);
        if (looked && opened != nullptr) *opened = status;
        errno = error;
        return -1;
    }
    // Back to waiting reads and writes: only the open was not to wait. The status flags that can
    // change are set as asked, without O_NONBLOCK.
    if (how == RegularOpen::kCareful && (flags & O_NONBLOCK) == 0 && fcntl(fd, F_SETFL, flags & (O_APPEND | O_DIRECT | O_NOATIME)) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    if (opened != nullptr) *opened = status;
    return fd;
}

std::FILE* OpenRegularStream(const std::string& path, const char* mode)
{
    if (mode == nullptr || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) {
        errno = EINVAL;
        return nullptr;
    }
    const bool update = std::strchr(mode, '+') != nullptr;
    int flags = update ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    if (mode[0] == 'w') flags |= O_CREAT | O_TRUNC;
    if (mode[0] == 'a') flags |= O_CREAT | O_APPEND;
    const int fd = OpenRegularFile(path, flags);
    if (fd < 0) return nullptr;
    std::FILE* stream = fdopen(fd, mode);
    if (stream == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return stream;
}

namespace {

// Opens the file for reading as a file of outside must be read: only a regular file, and neither
// the open nor the reads wait. A file of /proc that waits for data (the kernel's messages) then
// fails its read instead of holding the reader. A careful open left the descriptor waiting; the
// quick one did not.
RegularFileRead OpenToRead(const std::string& path, RegularOpen how, int& fd, struct stat& status)
{
    using Problem = RegularFileRead::Problem;
    fd = OpenRegularFile(path, O_RDONLY, 0, &status, how);
    if (fd < 0) {
        if (errno == EACCES && status.st_mode != 0 && !S_ISREG(status.st_mode)) return RegularFileRead{Problem::NotRegular, 0, status.st_mode};
        return RegularFileRead{Problem::Open, errno, 0};
    }
    if (how == RegularOpen::kCareful && fcntl(fd, F_SETFL, O_NONBLOCK) != 0) return RegularFileRead{Problem::Read, errno, 0};
    return RegularFileRead{};
}

// Reads up to `limit` + 1 bytes, so that the caller can tell a file that goes on past the limit;
// `size` is what the file's status said, the first guess of what there is to read.
RegularFileRead ReadUpTo(int fd, std::size_t limit, off_t size, std::string& content)
{
    using Problem = RegularFileRead::Problem;
    try {
        content.resize(limit < static_cast<std::size_t>(size) + 1 ? limit + 1 : static_cast<std::size_t>(size) + 1);
        std::size_t got = 0;
        for (;;) {
            if (got == content.size()) {
                if (got > limit) break;
                content.resize(std::min(limit + 1, got * 2));
            }
            const ssize_t count = ::read(fd, content.data() + got, content.size() - got);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) return Failed(Problem::Read, content, errno);
            if (count == 0) break;
            got += static_cast<std::size_t>(count);
        }
        content.resize(got);
    } catch (const std::bad_alloc&) {
        return Failed(Problem::Memory, content);
    }
    return RegularFileRead{};
}

}  // namespace

RegularFileRead ReadRegularFile(const std::string& path, std::size_t limit, std::string& content,
                                const std::function<bool(const struct stat&)>& accept, RegularOpen how)
{
    using Problem = RegularFileRead::Problem;
    content.clear();
    struct stat status {};
    int fd = -1;
    const RegularFileRead opened = OpenToRead(path, how, fd, status);
    const Descriptor file(fd);
    if (opened.problem != Problem::None) return opened;
    if (accept && !accept(status)) return Failed(Problem::Refused, content, 0, status.st_mode);
    if (static_cast<unsigned long long>(status.st_size) > limit) return Failed(Problem::TooLarge, content);
    const RegularFileRead result = ReadUpTo(file.Get(), limit, status.st_size, content);
    // One byte more than the limit tells a file that grew past it since its status was read.
    if (result.problem == Problem::None && content.size() > limit) return Failed(Problem::TooLarge, content);
    return result;
}

RegularFileRead ReadRegularFileStart(const std::string& path, std::size_t limit, std::string& content, bool& more, RegularOpen how)
{
    using Problem = RegularFileRead::Problem;
    content.clear();
    more = false;
    struct stat status {};
    int fd = -1;
    const RegularFileRead opened = OpenToRead(path, how, fd, status);
    const Descriptor file(fd);
    if (opened.problem != Problem::None) return opened;
    const RegularFileRead result = ReadUpTo(file.Get(), limit, status.st_size, content);
    if (result.problem == Problem::None && content.size() > limit) {
        more = true;
        content.resize(limit);
    }
    return result;
}

}  // namespace platform::win32
