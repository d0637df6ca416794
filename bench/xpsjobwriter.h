// Writes synthetic XPS print jobs: one fixed document of N pages, each page with an image and a
// font (shared by all pages or its own), page markup of a chosen size, optional print tickets.
// Parts are deflated as in real packages and produced while the archive is written, so memory
// stays small whatever the page count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

struct XpsJobOptions {
    int pages = 1;
    bool sharedResources = true;  // false: every page has an image and a font of its own
    int ownImageEvery = 0;        // with shared resources: every Nth page has an image of its own
    std::size_t markupBytes = 8192;
    std::size_t imageBytes = 16384;
    std::size_t fontBytes = 4096;
    bool printTickets = false;  // a job, a document and a ticket per page
    // Every page has a remote resource dictionary of its own whose brush paints the page's image.
    bool remoteDictionaries = false;
    int compressionLevel = 0;   // 1..9, 0 for zlib's default
};

// Limits that keep a mistyped option from filling the disk.
inline constexpr int kMaxPages = 1000000;
inline constexpr std::size_t kMaxPartBytes = 64u << 20;

// False with a one-line `error` when the options are out of range or the file cannot be written;
// the output path is left as it was then.
bool WriteXpsJob(const std::string& path, const XpsJobOptions& options, std::string& error);

}  // namespace bench
