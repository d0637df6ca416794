// The benchmark's baseline: what any program that rewrites an XPS package cannot avoid doing.
// Every entry of a ZIP file is inflated and deflated again into a new ZIP file, streaming one
// entry at a time, with nothing parsed.
#pragma once

#include <string>

namespace bench {

// `level` 1..9, or 0 for zlib's default. False with a one-line `error` on failure.
bool RecompressZip(const std::string& input, const std::string& output, int level, std::string& error);

}  // namespace bench
