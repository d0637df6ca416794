#include "chooserfolder.h"

#include "platform/text/dbcs.h"
#include "platform/win32/drivetable.h"

#include <filesystem>

std::string ChooserStartFolder(const CStdStr& folder) {
  CStdStr path = folder;
  path.Trim();
  while (!path.empty()) {
    std::string native;
    if (!platform::win32::MapToNative(path, native)) return {};
    std::error_code error;
    if (std::filesystem::is_directory(native, error)) return native;
    const size_t cut = platform::text::FindLastAnsiCharOf(path, "\\/");
    if (cut == CStdStr::npos) return {};
    // "C:\x" goes up to the drive's root, "C:\", not to the drive's current folder "C:"; "\x"
    // to the current drive's root.
    CStdStr parent = path.substr(0, cut == 0 ? 1 : cut);
    if (parent.size() == 2 && parent[1] == ':') parent += "\\";
    if (parent == path) return {};
    path = parent;
  }
  return {};
}
