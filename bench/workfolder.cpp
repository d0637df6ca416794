/*
 * Picks the parent folder for benchmark output and creates a fresh subfolder in it with mkdtemp.
 */
#include "bench/workfolder.h"

#include <stdlib.h>

#include <cstdlib>

namespace bench {

std::string DefaultWorkFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != 0 ? tmp : "/tmp";
}

std::optional<std::filesystem::path> MakeWorkFolder(const std::string& parent, const std::string& prefix)
{
    std::string pattern = (std::filesystem::path(parent) / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the trailing XXXXXX in place.
    if (mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    return std::filesystem::path(pattern);
}

}  // namespace bench
