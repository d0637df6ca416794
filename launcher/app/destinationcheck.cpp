#include "destinationcheck.h"

#include "platform/win32/drivetable.h"

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The path with links and "." / ".." resolved as far as it exists.
fs::path Resolved(const std::string& native) {
  std::error_code ignored;
  fs::path path = fs::weakly_canonical(fs::path(native), ignored);
  if (path.empty()) path = fs::path(native).lexically_normal();
  // No trailing separator, so that the last name is the folder's own.
  if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) {
    path = path.parent_path();
  }
  return path;
}

// Whether `inner` is `outer` or lies below it.
bool IsWithin(const fs::path& inner, const fs::path& outer) {
  auto o = outer.begin();
  auto i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // the empty name after a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

}  // namespace

DestinationProblem CheckDestination(const CStdStr& sourceFolder, const CStdStr& destinationFolder) {
  CStdStr destination = destinationFolder;
  destination.Trim();
  if (destination.empty() || destination == "\\") return DestinationProblem::kEmpty;
  // These are ASCII characters that no second byte of a double-byte character takes.
  if (destination.find_first_of("\"?*") != CStdStr::npos) return DestinationProblem::kInvalidName;
  std::string nativeDestination;
  std::string nativeSource;
  if (!platform::win32::MapToNative(destination, nativeDestination)) return DestinationProblem::kNoDrive;
  if (!platform::win32::MapToNative(sourceFolder, nativeSource)) return DestinationProblem::kNone;
  const fs::path source = Resolved(nativeSource);
  const fs::path top = Resolved(nativeDestination) / source.filename();
  if (IsWithin(top, source) || IsWithin(source, top)) return DestinationProblem::kOverlapsSource;
  return DestinationProblem::kNone;
}

const char* DestinationProblemText(DestinationProblem problem) {
  switch (problem) {
    case DestinationProblem::kEmpty: return "Please choose a folder to copy the files to.";
    case DestinationProblem::kNoDrive: return "The chosen folder is not on a drive of this computer.";
    case DestinationProblem::kOverlapsSource:
      return "The files cannot be copied into that folder: the copy would overlap the source "
             "folder.";
    case DestinationProblem::kInvalidName:
      return "The files cannot be copied into that folder: its name holds a character that folder "
             "names cannot hold here (\", ?, * or one that the system's code page lacks).";
    case DestinationProblem::kNone: break;
  }
  return "";
}
