// File operations of the engine: existence tests, folder chains, version and time comparison,
// the overwrite decision, a copy that works around a locked destination, deletion that falls
// back to deletion at the next restart, the restart-time replacement itself, and a batch file run
// once at the next logon for folders that cannot be removed now.
#pragma once

#include <vector>

#include "pathobject.h"
#include "stdstr.h"

// Copy flags.
constexpr unsigned kCopyIfVersionDiffers = 1;
constexpr unsigned kCopyIfTimeDiffers = 2;
constexpr unsigned kCopySharingIsLock = 4;
constexpr unsigned kCopyRecheckWhenLocked = 8;
// Delete flags.
constexpr unsigned kDeleteNeverDefer = 1;
constexpr unsigned kDeleteAtRestart = 2;

class FileOp {
public:
    static bool PathExists(const PathObject& path);
    static bool IsCompressedName(const PathObject& path);
    static bool DirectoryExists(const PathObject& path, bool create);
    // Creates the directory part level by level; never changes the current folder.
    static bool MakePath(const PathObject& path);
    static int IsNewerTime(const PathObject& first, const PathObject& second);
    static CStdStr GetFileVersionString(const PathObject& path);
    static int CompareVersion(const PathObject& first, const PathObject& second);
    static bool ShouldCopy(const PathObject& source, const PathObject& destination, unsigned flags);
    static PathObject GetTempFileNameA(const PathObject& path);
    // cancel, when given, is read between chunks; a cancelled copy fails and leaves the target as
    // it was.
    static bool Copy(const PathObject& source, const PathObject& destination, unsigned flags,
                     BOOL* cancel = nullptr);
    // A copy that replaced a file is on the disk when Copy answers; new files are once this
    // answers true (a walk calls it at its end).
    static bool FlushCopies();
    static bool Remove(const PathObject& path, unsigned flags);
    static bool deleteFile(const PathObject& path, unsigned flags);
    static bool deleteDir(const PathObject& path);
    // True only when the move (or deletion, newPath null) was recorded to outlive the process.
    static bool replaceOnReboot(const CStdStr& existing, const char* newPath);
    // True when the batch file was saved and its RunOnce entry written.
    static bool addToRebootBatFile(const CStdStr& folder);
    static void AddPendingRename(const CStdStr& line);

    // Set whenever work was left for the next restart; never reset.
    static bool RebootRequired;
    // "new=old" lines (short names, "NUL" for a deletion) in the order added, none equal ignoring
    // case; on the Windows 9x family they are also written to wininit.ini's [rename] section.
    static std::vector<CStdStr> PendingRenameList;

private:
    static bool WriteWininitRenames();
};
