// The physical floor of a job: what one thread must do at least to rewrite a package, whatever
// else a program does. Every entry is inflated (or read, when stored), its CRC taken, deflated
// again at the level its flags give (or stored, as it was) and written with a local header, in a
// tight loop over zlib and the file calls; nothing is parsed, nothing is held.
#pragma once

#include <string>

namespace bench {

// False with a one-line `error` on failure.
bool RecompressAtFloor(const std::string& input, const std::string& output, std::string& error);

}  // namespace bench
