/*
 * Splits and rebuilds Windows paths for PathObject, which keeps a directory part with "\"
 * separators and no trailing separator, and a file-name part. Set and SetDirectory convert "/" and
 * drop one trailing separator, and AppendDirectory does the same for the text it adds, so GetPath
 * joins the two parts with one "\". SplitPath does the byte-level split, aware of double-byte
 * characters, and GetParent reuses it on the directory alone. DirIterator wraps a
 * FindFirstFileA/FindNextFileA search whose current entry sits in data_ while valid_ is true.
 */
#include "pathobject.h"

#include <cstring>

#include "platform/text/dbcs.h"

namespace {

// These match the C runtime splitter's fixed buffers: two bytes for a drive such as "C:" and 255
// for each other part. A longer part makes SplitPath fail.
constexpr std::size_t kDriveRoom = 2;
constexpr std::size_t kPartRoom = 255;

}  // namespace

// The C runtime's splitter walks narrow text by character in the ANSI code page: a "\" or "." that
// is the second byte of a double-byte character splits nothing.
bool SplitPath(const CStdStr& path, CStdStr& drive, CStdStr& directory, CStdStr& baseName, CStdStr& extension)
{
    const std::string_view text(path);
    std::size_t driveLength = 0;
    // A drive is taken only when the path starts with a single-byte character followed by ':'.
    if (text.size() >= 2 && text[1] == ':' && !IsDBCSLeadByte(static_cast<BYTE>(text[0]))) driveLength = 2;
    const std::string_view rest = text.substr(driveLength);
    const std::size_t lastSeparator = platform::text::FindLastAnsiCharOf(rest, "\\/");
    const std::size_t nameStart = lastSeparator == std::string_view::npos ? 0 : lastSeparator + 1;
    const std::string_view name = rest.substr(nameStart);
    const std::size_t dot = platform::text::FindLastAnsiCharOf(name, ".");
    // The extension starts at the last dot of the name and keeps that dot. For example,
    // "C:\dir\file.tar.gz" gives drive "C:", directory "\dir\", base name "file.tar" and extension
    // ".gz". A name without a dot has an empty extension.
    const std::size_t extensionStart = dot == std::string_view::npos ? name.size() : dot;
    drive.assign(text.substr(0, driveLength));
    directory.assign(rest.substr(0, nameStart));
    baseName.assign(name.substr(0, extensionStart));
    extension.assign(name.substr(extensionStart));
    if (directory.size() > kPartRoom || baseName.size() > kPartRoom || extension.size() > kPartRoom || drive.size() > kDriveRoom) {
        drive.clear();
        directory.clear();
        baseName.clear();
        extension.clear();
        return false;
    }
    return true;
}

PathObject::PathObject(const CStdStr& path) { Set(path); }

PathObject::PathObject(const char* path) { Set(CStdStr(path)); }

bool PathObject::Set(const CStdStr& path)
{
    CStdStr text(path);
    text.TrimLeft().TrimRight();
    // A blank text returns here before any member changes, so the object keeps its old parts.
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
    // An added level gets a leading separator when it lacks one. With directory "C:\a", the text
    // "b/c/" becomes "\b\c\", and the directory becomes "C:\a\b\c" once the trailing separator
    // goes.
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
    // The directory is split as if it were a file path, so its last level falls into the base name
    // and extension and drops out. For example, "C:\a\b" gives "C:" and "\a\", which Set rebuilds
    // as "C:\a". A bare "C:" is its own parent.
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
    // Only a separator of its own: the last byte of 表 (0x95 0x5C) is no separator.
    if (platform::text::EndsWithAnsiChar(directory_, kPathSeparator[0])) directory_.erase(directory_.size() - 1);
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
        // For a network path, the root runs up to the separator after the share: "\\srv\share\dir"
        // gives root "\\srv\share" and rest "\dir". The server name must not be empty (server >
        // 2), and with no separator after the share the root stays empty.
        const std::size_t server = platform::text::FindAnsiCharOf(path, kPathSeparator, 2);
        if (server != std::string::npos && server > 2) {
            const std::size_t share = platform::text::FindAnsiCharOf(path, kPathSeparator, server + 1);
            if (share != std::string::npos) {
                root = path.substr(0, share);
                rest = path.substr(share);
            }
        }
    }
    if (root.empty()) rest = path;
}

DirIterator::DirIterator(const PathObject& pattern) : directory_(pattern.GetDirectory())
{
    // The constructor already moves to the first match, so callers read the current entry before
    // calling Next. A pattern with no match leaves the iterator invalid.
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
