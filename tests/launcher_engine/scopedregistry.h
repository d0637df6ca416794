// Runs a test on a registry store of its own: a fresh file named by XPSDRV_REGISTRY; the earlier
// setting comes back at the end of the scope.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/win32/registrystore.h"

class ScopedRegistry {
public:
    ScopedRegistry()
    {
        if (const char* old = std::getenv(platform::win32::kRegistryVariable)) old_ = old;
        folder_ = std::filesystem::temp_directory_path() / ("quenlo-registry-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::create_directories(folder_);
        setenv(platform::win32::kRegistryVariable, File().c_str(), 1);
    }
    ~ScopedRegistry()
    {
        if (old_) setenv(platform::win32::kRegistryVariable, old_->c_str(), 1);
        else unsetenv(platform::win32::kRegistryVariable);
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
    ScopedRegistry(const ScopedRegistry&) = delete;
    ScopedRegistry& operator=(const ScopedRegistry&) = delete;

    std::string File() const { return (folder_ / "registry.txt").string(); }
    std::string Content() const
    {
        std::ifstream in(File(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A store as a user's editor or an earlier version left it, byte for byte.
    void Write(const std::string& content) const
    {
        std::ofstream out(File(), std::ios::binary);
        out << content;
    }

private:
    static inline int counter_ = 0;
    std::optional<std::string> old_;
    std::filesystem::path folder_;
};
