// The folder a benchmark writes its jobs and outputs in.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace bench {

// Where benchmarks write their jobs by default: $TMPDIR, else /tmp.
std::string DefaultWorkFolder();

// A new folder in `parent` for one run, named `prefix` and "-" and six characters that make it
// new, so that runs side by side never share one; nothing when it cannot be made.
std::optional<std::filesystem::path> MakeWorkFolder(const std::string& parent, const std::string& prefix);

}  // namespace bench
