#include "pathobject.h"

#include <cstring>

#include "platform/text/wide.h"

namespace {

constexpr std::size_t kDriveRoom = 3;
constexpr std::size_t kPartRoom = 256;

// Narrow bytes through the wide splitter, one unit per byte, so every byte comes back as it was.
std::u16string Widen(const CStdStr& text)
{
    std::u16string wide;
    wide.reserve(text.size());
    for (char c : text) wide.push_back(static_cast<unsigned char>(c));
    return wide;
}

CStdStr Narrow(const WCHAR* text)
{
    CStdStr narrow;
    for (; *text; ++text) narrow.push_back(static_cast<char>(*text));
    return narrow;
}

}  // namespace

bool SplitPath(const CStdStr& path, CStdStr& drive, CStdStr& directory, CStdStr& baseName, CStdStr& extension)
{
    WCHAR d[kDriveRoom], dir[kPartRoom], name[kPartRoom], ext[kPartRoom];
    std::u16string wide = Widen(path);
    int result = _wsplitpath_s(wide.c_str(), d, kDriveRoom, dir, kPartRoom, name, kPartRoom, ext, kPartRoom);
    drive = Narrow(d);
    directory = Narrow(dir);
    baseName = Narrow(name);
    extension = Narrow(ext);
    return result == 0;
}

PathObject::PathObject(const CStdStr& path) { Set(path); }

PathObject::PathObject(const char* path) { Set(CStdStr(path)); }

bool PathObject::Set(const CStdStr& path)
{
    CStdStr text(path);
    text.TrimLeft().TrimRight();
    if (text.empty()) return false;
    CStdStr drive, directory, baseName, extension;
    SplitPath(text, drive, directory, baseName, extension);
    directory_ = drive + directory;
    NormalizeSeparators();
    RemoveTrailingSeparator();
    fileName_ = baseName + extension;
    return true;
}

bool PathObject::SetFileName(const CStdStr& name)
{
    fileName_ = name;
    return true;
}

bool PathObject::SetDirectory(const CStdStr& directory)
{
    directory_ = directory;
    NormalizeSeparators();
    RemoveTrailingSeparator();
    return true;
}

void PathObject::AppendDirectory(const CStdStr& text)
{
    if (text.empty()) return;
    CStdStr level(text);
    level.Replace('/', '\\');
    if (level.compare(0, kPathSeparator.size(), kPathSeparator) != 0) level = kPathSeparator + level;
    directory_ += level;
    RemoveTrailingSeparator();
}

CStdStr PathObject::GetPath() const
{
    if (fileName_.empty()) return directory_;
    return directory_ + kPathSeparator + fileName_;
}

PathObject PathObject::GetParent() const
{
    CStdStr drive, directory, baseName, extension;
    SplitPath(directory_, drive, directory, baseName, extension);
    return PathObject(drive + directory);
}

int PathObject::Compare(const PathObject& other) const
{
    int order = CompareStringsNoCase(directory_.c_str(), other.directory_.c_str());
    if (order == 0) order = fileName_.CompareNoCase(other.fileName_.c_str());
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

void PathObject::NormalizeSeparators() { directory_.Replace('/', '\\'); }

void PathObject::RemoveTrailingSeparator()
{
    if (directory_.size() >= kPathSeparator.size() &&
        directory_.compare(directory_.size() - kPathSeparator.size(), kPathSeparator.size(), kPathSeparator) == 0)
        directory_.erase(directory_.size() - kPathSeparator.size());
}

void SplitPathRoot(const CStdStr& path, CStdStr& root, CStdStr& rest)
{
    root.clear();
    rest.clear();
    int colon = path.Find(kDriveDelimiter.c_str(), 0);
    if (colon > 0) {
        root = path.Left(colon + 1);
        rest = path.Mid(colon + 1);
    } else if (path.compare(0, 2, "\\\\") == 0) {
        int server = path.Find(kPathSeparator.c_str(), 2);
        if (server > 2) {
            int share = path.Find(kPathSeparator.c_str(), server + 1);
            if (share >= 0) {
                root = path.Left(share);
                rest = path.Mid(share);
            }
        }
    }
    if (root.empty()) rest = path;
}

DirIterator::DirIterator(const PathObject& pattern) : directory_(pattern.GetDirectory())
{
    handle_ = FindFirstFileA(pattern.GetPath().c_str(), &data_);
    valid_ = handle_ != INVALID_HANDLE_VALUE;
}

DirIterator::~DirIterator() { Close(); }

bool DirIterator::Next()
{
    if (!valid_) return false;
    valid_ = FindNextFileA(handle_, &data_) != FALSE;
    return valid_;
}

bool DirIterator::IsDots() const
{
    return valid_ && (std::strcmp(data_.cFileName, ".") == 0 || std::strcmp(data_.cFileName, "..") == 0);
}

CStdStr DirIterator::GetFileName() const { return valid_ ? CStdStr(data_.cFileName) : CStdStr(); }

PathObject DirIterator::GetEntry() const
{
    PathObject entry;
    entry.SetDirectory(directory_);
    entry.SetFileName(GetFileName());
    return entry;
}

void DirIterator::Close()
{
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    valid_ = false;
    directory_.clear();
}
