// The destination names that one copy run has given to files of the media. Windows names ignore
// the case of letters, so the media of another system may hold two files (A.txt, a.txt), or two
// folders, that name one file of the destination; only the first of them can be copied there. The
// destination's file system may take more names for one file than the drive table tells apart
// (FAT drops the dots that end a name and ignores the case of letters beyond ASCII): a name that
// leads to a file this run has written for another media file is that file's as well.
#pragma once

#include "stdstr.h"

#include <sys/types.h>

#include <ctime>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

class DestinationNames {
 public:
  // True the first time a media file asks for this target (a Windows-form path): the file may
  // take it. False when this run gave the name to another media file already, writes into a
  // folder of that name, or gave a folder on the target's path to a file; names compare as the
  // drive table finds them, ASCII letters in either case alike.
  bool Claim(const CStdStr& targetFile);
  // The file at the target (a Windows-form path) was written for the media file that claimed it.
  void Written(const CStdStr& targetFile);
  // Whether the target leads to a file this run has written for a media file: another name that
  // the destination's file system gives to the same file.
  bool LeadsToWritten(const CStdStr& targetFile) const;

  // A file as its file system tells it apart: device, file number, and the size and time the copy
  // gave it, so that a number the file system gives again to another file is not taken for it.
  using FileIdentity = std::tuple<dev_t, ino_t, off_t, time_t, long>;

 private:
  std::set<FileIdentity> m_written;

  // Folder to the names of the files given to media files there; every folder above one is a key
  // too, so that a file never takes the name of a folder this run writes into.
  std::unordered_map<std::string, std::unordered_set<std::string>> m_folders;
};
