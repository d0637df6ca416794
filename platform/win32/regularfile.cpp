#include "platform/win32/regularfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

RegularFileRead ReadRegularFile(const std::string& path, std::size_t limit, std::string& content,
                                const std::function<bool(const struct stat&)>& accept)
{
    using Problem = RegularFileRead::Problem;
    content.clear();
    // Without waiting: a FIFO with no writer must not hold the caller at the open.
    const Descriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0) return Failed(Problem::Open, content, errno);
    struct stat status {};
    if (fstat(file.Get(), &status) != 0) return Failed(Problem::Status, content, errno);
    if (!S_ISREG(status.st_mode)) return Failed(Problem::NotRegular, content, 0, status.st_mode);
    if (accept && !accept(status)) return Failed(Problem::Refused, content, 0, status.st_mode);
    if (static_cast<unsigned long long>(status.st_size) > limit) return Failed(Problem::TooLarge, content);
    try {
        // One byte more than the limit tells a file that grew past it since fstat.
        content.resize(limit < static_cast<std::size_t>(status.st_size) + 1 ? limit + 1 : static_cast<std::size_t>(status.st_size) + 1);
        std::size_t size = 0;
        for (;;) {
            if (size == content.size()) {
                if (size > limit) break;
                content.resize(std::min(limit + 1, size * 2));
            }
            const ssize_t got = read(file.Get(), content.data() + size, content.size() - size);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return Failed(Problem::Read, content, errno);
            if (got == 0) break;
            size += static_cast<std::size_t>(got);
        }
        if (size > limit) return Failed(Problem::TooLarge, content);
        content.resize(size);
    } catch (const std::bad_alloc&) {
        return Failed(Problem::Memory, content);
    }
    return RegularFileRead{};
}

}  // namespace platform::win32
