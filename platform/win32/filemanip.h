// The launcher's file-manipulation services over the drive table: attributes, folders,
// deletion, moves (also delayed until the next restart), copies, temporary names and times.
// Paths are ANSI Windows-form paths; there are no short (8.3) names, so the short form of a
// path is the path itself.
#pragma once

#include <string>

#include "platform/win32/ansifiles.h"
#include "platform/win32/sharetable.h"

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
constexpr DWORD MOVEFILE_DELAY_UNTIL_REBOOT = 0x4;
constexpr DWORD COPY_FILE_FAIL_IF_EXISTS = 0x1;

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard };
struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};

// Only the read-only attribute changes anything: set, the file loses its write bits; clear, its
// owner may write it again.
BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes);
BOOL GetFileAttributesExA(LPCSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation);
LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);
BOOL CreateDirectoryA(LPCSTR lpPathName, SECURITY_ATTRIBUTES* lpSecurityAttributes);
BOOL RemoveDirectoryA(LPCSTR lpPathName);
// A read-only or locked file is not deleted (ERROR_ACCESS_DENIED).
BOOL DeleteFileA(LPCSTR lpFileName);
BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName);
// With MOVEFILE_DELAY_UNTIL_REBOOT the move (or, without a new name, the deletion) is recorded in
// the registry store's "PendingFileRenameOperations" and done by PerformRestartOperations; on
// the Windows 9x family this fails with ERROR_CALL_NOT_IMPLEMENTED, as the system does.
BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);
// The copy keeps the source's mode and times where the target's file system has them (on one
// without Unix permissions, FAT, the bytes alone make the copy). It is written without a name
// (where the file system has no unnamed files, to a hidden temporary file beside the target) and
// takes the target's name only when it is whole, so a failed, cancelled or killed copy leaves the
// target as it was and nothing beside it. Only a regular file is copied: any other source (a
// folder, a FIFO, a device) fails with ERROR_ACCESS_DENIED, unread. A copy past the file size
// limit fails with ERROR_DISK_FULL, as one that does not fit on the disk. A source that cannot be
// read to its end, that ends before the size it had when it was opened, or whose size or
// modification time after the copy differ from before (it changed while it was read) fails with
// ERROR_READ_FAULT (CopyReadFailure tells why).
// *pbCancel is checked between chunks (ERROR_REQUEST_ABORTED). A copy over an existing file is on
// the disk, with its folder, when the call answers; a new file is once FlushCopiedFiles answers
// (at the latest when the process ends).
using LPPROGRESS_ROUTINE = void*;
BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);
BOOL CopyFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, LPPROGRESS_ROUTINE lpProgressRoutine, LPVOID lpData,
                 BOOL* pbCancel, DWORD dwCopyFlags);
// Creates an empty file "<prefix up to 3 characters><hex>.tmp" in the folder and answers its
// number (uUnique 0), or only forms the name (uUnique not 0).
UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName);
DWORD GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath, DWORD cchBuffer);

namespace platform::win32 {
// Well-known folders in Windows form, without trailing separator: 22 the temporary folder
// (created when missing), 23 the Windows folder, 19 the system folder; empty for other codes.
std::string SystemFolder(int code);
// Does what a restart would: the delayed moves of the registry store in their order, then the
// [rename] lines of wininit.ini in the Windows folder (Windows 9x), which is then renamed to
// wininit.bak. Failed moves are skipped. Answers the number of operations done.
int PerformRestartOperations();
// Why the source failed the calling thread's last copy (ERROR_READ_FAULT), in this system's words
// ("Input/output error", "the file changed while it was copied"); empty when it did not.
std::string CopyReadFailure();
// Brings every file copied to a new name since the last call to the disk (one sync per
// filesystem). False when a sync failed.
bool FlushCopiedFiles();

// Held while a process reads a file, changes it and writes it back where other processes change
// the same file (the restart lists of Windows 9x): an exclusive lock of the file "<name>.lock"
// beside it. Every such change takes it, so none starts from a content that another process
// replaces meanwhile.
class FileChangeLock {
public:
    explicit FileChangeLock(const std::string& windowsPath);
    ~FileChangeLock();
    FileChangeLock(const FileChangeLock&) = delete;
    FileChangeLock& operator=(const FileChangeLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};
// Replaces the file's content in one step: the content goes to a temporary file beside it, which
// is on the disk before it is renamed over the file, and the folder then. An existing file keeps
// its mode, a new one gets `newMode`. False, the file as it was, when a step failed.
bool ReplaceFileContent(const std::string& windowsPath, const std::string& content);
bool ReplaceNativeFileContent(const std::string& nativePath, const std::string& content, unsigned newMode);
// A lock of the native file "<path>.lock" (made when missing), exclusive or shared: the
// descriptor that holds it until it is closed, or -1.
int LockBeside(const std::string& nativePath, bool exclusive);
}  // namespace platform::win32
