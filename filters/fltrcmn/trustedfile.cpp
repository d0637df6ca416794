/*
 * Decides whether a file may be used by looking at its status. IsTrustedFile stats the path.
 * ReadTrustedFile lets ReadRegularFile open and read the file and apply the same owner and mode
 * test to it, then turns each kind of problem into a readable reason.
 */
#include "trustedfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/win32/regularfile.h"

namespace {

constexpr const char* kNotARegularFile = "not a regular file";

// The owner must be root or the effective user; a mode such as 0644 passes, while 0664 fails on
// the group write bit.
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

}  // namespace

bool IsTrustedFile(const std::string& nativePath, std::string& reason)
{
    struct stat info {};
    if (stat(nativePath.c_str(), &info) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = kNotARegularFile;
        return false;
    }
    return IsTrustedOwnerAndMode(info, reason);
}

bool ReadTrustedFile(const std::string& nativePath, std::size_t limit, std::string& content, std::string& reason, bool* missing)
{
    using Problem = platform::win32::RegularFileRead::Problem;
    if (missing != nullptr) *missing = false;
    const platform::win32::RegularFileRead result = platform::win32::ReadRegularFile(
        nativePath, limit, content, [&](const struct stat& info) { return IsTrustedOwnerAndMode(info, reason); });
    switch (result.problem) {
    case Problem::None:
        return true;
    case Problem::Open:
        // Only a failed open with ENOENT counts as missing; every other failure is a refusal.
        if (missing != nullptr) *missing = result.error == ENOENT;
        reason = std::strerror(result.error);
        break;
    case Problem::Read:
        reason = std::strerror(result.error);
        break;
    case Problem::NotRegular:
        reason = kNotARegularFile;
        break;
    case Problem::Refused:
        break;  // the reason is the trust check's
    case Problem::TooLarge:
        reason = "larger than " + std::to_string(limit) + " bytes";
        break;
    case Problem::Memory:
        reason = "out of memory";
        break;
    }
    return false;
}
