#include "trustedfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool IsTrustedFile(const std::string& nativePath, std::string& reason)
{
    struct stat info {};
    if (stat(nativePath.c_str(), &info) != 0) {
        reason = std::strerror(errno);
        return false;
    }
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
