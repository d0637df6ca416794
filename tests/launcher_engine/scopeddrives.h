// Runs a test on drives of its own: C: and D: (a CD-ROM) are fresh temporary folders, named by
// XPSDRV_DRIVES; the current folder starts at "C:\". The earlier setting comes back at the end.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/win32/drivetable.h"

class ScopedDrives {
public:
    ScopedDrives()
    {
        if (const char* old = std::getenv(platform::win32::kDrivesVariable)) old_ = old;
        base_ = std::filesystem::temp_directory_path() / ("quenlo-drives-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::create_directories(base_ / "c");
        std::filesystem::create_directories(base_ / "d");
        std::string table = "C=" + (base_ / "c").string() + ";D=" + (base_ / "d").string() + "|cdrom";
        setenv(platform::win32::kDrivesVariable, table.c_str(), 1);
        platform::win32::ReloadDrives();
        SetCurrentDirectoryA("C:\\");
    }
    ~ScopedDrives()
    {
        if (old_) setenv(platform::win32::kDrivesVariable, old_->c_str(), 1);
        else unsetenv(platform::win32::kDrivesVariable);
        platform::win32::ReloadDrives();
        std::error_code error;
        std::filesystem::permissions(base_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
        std::filesystem::remove_all(base_, error);
    }
    ScopedDrives(const ScopedDrives&) = delete;
    ScopedDrives& operator=(const ScopedDrives&) = delete;

    std::filesystem::path C() const { return base_ / "c"; }
    std::filesystem::path D() const { return base_ / "d"; }

    // Creates a file (and its folders) below a drive folder.
    static void WriteFile(const std::filesystem::path& path, const std::string& content = "x")
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    static std::string ReadFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    static inline int counter_ = 0;
    std::optional<std::string> old_;
    std::filesystem::path base_;
};
