/*
 * Decides whether a link target may be opened and hands it to the desktop. Web and mail addresses
 * pass by their scheme; any other target must be an existing regular file that has no execute bit
 * and is not a .desktop entry.
 */
#include "linkopener.h"

#include <wx/filename.h>
#include <wx/utils.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsWebAddress(const wxString& target) {
  const wxString lower = target.Lower();
  return lower.StartsWith("http://") || lower.StartsWith("https://") || lower.StartsWith("mailto:");
}

// The local path of a document target, or empty when the target is no plain, non-executable file.
wxString DocumentPath(const wxString& target) {
  wxString path = target;
  if (path.Lower().StartsWith("file://")) {
    // A file URL is turned into a local path before it is checked.
    path = wxFileName::URLToFileName(path).GetFullPath();
  }
  if (path.empty() || path.Lower().EndsWith(".desktop")) {
    return {};
  }
  const wxScopedCharBuffer native = path.fn_str();
  struct stat info{};
  // stat follows symbolic links, so a link is judged by the file it points to.
  if (!native || stat(native, &info) != 0 || !S_ISREG(info.st_mode)) {
    return {};
  }
  // Any one of the three execute bits rejects the file, whoever may run it.
  if ((info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) {
    return {};
  }
  return path;
}

}  // namespace

bool IsOpenableTarget(const wxString& target) {
  return IsWebAddress(target) || !DocumentPath(target).empty();
}

bool OpenWithDesktop(const wxString& target) {
  if (IsWebAddress(target)) {
    return wxLaunchDefaultBrowser(target);
  }
  const wxString path = DocumentPath(target);
  // The path is checked again at the moment of opening, not taken from an earlier
  // IsOpenableTarget.
  return !path.empty() && wxLaunchDefaultApplication(path);
}
