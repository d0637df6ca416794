// A ZIP written from parts held in memory, for the benchmarks that build small or odd packages
// part by part (the long synthetic jobs are streamed by xpsjobwriter.h instead).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace bench {

// Each part's ZIP entry name (no leading "/") and its bytes, in the order they are written.
using Parts = std::vector<std::pair<std::string, std::string>>;

enum class PartCompression { Deflated, Stored };

// Writes `parts` as a new ZIP at `path`, replacing what was there; false, with `error` saying why,
// when it cannot.
bool WriteZip(const std::string& path, const Parts& parts, std::string& error,
              PartCompression compression = PartCompression::Deflated);

}  // namespace bench
