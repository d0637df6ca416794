#include "destinationnames.h"

#include "platform/text/ansi.h"
#include "platform/win32/drivetable.h"

#include <sys/stat.h>

#include <optional>
#include <vector>

namespace {

// The path as the drive table compares it: in UTF-8, where no byte of a character beyond ASCII is
// a letter or a separator, with the ASCII letters in upper case.
std::string Key(const CStdStr& path) {
  std::string key = platform::text::AnsiToUtf8(path);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '/') c = '\\';
  }
  return key;
}

std::string FolderOf(const std::string& key) {
  const size_t cut = key.rfind('\\');
  return cut == std::string::npos ? std::string() : key.substr(0, cut);
}

// The file a target names, as its file system tells it apart; none when there is none. A link is
// its own file: the copy replaces a link, never the file it leads to.
std::optional<DestinationNames::FileIdentity> IdentityOf(const CStdStr& targetFile) {
  std::string native;
  struct stat status {};
  if (!platform::win32::MapToNative(targetFile, native) || lstat(native.c_str(), &status) != 0) return std::nullopt;
  return std::make_tuple(status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
}

}  // namespace

void DestinationNames::Written(const CStdStr& targetFile) {
  if (const auto identity = IdentityOf(targetFile)) m_written.insert(*identity);
}

bool DestinationNames::LeadsToWritten(const CStdStr& targetFile) const {
  if (m_written.empty()) return false;
  const auto identity = IdentityOf(targetFile);
  return identity && m_written.count(*identity) != 0;
}

bool DestinationNames::Claim(const CStdStr& targetFile) {
  const std::string key = Key(targetFile);
  // A folder this run writes into.
  if (m_folders.count(key) != 0) return false;
  const std::string folder = FolderOf(key);
  const std::string name = key.substr(folder.size());
  if (auto known = m_folders.find(folder); known != m_folders.end()) {
    if (known->second.count(name) != 0) return false;
    known->second.insert(name);
    return true;
  }
  // The folders that this file is the first to go into, each looked at once in the run: none of
  // them may have the name of a file of this run.
  std::vector<std::string> fresh;
  for (std::string level = folder; !level.empty() && m_folders.count(level) == 0; level = FolderOf(level)) {
    const std::string parent = FolderOf(level);
    if (auto above = m_folders.find(parent); above != m_folders.end() && above->second.count(level.substr(parent.size())) != 0) {
      return false;
    }
    fresh.push_back(level);
  }
  for (const std::string& level : fresh) m_folders.try_emplace(level);
  m_folders[folder].insert(name);
  return true;
}
