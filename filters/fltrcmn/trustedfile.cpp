#include "trustedfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool IsTrustedOwnerAndMode(const struct stat& info, std::string& reason)
{
    if (info.st_uid != 0 && info.st_uid != geteuid()) {
        reason = "owned by another user";
        return false;
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        reason = "writable by users other than its owner";
        return false;
    }
    return true;
}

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

}  // namespace

bool IsTrustedFile(const std::string& nativePath, std::string& reason)
{
    struct stat info {};
    if (stat(nativePath.c_str(), &info) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return IsTrustedOwnerAndMode(info, reason);
}

bool ReadTrustedFile(const std::string& nativePath, std::size_t limit, std::string& content, std::string& reason, bool* missing)
{
    content.clear();
    if (missing != nullptr) *missing = false;
    const Descriptor file(open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.Get() < 0) {
        if (missing != nullptr) *missing = errno == ENOENT;
        reason = std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (fstat(file.Get(), &info) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = "not a regular file";
        return false;
    }
    if (!IsTrustedOwnerAndMode(info, reason)) return false;
    if (static_cast<unsigned long long>(info.st_size) > limit) {
        reason = "larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    try {
        // One byte more than the limit tells a file that grew past it since fstat.
        content.resize(limit + 1);
        std::size_t size = 0;
        while (size < content.size()) {
            const ssize_t got = read(file.Get(), content.data() + size, content.size() - size);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                reason = std::strerror(errno);
                content.clear();
                return false;
            }
            if (got == 0) break;
            size += static_cast<std::size_t>(got);
        }
        if (size > limit) {
            reason = "larger than " + std::to_string(limit) + " bytes";
            content.clear();
            return false;
        }
        content.resize(size);
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
        content.clear();
        return false;
    }
    return true;
}
