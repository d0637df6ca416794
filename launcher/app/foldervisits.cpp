/*
 * Keeps each entered folder's device and file number in a set; unreadable or unmappable folders
 * always count as new.
 */
#include "foldervisits.h"

#include "platform/win32/drivetable.h"

#include <sys/stat.h>

bool FolderVisits::Enter(const CStdStr& folder) {
  const std::string native = platform::win32::NativeFileName(folder);
  struct stat status {};
  if (native.empty() || stat(native.c_str(), &status) != 0) return true;
  return m_entered.insert({status.st_dev, status.st_ino}).second;
}
