// The launcher's drives: Windows-form paths ("C:\Setup\x.ini", "\x", "sub\y") map to folders of
// this system at each file call. Each drive letter names a root folder and a drive type; the
// table comes from XPSDRV_DRIVES ("C=/some/folder;D=/media/disc|cdrom", types fixed, cdrom,
// removable) or, by default, C: is the writable Windows root (XPSDRV_WINDOWS_ROOT, else
// ~/.xpsdrv) and D: the CD-ROM holding the running program's own folder (the media).
//
// Mapping: "/" counts as "\", a leading single "\" is the root of the current drive (never this
// system's root), a path without a drive is taken from the current folder, "." and ".." are
// resolved with ".." never going above the drive root, and each existing component is found
// ignoring the case of ASCII letters. Paths are ANSI text here; the mapped path is UTF-8.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/com/hresult.h"

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;

// The type of the drive whose root is given ("D:\" or "D:"); DRIVE_NO_ROOT_DIR for no drive.
UINT GetDriveTypeA(LPCSTR lpRootPathName);
// Bit 0 for A: and so on.
DWORD GetLogicalDrives();
// The current folder in Windows form; answers the characters copied, or the size needed with
// the terminator when the buffer is too small.
DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
// The folder must exist; ERROR_PATH_NOT_FOUND otherwise.
BOOL SetCurrentDirectoryA(LPCSTR lpPathName);

namespace platform::win32 {

inline constexpr const char* kDrivesVariable = "XPSDRV_DRIVES";

struct Drive {
    char letter;       // upper case
    std::string root;  // a folder of this system, without trailing "/"
    UINT type;
};

std::vector<Drive> Drives();
// Reads XPSDRV_DRIVES again and resets the current folder (tests).
void ReloadDrives();

// Windows-form (ANSI) path to a path of this system. False with the last error set
// (ERROR_PATH_NOT_FOUND for an unknown drive or an empty path, ERROR_BAD_NETPATH for a network
// path).
bool MapToNative(const std::string& windowsPath, std::string& nativePath);
// A folder the table holds open; closed when the last holder lets it go.
struct OpenFolder {
    int fd = -1;
    // The folder's identity when it was opened, so that one look at a path tells whether it still
    // leads there (another program may move the folder).
    dev_t device = 0;
    ino_t inode = 0;
    OpenFolder(int folderFd, dev_t folderDevice, ino_t folderInode) : fd(folderFd), device(folderDevice), inode(folderInode) {}
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    ~OpenFolder();
};
// What a mapping learnt of the mapped path itself, so that a file call needs no second look:
// kPresent with info holding its lstat status, kMissing when its folder exists but holds no entry
// of that name in any letter case, kUnknown otherwise. With kMissing, folder may hold the folder
// open, as this look found it at its path, and name the entry's name there: a new entry can then
// be made relative to the folder instead of through the whole path.
struct MappedStatus {
    enum State { kUnknown, kMissing, kPresent } state = kUnknown;
    struct stat info {};
    std::shared_ptr<const OpenFolder> folder;
    std::string name;
};
bool MapToNative(const std::string& windowsPath, std::string& nativePath, MappedStatus& status);
// As MapToNative, but the last component is taken as written, without a look at the entry, for a
// caller whose next step (an open) looks at it anyway; when that finds nothing it maps again with
// MapToNative, which finds the name in another letter case.
bool MapToNativeAsWritten(const std::string& windowsPath, std::string& nativePath);
// The file services tell the table of an entry they have just made, so that what it learnt of the
// entry's folder stays usable instead of being read again. With the status of the entry's mapping
// the folder held open there is looked at instead of its path.
void NoteEntryAdded(const std::string& nativePath);
void NoteEntryAdded(const std::string& nativePath, const MappedStatus& status);
// A path of this system to its Windows form (ANSI), from the drive with the longest root that
// holds it. False (ERROR_PATH_NOT_FOUND) when no drive holds it.
bool MapToWindows(const std::string& nativePath, std::string& windowsPath);
// The mapped path, or empty when it does not map.
std::string NativeFileName(const std::string& windowsPath);

// The process's current folder, in Windows form ("C:\x" or "C:\").
std::string CurrentFolder();

}  // namespace platform::win32
