#include "quenfilecopier.h"

#include "copyhandoff.h"
#include "debuglog.h"
#include "fileop.h"
#include "pathobject.h"
#include "screentexts.h"

#include "platform/win32/filemanip.h"
#include "platform/win32/windowsname.h"

#include <ostream>

namespace {

// Replace a locked target by renaming it aside; recheck versions and times when it is locked.
constexpr unsigned kCopyFlags = kCopySharingIsLock | kCopyRecheckWhenLocked;

bool IsFolder(const DirIterator& entry) {
  return (entry.GetFindData().dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CountTree(const CStdStr& path, int& fileCount, int& folderCount, FolderVisits& visits) {
  DirIterator entry{PathObject(path)};
  if (!entry.IsValid()) {
    GetDebugLog().Line() << "FileAction::GetDirFiles: Source path is invalid: " << path << std::endl;
    return false;
  }
  do {
    if (entry.IsDots()) continue;
    if (IsFolder(entry)) {
      const CStdStr folder = entry.GetEntry().GetPath();
      if (!visits.Enter(folder)) continue;
      ++folderCount;
      CountTree(folder + "\\*", fileCount, folderCount, visits);
    } else {
      ++fileCount;
    }
  } while (entry.Next());
  return true;
}

}  // namespace

bool GetDirFiles(const CStdStr& path, int& fileCount, int& folderCount) {
  FolderVisits visits;
  return CountTree(path, fileCount, folderCount, visits);
}

bool QuenFileCopier::recursivelyCopyAllFiles(const CStdStr& source, const CStdStr& targetFolder) {
  DirIterator entry{PathObject(source)};
  if (!entry.IsValid()) {
    GetDebugLog().Line() << "FileAction::recursivelyCopyAllFiles: Source path is invalid: " << source
                         << std::endl;
    return false;
  }
  do {
    if (m_stopped) break;
    if (entry.IsDots()) continue;
    const CStdStr name = entry.GetFileName();
    const CStdStr path = entry.GetEntry().GetPath();
    if (IsFolder(entry)) {
      if (!m_visits.Enter(path)) {
        GetDebugLog().Line() << "Quenlo::Folder reached again through a link, not copied again: "
                             << path << std::endl;
        continue;
      }
      // A drive root is the one folder without a name: its entries go straight into the target.
      if (!recursivelyCopyAllFiles(path + "\\*", name.empty() ? targetFolder : targetFolder + name + "\\")) {
        // Its files are missing from the copy as surely as a file that cannot be read, so the
        // installer must not start either. How many there are is not known: it counts as one.
        ++m_failedCount;
        GetDebugLog().Line() << "Quenlo::Folder could not be listed, counted as one file not copied: "
                             << path << std::endl;
      }
      continue;
    }
    const CStdStr target = targetFolder + name;
    // A name without a Windows form ("?" where it has none) opens nothing and fails below; any
    // other name is this media file's alone in the destination, or the file is not copied.
    if (!platform::win32::HoldsWildcard(name) && !m_destinationNames.Claim(target)) {
      ++m_failedCount;
      GetDebugLog().Line() << "Quenlo::Not copied, another media file has its name in the destination: "
                           << path << std::endl;
    } else if (!simpleCopy(path, target) && !m_stopped) {
      ++m_failedCount;
    }
    if (m_stopped) break;
    ++m_copiedCount;
    if (!m_handOff.ReportProgress(m_copiedCount, ProgressPageText(m_navFoot, name))) {
      m_stopped = true;
    }
  } while (entry.Next());
  return true;
}

bool QuenFileCopier::createPath(const CStdStr& targetFile) {
  const PathObject target(targetFile);
  if (FileOp::DirectoryExists(target, true)) return true;
  GetDebugLog().Line() << "FileAction::createPath: failed to create path " << target.GetDirectory()
                       << "." << std::endl;
  return false;
}

bool QuenFileCopier::simpleCopy(const CStdStr& sourceFile, const CStdStr& targetFile) {
  if (!createPath(targetFile)) return false;
  const PathObject source(sourceFile);
  const PathObject target(targetFile);
  if (FileOp::PathExists(target)) {
    // Another name for a file this run has just written: nobody is asked to replace it.
    if (m_destinationNames.LeadsToWritten(targetFile)) {
      GetDebugLog().Line() << "Quenlo::Not copied, the destination gives its name to another media file's copy: "
                           << sourceFile << std::endl;
      return false;
    }
    bool overwrite = false;
    if (!m_handOff.AskOverwrite(target.GetFileName(), overwrite)) {
      m_stopped = true;
      return true;
    }
    if (!overwrite) return true;
    const int version = FileOp::CompareVersion(source, target);
    if (version < 0) return true;
    // An equal version is replaced unless the source was written earlier.
    if (version == 0 && FileOp::IsNewerTime(source, target) < 0) return true;
  }
  if (!FileOp::Copy(source, target, kCopyFlags, m_handOff.CancelToken())) {
    if (m_handOff.Cancelled()) {
      m_stopped = true;
      return true;
    }
    GetDebugLog().Line() << "FileAction::simpleCopy: could not copy file " << sourceFile << "."
                         << std::endl;
    return false;
  }
  const DWORD attributes = GetFileAttributesA(targetFile.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    SetFileAttributesA(targetFile.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  m_destinationNames.Written(targetFile);
  GetDebugLog().Line() << targetFile << std::endl;
  return true;
}
