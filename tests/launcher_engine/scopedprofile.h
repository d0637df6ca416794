// Runs a test under an OS-facts profile of its own: the lines are written to a temporary file
// named by XPSDRV_PROFILE; the earlier setting comes back at the end of the scope.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

#include "platform/win32/osprofile.h"

class ScopedProfile {
public:
    explicit ScopedProfile(const std::string& lines)
    {
        if (const char* old = std::getenv(platform::win32::kProfileVariable)) old_ = old;
        path_ = std::filesystem::temp_directory_path() / ("quenlo-profile-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::ofstream(path_) << lines;
        setenv(platform::win32::kProfileVariable, path_.c_str(), 1);
        platform::win32::ReloadProfile();
    }
    ~ScopedProfile()
    {
        if (old_) setenv(platform::win32::kProfileVariable, old_->c_str(), 1);
        else unsetenv(platform::win32::kProfileVariable);
        std::filesystem::remove(path_);
        platform::win32::ReloadProfile();
    }
    ScopedProfile(const ScopedProfile&) = delete;
    ScopedProfile& operator=(const ScopedProfile&) = delete;

private:
    static inline int counter_ = 0;
    std::optional<std::string> old_;
    std::filesystem::path path_;
};
