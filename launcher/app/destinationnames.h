// The destination names that one copy run has given to files of the media. Windows names ignore
// the case of letters, so the media of another system may hold two files (A.txt, a.txt), or two
// folders, that name one file of the destination; only the first of them can be copied there.
#pragma once

#include "stdstr.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

class DestinationNames {
 public:
  // True the first time a media file asks for this target (a Windows-form path): the file may
  // take it. False when this run gave the name to another media file already, writes into a
  // folder of that name, or gave a folder on the target's path to a file; names compare as the
  // drive table finds them, ASCII letters in either case alike.
  bool Claim(const CStdStr& targetFile);

 private:
  // Folder to the names of the files given to media files there; every folder above one is a key
  // too, so that a file never takes the name of a folder this run writes into.
  std::unordered_map<std::string, std::unordered_set<std::string>> m_folders;
};
