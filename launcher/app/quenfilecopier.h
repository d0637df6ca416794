// One copy run on the copy thread: walks the source tree, asks about existing targets and reports
// each handled file through the hand-off, copies each file whole (or not at all) and counts the
// files that failed.
#pragma once

#include "destinationnames.h"
#include "foldervisits.h"
#include "stdstr.h"

class CopyHandOff;

class QuenFileCopier {
 public:
  QuenFileCopier(CopyHandOff& handOff, const CStdStr& navFoot)
      : m_handOff(handOff), m_navFoot(navFoot) {}

  // Copies `source` (a folder, or a folder + "\*") into `targetFolder` (ending with a backslash).
  // False only when `source` cannot be listed. A folder below it that cannot be listed counts as
  // one file that failed. Stops early, answering true, when cancelled.
  bool recursivelyCopyAllFiles(const CStdStr& source, const CStdStr& targetFolder);
  // Creates the target file's folder with every missing level.
  bool createPath(const CStdStr& targetFile);
  // One file, after the overwrite question when the target exists. False when it failed.
  bool simpleCopy(const CStdStr& sourceFile, const CStdStr& targetFile);

  int CopiedCount() const { return m_copiedCount; }
  // Files that could not be copied, each folder that could not be listed counted as one. A media
  // file whose destination name this run gave to another media file already counts too; nobody is
  // asked about it.
  int FailedCount() const { return m_failedCount; }

 private:
  CopyHandOff& m_handOff;
  CStdStr m_navFoot;
  FolderVisits m_visits;
  DestinationNames m_destinationNames;
  int m_copiedCount = 0;
  int m_failedCount = 0;
  bool m_stopped = false;
};

// Counts the files and folders under `path` (a folder, or a folder + "\*"), both counts added to
// what they hold. False, with a log line, when `path` cannot be listed.
bool GetDirFiles(const CStdStr& path, int& fileCount, int& folderCount);
