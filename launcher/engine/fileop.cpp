/*
 * Copies, deletes and creates files and folders, and falls back to work done at the next restart
 * when a target is in use. Copy asks ShouldCopy, then tries a plain copy, then a copy over a
 * target with its read-only bit cleared, then renames the locked target aside, and finally copies
 * to a temporary that replaceOnReboot swaps in later. replaceOnReboot first asks MoveFileEx for a
 * delayed move. When that fails, a folder gets an rmdir line in a batch file that the RunOnce key
 * starts, and a file gets a rename line in PendingRenameList, written to wininit.ini on the 9x
 * family. The shared RebootRequired flag is set whenever restart work is scheduled.
 */
#include "fileop.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>

#include "debuglog.h"
#include "osinfo.h"
#include "platform/text/dbcs.h"
#include "platform/win32/filemanip.h"
#include "platform/win32/versioninfo.h"
#include "registry.h"
#include "stringtokenizer.h"
#include "textfile.h"

// Process-wide and only ever set to true here, so callers can read it after any number of
// operations.
bool FileOp::RebootRequired = false;
std::vector<CStdStr> FileOp::PendingRenameList;

namespace {

// Given to LogRecord as the source path; the logger keeps only "FileOp" from it.
const char* const kSource = ".\\FileOp";
// The system runs each command under this key once, at the next logon, and removes it.
constexpr const char* kRunOnceKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr const char* kRunOnceValue = "BdxTmpDelBat";
// The batch file sits in SystemFolder(22); addToRebootBatFile keeps its own "del" line last, so
// the batch deletes itself after its rmdir lines.
constexpr const char* kBatchName = "unsttmp0.bat";

// Reads a text file's lines, lets `change` edit them and writes them back (ANSI, each line ended
// by a carriage return and a line feed), the file replaced in one step. Other processes change
// the restart files too: the lock that each of them takes for the whole change keeps what they
// add from being lost.
bool ChangeTextLines(const CStdStr& path, const std::function<void(std::vector<CStdStr>&)>& change)
{
    // The lock covers the whole read, change and write. Without it the function returns false and
    // leaves the file untouched.
    platform::win32::FileChangeLock lock(path);
    if (!lock.Held()) return false;
    std::vector<CStdStr> lines;
    TextFile in;
    // A missing or unreadable file starts as no lines, so `change` builds it from nothing: an
    // absent wininit.ini ends up as "[rename]" followed by the pending lines.
    if (FileOp::PathExists(PathObject(path)) && in.Open(path, TextFile::kRead, TextFile::kAutomatic)) {
        for (CStdStr line; in.ReadString(line);) lines.push_back(line);
        in.Close();
    }
    change(lines);
    CStdStr content;
    // Every line, the last included, ends with CR LF.
    for (const CStdStr& line : lines) content += line + "\r\n";
    return platform::win32::ReplaceFileContent(path, content);
}

// Returns the short (8.3) form of a path, or the path unchanged when no short form can be had.
CStdStr ShortName(const CStdStr& path)
{
    char buffer[251];
    DWORD length = GetShortPathNameA(path.c_str(), buffer, sizeof buffer);
    // The call returns 0 on failure and the size it needs when the buffer is too small, so either
    // case keeps the original path.
    return length > 0 && length < sizeof buffer ? CStdStr(buffer) : path;
}

bool IsVersionDigit(char c) { return c >= '0' && c <= '9'; }

// The leading digits of a component as a decimal number without its leading zeros ("" for 0).
// Version texts come from the files themselves, so numbers of any length compare exactly.
CStdStr VersionComponent(const CStdStr& text)
{
    // Example: "0012a" gives end 4 and start 2, so the result is "12"; "000" gives "", which
    // compares equal to "0".
    std::size_t end = 0;
    while (end < text.size() && IsVersionDigit(text[end])) ++end;
    std::size_t start = 0;
    while (start < end && text[start] == '0') ++start;
    return text.substr(start, end - start);
}

// Both texts must be digits without leading zeros, so the longer one is the larger. Of equal
// lengths, character order is number order: "10" against "9" returns 1 on length alone.
int CompareDecimal(const CStdStr& x, const CStdStr& y)
{
    if (x.size() != y.size()) return x.size() > y.size() ? 1 : -1;
    int order = x.compare(y);
    return order == 0 ? 0 : order > 0 ? 1 : -1;
}

// After the line of a failed copy: when a read of the source failed it (a damaged disc), that it
// did and why.
void LogReadFailure(DWORD error, const CStdStr& source)
{
    // Only a read fault gets a second record; other errors stop at the caller's line.
    if (error != ERROR_READ_FAULT) return;
    LogRecord(__LINE__, kSource, "FileOp::Copy", kLogError, "FileOp::Copy(): reading %s failed: %s", source,
              platform::win32::CopyReadFailure());
}

}  // namespace

bool FileOp::PathExists(const PathObject& path)
{
    // A path without a file name counts as absent, and so does any failure to read the attributes.
    return path.HasFileName() && GetFileAttributesA(path.GetPath().c_str()) != INVALID_FILE_ATTRIBUTES;
}

// True for a name of two or more characters whose last character is "_", as in "setup.ex_".
bool FileOp::IsCompressedName(const PathObject& path)
{
    CStdStr name = path.GetFileName();
    // By character: the second byte of a double-byte character (＼ is 0x81 0x5F in 932) is no "_".
    return name.size() >= 2 && platform::text::EndsWithAnsiChar(name, '_');
}

namespace {

// MakePath's work; found tells that the whole chain was seen to exist as a folder.
bool MakeLevels(const PathObject& path, bool& found);

}  // namespace

bool FileOp::DirectoryExists(const PathObject& path, bool create)
{
    // With no folder part there is nothing to check or create, even when `create` is set.
    if (path.GetDirectory().empty()) return false;
    bool found = false;
    // When MakeLevels saw the whole chain as a folder, the second attribute read is skipped.
    if (create && !MakeLevels(path, found)) return false;
    if (found) return true;
    // Reached without `create`, or after MakeLevels walked or built the levels.
    DWORD attributes = GetFileAttributesA(path.GetDirectory().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileOp::MakePath(const PathObject& path)
{
    bool found = false;
    return MakeLevels(path, found);
}

namespace {

bool MakeLevels(const PathObject& path, bool& found)
{
    constexpr const char* kFunction = "FileOp::MakePath";
    CStdStr directory = path.GetDirectory();
    CStdStr walked;
    CStdStr relative;
    // The levels are found by character: the second byte of a double-byte character may be "\\".
    if (!directory.empty() && directory[0] == '\\') {
        // For "\\server\share\a" the search starts after the two leading separators and stops
        // after "server", so "\\server\" is taken as it is and "share\a" is walked.
        const std::size_t end = platform::text::FindAnsiCharOf(directory, "\\", 2);
        walked = end == std::string::npos ? directory : directory.substr(0, end + 1);
        relative = end == std::string::npos ? CStdStr() : directory.substr(end + 1);
    } else if (directory.size() >= 2 && directory[1] == ':') {
        // "C:\x\y" gives the prefix "C:\" and the relative part "x\y"; "C:x" gives "C:" and "x",
        // which is resolved against that drive's current folder.
        int prefix = directory.size() >= 3 && directory[2] == '\\' ? 3 : 2;
        walked = directory.Left(prefix);
        relative = directory.Mid(prefix);
    } else {
        // A relative folder starts with `walked` empty, so each level is resolved against the
        // current folder.
        relative = directory;
    }
    // A comma anywhere in the part to be walked refuses the whole request before anything is
    // created.
    if (relative.Find(",") >= 0) {
        LogRecord(__LINE__, kSource, kFunction, kLogError,
                  "Invalid MakePath request with either comma(,) or a prefixed period(.) in path %s", relative);
        return false;
    }
    // Most calls find the whole chain there already: one look then does for every level.
    if (!relative.empty()) {
        // Only for a non-empty relative part: a bare drive or share root leaves `found` false, and
        // DirectoryExists then reads its attributes itself.
        DWORD attributes = GetFileAttributesA(directory.c_str());
        found = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        if (found) return true;
    }
    // The levels are probed by their attributes, so the process's current folder, which other
    // threads rely on, never moves.
    while (!relative.empty()) {
        // The separator is found by character, so a trail byte equal to "\" never splits a level.
        const std::size_t separator = platform::text::FindAnsiCharOf(relative, "\\");
        if (separator == std::string::npos) {
            walked += relative;
            relative.clear();
        } else {
            // `walked` keeps the separator: "C:\" plus "x\" gives "C:\x\", and the next level is
            // appended to that.
            walked += relative.substr(0, separator + 1);
            relative = relative.substr(separator + 1);
        }
        DWORD attributes = GetFileAttributesA(walked.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        // An entry that exists but is not a folder becomes ERROR_DIRECTORY. That is neither
        // not-found code, so the walk stops instead of creating over a file.
        DWORD error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY;
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            if (!CreateDirectoryA(walked.c_str(), nullptr)) {
                LogRecord(__LINE__, kSource, kFunction, kLogError, "tried to create directory %s but failed.  (Error code: %d)", walked,
                          GetLastError());
                return false;
            }
            continue;
        }
        LogRecord(__LINE__, kSource, kFunction, kLogError, "could not switch to directory %s with error code %d.", walked, error);
        return false;
    }
    return true;
}

}  // namespace

// The result is CompareFileTime's answer on the last-write times: 1 when the first is later, -1
// when it is earlier, 0 when they are equal. It is also 0, after a log record, when either time
// cannot be read.
int FileOp::IsNewerTime(const PathObject& first, const PathObject& second)
{
    WIN32_FILE_ATTRIBUTE_DATA times[2]{};
    const PathObject* paths[2] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        if (!GetFileAttributesExA(paths[i]->GetPath().c_str(), GetFileExInfoStandard, &times[i])) {
            LogRecord(__LINE__, kSource, "FileOp::IsNewerTime", kLogError, "could not get file time for %s", paths[i]->GetPath());
            return 0;
        }
    }
    return CompareFileTime(&times[0].ftLastWriteTime, &times[1].ftLastWriteTime);
}

CStdStr FileOp::GetFileVersionString(const PathObject& path)
{
    if (!path.HasFileName()) return {};
    CStdStr file = path.GetPath();
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(file.c_str(), &handle);
    if (size == 0) return {};
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoA(file.c_str(), 0, size, block.data())) return {};
    void* translation = nullptr;
    UINT length = 0;
    // Fewer than 4 bytes cannot hold even one pair of WORDs.
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &translation, &length) || length < 4) return {};
    auto* pair = static_cast<const WORD*>(translation);
    CStdStr query;
    // The language is the high word and the code page the low one: 0x0409 and 0x04B0 give
    // "040904b0".
    query.Format("\\StringFileInfo\\%08lx\\FileVersion", (static_cast<DWORD>(pair[0]) << 16) | pair[1]);
    void* text = nullptr;
    if (!VerQueryValueA(block.data(), query.c_str(), &text, &length) || length == 0) return {};
    CStdStr version(static_cast<const char*>(text));
    version.Replace(',', '.');
    return version;
}

int FileOp::CompareVersion(const PathObject& first, const PathObject& second)
{
    StringTokenizer a(GetFileVersionString(first), '.', 0);
    StringTokenizer b(GetFileVersionString(second), '.', 0);
    for (;;) {
        CStdStr x, y;
        bool hasX = a.NextToken(x);
        bool hasY = b.NextToken(y);
        if (!hasX && !hasY) return 0;
        // The text with components left is the higher one, whatever they hold.
        if (!hasY) return 1;
        if (!hasX) return -1;
        // Only the leading digits count, so "3a" equals "3b". "1.10" against "1.9" compares "10"
        // with "9" and returns 1.
        if (int order = CompareDecimal(VersionComponent(x), VersionComponent(y)); order != 0) return order;
    }
}

// Without a condition flag the copy always goes ahead, and a missing destination is always copied.
// Otherwise any difference counts, in either direction: an older source is copied over a newer
// target too.
bool FileOp::ShouldCopy(const PathObject& source, const PathObject& destination, unsigned flags)
{
    if ((flags & (kCopyIfVersionDiffers | kCopyIfTimeDiffers)) == 0) return true;
    if (!PathExists(destination)) return true;
    if ((flags & kCopyIfVersionDiffers) && CompareVersion(source, destination) != 0) return true;
    if ((flags & kCopyIfTimeDiffers) && IsNewerTime(source, destination) != 0) return true;
    return false;
}

// Asks the system for a unique name in the destination's folder. With a unique number of 0 the
// system also creates the file empty, so a later rename within the same folder stays on the same
// volume.
PathObject FileOp::GetTempFileNameA(const PathObject& path)
{
    char name[MAX_PATH];
    if (::GetTempFileNameA(path.GetDirectory().c_str(), "tmp", 0, name) == 0) {
        LogRecord(__LINE__, kSource, "FileOp::GetTempFileNameA", kLogError, "GetTempFileName in directory %s failed with error code %d.",
                  path.GetDirectory(), GetLastError());
        // An empty PathObject marks the failure; callers test HasFileName.
        return PathObject();
    }
    return PathObject(name);
}

bool FileOp::Copy(const PathObject& source, const PathObject& destination, unsigned flags, BOOL* cancel)
{
    constexpr const char* kFunction = "FileOp::Copy";
    if (!ShouldCopy(source, destination, flags)) return true;
    CStdStr from = source.GetPath();
    CStdStr to = destination.GetPath();
    // `cancel` goes straight to CopyFileEx, so setting it during the copy aborts it; no progress
    // routine is given.
    if (CopyFileExA(from.c_str(), to.c_str(), nullptr, nullptr, cancel, 0)) return true;
    // Saved now, because the attribute calls below overwrite the last error.
    DWORD error = GetLastError();
    // A read-only target refuses the copy (most targets are new, so it is looked at only now): it
    // is copied over without its bit, which comes back whenever the target stays in place.
    DWORD attributes = GetFileAttributesA(to.c_str());
    bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    auto keptTarget = [&](bool result) {
        if (readOnly) SetFileAttributesA(to.c_str(), attributes);
        return result;
    };
    if (readOnly) {
        SetFileAttributesA(to.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        if (CopyFileExA(from.c_str(), to.c_str(), nullptr, nullptr, cancel, 0)) return true;
        error = GetLastError();
    }

    // A sharing violation counts as a lock only when the caller says so. Any other error fails at
    // once, and nothing is renamed.
    bool locked = error == ERROR_LOCK_VIOLATION || (error == ERROR_SHARING_VIOLATION && (flags & kCopySharingIsLock));
    if (!locked) {
        LogRecord(__LINE__, kSource, kFunction, kLogError, "CopyFile failed with code %d", error);
        LogReadFailure(error, from);
        return keptTarget(false);
    }
    // A locked target that already matches the source in both version and time is left alone and
    // the copy counts as done.
    if ((flags & kCopyRecheckWhenLocked) && !ShouldCopy(source, destination, kCopyIfVersionDiffers | kCopyIfTimeDiffers))
        return keptTarget(true);
    LogRecord(__LINE__, kSource, kFunction, kLogNotice, "FileOp::Copy(): destination file %s is in use.  Trying to rename it...", to);

    // The target is moved aside under a fresh temporary name; the locked file keeps existing under
    // that name while its own name is freed for the copy.
    PathObject aside = GetTempFileNameA(destination);
    if (aside.HasFileName()) {
        // GetTempFileNameA created the file empty, and MoveFileA will not overwrite it, so it is
        // removed first.
        DeleteFileA(aside.GetPath().c_str());
        if (MoveFileA(to.c_str(), aside.GetPath().c_str())) {
            if (CopyFileA(from.c_str(), to.c_str(), FALSE)) {
                // The old file goes only once the new one is on the disk. The destination holds
                // the source now, so an old file that stays is a leftover, not a failed copy.
                platform::win32::FlushCopiedFiles();
                // With flags 0, deleteFile tries to delete the old file now and schedules it for
                // the restart if that fails.
                if (!deleteFile(aside, 0))
                    LogRecord(__LINE__, kSource, kFunction, kLogError,
                              "FileOp::Copy(): the old file %s could be neither deleted nor scheduled for deletion; it is left behind.",
                              aside.GetPath());
                return true;
            }
            const DWORD secondError = GetLastError();
            LogRecord(__LINE__, kSource, kFunction, kLogError, "second CopyFile try failed with code %d", secondError);
            LogReadFailure(secondError, from);
            // The old target goes back to its name: it must never be lost.
            MoveFileExA(aside.GetPath().c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
        }
    }

    // The restart-time copy takes a temporary of its own.
    PathObject pending = GetTempFileNameA(destination);
    LogRecord(__LINE__, kSource, kFunction, kLogNotice, "FileOp::Copy(): that just won't budge.  Replacing %s with %s after reboot.", to,
              pending.GetPath());
    // A missing temporary name or a failed copy ends here, and the empty temporary is removed so
    // nothing is left behind.
    if (!pending.HasFileName() || !CopyFileA(from.c_str(), pending.GetPath().c_str(), FALSE)) {
        const DWORD thirdError = GetLastError();
        LogRecord(__LINE__, kSource, kFunction, kLogError, "third CopyFile try failed with code %d", thirdError);
        LogReadFailure(thirdError, from);
        if (pending.HasFileName()) DeleteFileA(pending.GetPath().c_str());
        return keptTarget(false);
    }
    // At the restart, the temporary holding the new content is moved over the target.
    bool scheduled = replaceOnReboot(pending.GetPath(), to.c_str());
    if (!scheduled) {
        // Scheduling failed, so the temporary would never be used.
        DeleteFileA(pending.GetPath().c_str());
        return keptTarget(false);
    }
    LogRecord(__LINE__, kSource, kFunction, kLogNotice, "FileOp::Copy(): ! Reboot Required: To replace locked file.");
    RebootRequired = true;
    return keptTarget(true);
}

bool FileOp::FlushCopies()
{
    if (platform::win32::FlushCopiedFiles()) return true;
    LogRecord(__LINE__, kSource, "FileOp::FlushCopies", kLogError, "copied files could not be brought to the disk.");
    return false;
}

// A path with a file name deletes that file; one with only a folder removes the folder; one with
// neither is refused.
bool FileOp::Remove(const PathObject& path, unsigned flags)
{
    if (path.HasFileName()) return deleteFile(path, flags);
    if (!path.GetDirectory().empty()) return deleteDir(path);
    LogRecord(__LINE__, kSource, "FileOp::Remove", kLogError, "nothin' from nothin' leaves nothin'!");
    return false;
}

bool FileOp::deleteFile(const PathObject& path, unsigned flags)
{
    CStdStr file = path.GetPath();
    DWORD attributes = GetFileAttributesA(file.c_str());
    // The read-only bit is cleared first, because DeleteFileA refuses read-only files.
    if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(file.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!(flags & kDeleteAtRestart)) {
        if (DeleteFileA(file.c_str())) return true;
        DWORD error = GetLastError();
        // A file that is not there has nothing to schedule. With kDeleteNeverDefer any failure
        // simply returns false.
        if ((flags & kDeleteNeverDefer) || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
    }
    // Reached when the caller asked for deletion at restart, or when the delete failed for a
    // reason other than not-found.
    return replaceOnReboot(file, nullptr);
}

bool FileOp::deleteDir(const PathObject& path)
{
    CStdStr folder = path.GetDirectory();
    // A folder that is already gone counts as removed. Any other failure, such as a folder that is
    // not empty, is scheduled.
    if (RemoveDirectoryA(folder.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    // With the trailing separator the text names a folder, and replaceOnReboot sends a folder
    // without a file name to the batch file.
    return replaceOnReboot(folder + "\\", nullptr);
}

// A null `newPath` means delete `existing` at the restart. MoveFileEx is tried first; its error is
// kept for the failure record if the fallbacks also fail.
bool FileOp::replaceOnReboot(const CStdStr& existing, const char* newPath)
{
    constexpr const char* kFunction = "FileOp::replaceOnReboot";
    // An empty path is refused before anything is logged or scheduled.
    if (existing.empty()) return false;
    LogRecord(__LINE__, kSource, kFunction, kLogNotice, "FileOp::replaceOnReboot(): Attempting to move %s to %s on reboot.", existing,
              newPath ? newPath : "NULL");
    if (MoveFileExA(existing.c_str(), newPath, MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING)) {
        LogRecord(__LINE__, kSource, kFunction, kLogNotice,
                  "FileOp::replaceOnReboot(): ! Reboot Required: To replace locked file. (MoveFileEx call)");
        RebootRequired = true;
        return true;
    }
    DWORD moveError = GetLastError();
    PathObject path(existing);
    bool recorded = false;
    if (!path.GetDirectory().empty() && !path.HasFileName()) {
        recorded = addToRebootBatFile(path.GetDirectory());
    } else {
        CStdStr line;
        // Example: newPath "C:\app\a.dll" with a temporary "C:\app\TMP1.TMP" gives
        // "C:\app\a.dll=C:\app\TMP1.TMP" in short form. A deletion gives "NUL=C:\app\TMP1.TMP".
        line.Format("%s=%s", newPath ? ShortName(newPath) : CStdStr("NUL"), ShortName(existing));
        // The line stays in the list even where it is not written, so a later write on the 9x
        // family would carry it.
        AddPendingRename(line);
        // Only the Windows 9x family reads the rename lines at its restart.
        recorded = GetOSInfo().Is9x() && WriteWininitRenames();
    }
    if (!recorded) {
        LogRecord(__LINE__, kSource, kFunction, kLogError, "FileOp::replaceOnReboot(): could not schedule %s for the next restart (error %d).",
                  existing, moveError);
        return false;
    }
    LogRecord(__LINE__, kSource, kFunction, kLogNotice,
              "FileOp::replaceOnReboot(): ! Reboot Required: To replace file on reboot. (wininit.ini change)");
    RebootRequired = true;
    return true;
}

// Compares ignoring case, so the same rename asked for twice is written once.
void FileOp::AddPendingRename(const CStdStr& line)
{
    for (const CStdStr& existing : PendingRenameList)
        if (existing.CompareNoCase(line.c_str()) == 0) return;
    PendingRenameList.push_back(line);
}

// Adds each pending rename line that is not yet in the [rename] section, creating the section at
// the end when needed.
bool FileOp::WriteWininitRenames()
{
    return ChangeTextLines(platform::win32::SystemFolder(23) + "\\wininit.ini", [](std::vector<CStdStr>& lines) {
        // The [rename] section gets every pending line it does not hold yet.
        std::size_t insertAt = lines.size();
        std::size_t sectionStart = lines.size();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            CStdStr trimmed(lines[i]);
            trimmed.Trim();
            if (trimmed.CompareNoCase("[rename]") == 0) {
                sectionStart = i + 1;
                insertAt = i + 1;
                while (insertAt < lines.size() && !CStdStr(lines[insertAt]).Trim().starts_with("[")) ++insertAt;
                break;
            }
        }
        if (sectionStart == lines.size() && insertAt == lines.size()) {
            lines.push_back("[rename]");
            sectionStart = insertAt = lines.size();
        }
        for (const CStdStr& pending : PendingRenameList) {
            bool present = false;
            // Only the section's own lines are searched, compared whole and ignoring case, without
            // trimming.
            for (std::size_t i = sectionStart; i < insertAt; ++i) present = present || lines[i].CompareNoCase(pending.c_str()) == 0;
            // `insertAt` moves past each inserted line, so pending lines keep their list order at
            // the end of the section.
            if (!present) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt++), pending);
        }
    });
}

// Appends an rmdir line for the folder to the restart batch file, then registers the batch under
// RunOnce.
bool FileOp::addToRebootBatFile(const CStdStr& folder)
{
    CStdStr batch = platform::win32::SystemFolder(22) + "\\" + kBatchName;
    bool written = ChangeTextLines(batch, [&](std::vector<CStdStr>& lines) {
        // The previous self-delete line is taken off and added again after the new rmdir, so it
        // stays last. Example: "rmdir a", "del bat" becomes "rmdir a", "rmdir b", "del bat". Any
        // last line containing "del" is treated this way.
        if (!lines.empty() && lines.back().Find("del") >= 0) lines.pop_back();
        lines.push_back("rmdir \"" + folder + "\"");
        lines.push_back("del \"" + batch + "\"");
    });
    if (!written) {
        LogRecord(__LINE__, kSource, "FileOp::addToRebootBatFile", kLogError, "file %s could not be saved.", batch);
        return false;
    }
    // The NT family runs the batch through its own interpreter; command.com is the 9x one.
    CStdStr interpreter = GetOSInfo().Is9x() ? platform::win32::SystemFolder(23) + "\\command.com"
                                             : platform::win32::SystemFolder(19) + "\\cmd.exe";
    RegistryValue command;
    command.type = kRegString;
    // /C makes the interpreter run the batch and then exit; the batch path is quoted because it
    // may contain spaces.
    command.text = interpreter + " /C \"" + batch + "\"";
    Registry registry;
    // The result is the registry write's; replaceOnReboot sets RebootRequired when this succeeds.
    return registry.WriteValue("HKLM", kRunOnceKey, kRunOnceValue, command);
}
