// A file-system path as a directory part (no trailing separator, "\" separators) and a file-name
// part, with joining, splitting, parent and comparison; the folder search over one pattern; and
// the split of a path's drive or network-share root.
#pragma once

#include "platform/win32/ansifiles.h"
#include "stdstr.h"

// The process-wide separator and drive delimiter (inline, so that they are built before the
// globals of any unit that includes this header).
inline const CStdStr kPathSeparator("\\");
inline const CStdStr kDriveDelimiter(":");

class PathObject {
public:
    PathObject() = default;
    // Both parts empty when the text is empty or blank.
    PathObject(const CStdStr& path);  // NOLINT: paths convert freely, as in the engine's callers
    PathObject(const char* path);     // NOLINT

    // False, the object unchanged, for a text that is empty after trimming.
    bool Set(const CStdStr& path);
    CStdStr GetDirectory() const { return directory_; }
    CStdStr GetFileName() const { return fileName_; }
    bool HasFileName() const { return !fileName_.empty(); }
    bool SetFileName(const CStdStr& name);
    bool SetDirectory(const CStdStr& directory);
    void AppendDirectory(const CStdStr& text);
    // Directory + "\" + file name, or the directory alone when there is no file name.
    CStdStr GetPath() const;
    PathObject GetParent() const;
    // CompareStringsNoCase of the directories, then of the file names.
    int Compare(const PathObject& other) const;
    bool operator==(const PathObject& other) const { return Compare(other) == 0; }
    bool operator<(const PathObject& other) const { return Compare(other) < 0; }
    void NormalizeSeparators();
    void RemoveTrailingSeparator();

private:
    CStdStr directory_;
    CStdStr fileName_;
};

// Drive ("C:") or server and share ("\\server\share") in root, the rest of the path in rest.
void SplitPathRoot(const CStdStr& path, CStdStr& root, CStdStr& rest);

// Splits as the C runtime's path splitter does: drive (up to 2 characters), directory with its
// trailing separator, base name and extension (up to 255 characters each). False when a part is
// too long (all parts are then empty).
bool SplitPath(const CStdStr& path, CStdStr& drive, CStdStr& directory, CStdStr& baseName, CStdStr& extension);

// The entries of one folder that match a wildcard pattern, in the order the file system gives.
class DirIterator {
public:
    explicit DirIterator(const PathObject& pattern);
    ~DirIterator();
    DirIterator(const DirIterator&) = delete;
    DirIterator& operator=(const DirIterator&) = delete;

    // True while there is a current entry.
    bool IsValid() const { return valid_; }
    bool Next();
    bool IsDots() const;
    CStdStr GetFileName() const;
    PathObject GetEntry() const;
    const WIN32_FIND_DATAA& GetFindData() const { return data_; }
    void Close();

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAA data_{};
    CStdStr directory_;
    bool valid_ = false;
};
