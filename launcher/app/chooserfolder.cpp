#include "chooserfolder.h"

#include "platform/win32/drivetable.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

// The root of the drive that holds the mapped path: the longest that it lies in.
std::string DriveRootOf(const std::string& native) {
  std::string best;
  for (const platform::win32::Drive& drive : platform::win32::Drives()) {
    const std::string& root = drive.root;
    const bool holds = root == "/" || (native.compare(0, root.size(), root) == 0 &&
                                       (native.size() == root.size() || native[root.size()] == '/'));
    if (holds && root.size() >= best.size()) best = root;
  }
  return best;
}

}  // namespace

std::string ChooserStartFolder(const CStdStr& folder) {
  CStdStr path = folder;
  path.Trim();
  if (path.empty()) return {};
  // The path is mapped once ("." and ".." resolved, the case of each name that exists found), and
  // the folders on its way are then walked down from the drive's root, each opened from the one
  // above it: a folder of many levels, most of them missing, costs its length once, not once for
  // every level climbed.
  std::string native;
  if (!platform::win32::MapToNative(path, native)) return {};
  std::string deepest = DriveRootOf(native);
  if (deepest.empty()) return {};
  int at = ::open(deepest.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (at < 0) return {};
  for (size_t start = deepest == "/" ? 1 : deepest.size() + 1; start < native.size();) {
    size_t end = native.find('/', start);
    if (end == std::string::npos) end = native.size();
    const std::string name = native.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    const int below = ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (below < 0) break;
    ::close(at);
    at = below;
    if (deepest != "/") deepest += '/';
    deepest += name;
  }
  ::close(at);
  return deepest;
}
