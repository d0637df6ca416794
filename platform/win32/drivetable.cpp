#include "platform/win32/drivetable.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "platform/text/ansi.h"
#include "platform/win32/kernel.h"
#include "platform/win32/win32errors.h"
#include "platform/win32/windowsname.h"

namespace {

std::mutex gLock;
bool gLoaded = false;
std::vector<platform::win32::Drive> gDrives;
std::string gCurrent;  // Windows form: "C:\" or "C:\a\b"

char UpperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperLetter(a[i]) != UpperLetter(b[i])) return false;
    return true;
}

std::string WindowsRoot()
{
    if (const char* root = std::getenv("XPSDRV_WINDOWS_ROOT"); root != nullptr && *root != 0) return root;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.xpsdrv";
}

std::string ProgramFolder()
{
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "/";
    std::string program(path, static_cast<std::size_t>(length));
    std::size_t slash = program.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : program.substr(0, slash);
}

// Lexically normalised absolute path without trailing "/" (except the root itself).
std::string Normal(const std::string& path)
{
    std::filesystem::path p(path);
    if (p.is_relative()) {
        std::error_code error;
        p = std::filesystem::current_path(error) / p;
    }
    std::string text = p.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

UINT TypeFromText(const std::string& text)
{
    if (EqualNoCase(text, "cdrom")) return DRIVE_CDROM;
    if (EqualNoCase(text, "removable")) return DRIVE_REMOVABLE;
    return DRIVE_FIXED;
}

void AddDrive(std::vector<platform::win32::Drive>& drives, char letter, const std::string& root, UINT type)
{
    letter = UpperLetter(letter);
    for (auto& d : drives)
        if (d.letter == letter) return;
    drives.push_back({letter, Normal(root), type});
}

std::vector<platform::win32::Drive> ReadDrives()
{
    std::vector<platform::win32::Drive> drives;
    if (const char* table = std::getenv(platform::win32::kDrivesVariable); table != nullptr && *table != 0) {
        std::string text(table);
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find(';', start);
            if (end == std::string::npos) end = text.size();
            std::string entry = text.substr(start, end - start);
            start = end + 1;
            if (entry.size() < 3 || !IsLetter(entry[0]) || entry[1] != '=') continue;
            std::string root = entry.substr(2);
            UINT type = DRIVE_FIXED;
            if (std::size_t bar = root.rfind('|'); bar != std::string::npos) {
                type = TypeFromText(root.substr(bar + 1));
                root.erase(bar);
            }
            if (!root.empty()) AddDrive(drives, entry[0], root, type);
        }
    } else {
        AddDrive(drives, 'C', WindowsRoot(), DRIVE_FIXED);
        AddDrive(drives, 'D', ProgramFolder(), DRIVE_CDROM);
    }
    std::sort(drives.begin(), drives.end(), [](const auto& a, const auto& b) { return a.letter < b.letter; });
    return drives;
}

bool ReverseLocked(const std::string& native, std::string& windows);

void EnsureLoaded()
{
    if (gLoaded) return;
    gDrives = ReadDrives();
    gLoaded = true;
    gCurrent.clear();
    std::error_code error;
    std::string cwd = std::filesystem::current_path(error).string();
    std::string windows;
    if (!error && ReverseLocked(cwd, windows)) {
        gCurrent = windows;
    } else if (!gDrives.empty()) {
        gCurrent = std::string(1, gDrives.front().letter) + ":\\";
    }
}

const platform::win32::Drive* FindDrive(char letter)
{
    letter = UpperLetter(letter);
    for (const auto& d : gDrives)
        if (d.letter == letter) return &d;
    return nullptr;
}

// Applies the components to a stack, resolving "." and ".." within the drive.
void Walk(std::vector<std::string>& stack, std::string_view path)
{
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!stack.empty()) stack.pop_back();
            continue;
        }
        stack.emplace_back(part);
    }
}

// What was learnt of folders, kept while they stay unchanged, so that a walk resolves each folder
// once instead of once per file. A listing answers whether a name exists in some letter case; it
// holds while its folder keeps its identity and times, which move with every entry made or removed
// there (entries this process makes are added through NoteEntryAdded). A folder whose components
// were all found by their exact names needs no check of its own: an entry found below it proves
// each component still exists under that name, and a failed look below it checks the folder
// through its listing. A change by another program made while this process copies into the same
// folder (between its look at the folder and its own change there), or on a filesystem with coarse
// times within the clock tick of a look, shows only at the folder's next change; it can only
// decide the letter case of a name that is new. On a fixed drive the folder stays open with its
// listing: a look at its path that finds the same identity (which the open folder keeps from being
// reused) shows that the path still leads there, so a new entry can be made relative to it.
struct Listing {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
    // Upper-case name to the first entry of that name in the folder's own order.
    std::unordered_map<std::string, std::string> names;
    unsigned long long used = 0;
    std::shared_ptr<const platform::win32::OpenFolder> folder;
};

constexpr std::size_t kMaxListings = 64;
constexpr std::size_t kMaxFolders = 4096;
std::unordered_map<std::string, Listing> gListings;      // by folder of this system
std::unordered_map<std::string, std::string> gFolders;   // Windows folder as written -> folder of this system
unsigned long long gUses = 0;

std::string UpperName(const std::string& name)
{
    std::string upper(name);
    for (char& c : upper) c = UpperLetter(c);
    return upper;
}

std::string Join(const std::string& folder, const std::string& name) { return folder == "/" ? "/" + name : folder + "/" + name; }

// Join in place: a path of many components is built in time in proportion to its length.
void Append(std::string& folder, const std::string& name)
{
    if (folder != "/") folder += '/';
    folder += name;
}

bool SameTimes(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool Unchanged(const Listing& listing, const struct stat& info)
{
    return listing.device == info.st_dev && listing.inode == info.st_ino && SameTimes(listing.modified, info.st_mtim) &&
           SameTimes(listing.changed, info.st_ctim);
}

void Stamp(Listing& listing, const struct stat& info)
{
    listing.device = info.st_dev;
    listing.inode = info.st_ino;
    listing.modified = info.st_mtim;
    listing.changed = info.st_ctim;
}

void ForgetLearnt()
{
    gListings.clear();
    gFolders.clear();
}

// The folder's listing as read now; null when the folder cannot be read. With holdOpen false the
// listing does not keep its folder open: a folder held open on a disc or a removable drive would
// keep the user from ejecting it while the launcher runs (an installer started from a copy of the
// media may ask for the next disc).
Listing* ReadListing(const std::string& folder, bool holdOpen)
{
    gListings.erase(folder);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    Listing listing;
    struct stat info {};
    // The times are taken before the entries, so a change while reading shows as a change.
    if (fstat(fd, &info) != 0) {
        ::close(fd);
        return nullptr;
    }
    listing.folder = std::make_shared<const platform::win32::OpenFolder>(fd, info.st_dev, info.st_ino);
    Stamp(listing, info);
    int readFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = readFd >= 0 ? fdopendir(readFd) : nullptr;
    if (dir == nullptr) {
        if (readFd >= 0) ::close(readFd);
        return nullptr;
    }
    while (dirent* entry = readdir(dir)) listing.names.emplace(UpperName(entry->d_name), entry->d_name);
    closedir(dir);
    if (!holdOpen) listing.folder.reset();
    if (gListings.size() >= kMaxListings) {
        auto oldest = std::min_element(gListings.begin(), gListings.end(),
                                       [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
        gListings.erase(oldest);
    }
    listing.used = ++gUses;
    return &(gListings[folder] = std::move(listing));
}

enum class Found { kExact, kOtherCase, kMissing, kNoFolder };

// The entry of folder whose name equals name ignoring ASCII case: the name itself when the entry
// exists as written (info then holds its lstat status), else the first entry of that name in the
// folder's order; the name as written when none matches or the folder cannot be read. A name the
// folder's listing holds as written costs one look at the entry, any other name one look at the
// folder while the listing holds. With kMissing, opened receives the folder held open when this
// look found it at its path.
Found FindEntry(const std::string& folder, const std::string& name, bool holdOpen, std::string& entry, struct stat& info,
                std::shared_ptr<const platform::win32::OpenFolder>* opened = nullptr)
{
    entry = name;
    std::string path;
    auto direct = [&] {
        if (path.empty()) path = Join(folder, name);
        return path.c_str();
    };
    std::string upper = UpperName(name);
    if (auto known = gListings.find(folder); known != gListings.end()) {
        Listing& listing = known->second;
        auto match = listing.names.find(upper);
        if (match != listing.names.end() && match->second == name) {
            if (lstat(direct(), &info) == 0) return Found::kExact;
        } else {
            struct stat folderInfo {};
            if (stat(folder.c_str(), &folderInfo) == 0 && Unchanged(listing, folderInfo)) {
                listing.used = ++gUses;
                if (match == listing.names.end()) {
                    if (opened != nullptr) *opened = listing.folder;
                    return Found::kMissing;
                }
                // Another entry of the same name in another case may stand before this one.
                if (lstat(direct(), &info) == 0) return Found::kExact;
                entry = match->second;
                return Found::kOtherCase;
            }
        }
    }
    if (lstat(direct(), &info) == 0) return Found::kExact;
    Listing* listing = ReadListing(folder, holdOpen);
    if (listing == nullptr) return Found::kNoFolder;
    auto match = listing->names.find(upper);
    if (match == listing->names.end()) {
        if (opened != nullptr) *opened = listing->folder;
        return Found::kMissing;
    }
    entry = match->second;
    return Found::kOtherCase;
}

// Drive letter and resolved components of a Windows path (UTF-8), relative to the current folder.
bool Resolve(std::string path, char& letter, std::vector<std::string>& stack)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        SetLastError(ERROR_BAD_NETPATH);
        return false;
    }
    // As on Windows, a wildcard names no file. It is also what a listing shows for a character
    // without a form in the code page: such a name must not find a file that holds "?" itself.
    if (platform::win32::HoldsWildcard(path)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    char currentLetter = gCurrent.empty() ? 0 : gCurrent[0];
    stack.clear();
    std::string_view rest = path;
    if (path.size() >= 2 && IsLetter(path[0]) && path[1] == ':') {
        letter = UpperLetter(path[0]);
        rest.remove_prefix(2);
        // "C:name" is relative to the current folder when C: is the current drive.
        if ((rest.empty() || rest[0] != '\\') && letter == currentLetter) Walk(stack, std::string_view(gCurrent).substr(2));
    } else if (path[0] == '\\') {
        letter = currentLetter;
    } else {
        letter = currentLetter;
        if (!gCurrent.empty()) Walk(stack, std::string_view(gCurrent).substr(2));
    }
    if (FindDrive(letter) == nullptr) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    Walk(stack, rest);
    return true;
}

std::string FolderKey(char letter, const std::vector<std::string>& stack, std::size_t count)
{
    std::string key(1, letter);
    for (std::size_t i = 0; i < count; ++i) {
        key += '\\';
        key += stack[i];
    }
    return key;
}

// With lookAtLast false the last component is joined as written, without a look.
void MapComponents(char letter, const std::vector<std::string>& stack, std::string& native, platform::win32::MappedStatus& status,
                   bool useLearnt, bool lookAtLast = true)
{
    status.state = platform::win32::MappedStatus::kUnknown;
    status.folder.reset();
    const platform::win32::Drive* drive = FindDrive(letter);
    native = drive->root;
    if (stack.empty()) return;
    const bool holdOpen = drive->type == DRIVE_FIXED;
    const std::string& last = stack.back();
    std::string key = FolderKey(letter, stack, stack.size() - 1);
    std::string entry;
    bool learnt = false;
    if (auto known = useLearnt ? gFolders.find(key) : gFolders.end(); known != gFolders.end()) {
        native = known->second;
        learnt = true;
    } else {
        bool exact = true;
        for (std::size_t i = 0; i + 1 < stack.size(); ++i) {
            Found found = FindEntry(native, stack[i], holdOpen, entry, status.info);
            Append(native, entry);
            if (found != Found::kExact && found != Found::kOtherCase) {
                // Below a missing component nothing exists, so there is nothing to look up.
                for (std::size_t j = i + 1; j < stack.size(); ++j) Append(native, stack[j]);
                return;
            }
            exact = exact && found == Found::kExact && S_ISDIR(status.info.st_mode);
        }
        if (exact && stack.size() > 1) {
            if (gFolders.size() >= kMaxFolders) gFolders.clear();
            gFolders[key] = native;
        }
    }
    if (!lookAtLast) {
        Append(native, last);
        return;
    }
    Found found = FindEntry(native, last, holdOpen, entry, status.info, &status.folder);
    if (learnt && found == Found::kNoFolder) {
        // The folder learnt is gone or moved: look again from the drive root.
        gFolders.erase(key);
        MapComponents(letter, stack, native, status, false);
        return;
    }
    Append(native, entry);
    if (found == Found::kExact) status.state = platform::win32::MappedStatus::kPresent;
    else if (found == Found::kMissing) status.state = platform::win32::MappedStatus::kMissing;
    if (status.folder) status.name = entry;
}

bool MapLocked(const std::string& windowsPath, std::string& native, platform::win32::MappedStatus& status, bool lookAtLast = true)
{
    char letter = 0;
    static std::vector<std::string> stack;  // under gLock; kept to spare its allocations
    if (!Resolve(platform::text::AnsiToUtf8(windowsPath), letter, stack)) return false;
    MapComponents(letter, stack, native, status, true, lookAtLast);
    return true;
}

bool IsUnder(const std::string& path, const std::string& root)
{
    if (root == "/") return true;
    return path.size() >= root.size() && path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

bool ReverseLocked(const std::string& native, std::string& windows)
{
    std::string path = Normal(native);
    const platform::win32::Drive* best = nullptr;
    for (const auto& d : gDrives)
        if (IsUnder(path, d.root) && (best == nullptr || d.root.size() > best->root.size())) best = &d;
    if (best == nullptr) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    std::string rest = best->root == "/" ? path.substr(1) : path.substr(std::min(path.size(), best->root.size() + 1));
    windows = std::string(1, best->letter) + ":\\";
    // Name by name: a name without an exact Windows form must not read as another path.
    for (std::size_t start = 0; start < rest.size();) {
        std::size_t end = std::min(rest.find('/', start), rest.size());
        if (start > 0) windows += '\\';
        windows += platform::win32::WindowsFormOfName(std::string_view(rest).substr(start, end - start));
        start = end + 1;
    }
    return true;
}

}  // namespace

std::vector<platform::win32::Drive> platform::win32::Drives()
{
    std::lock_guard<std::mutex> hold(gLock);
    EnsureLoaded();
    return gDrives;
}

void platform::win32::ReloadDrives()
{
    std::lock_guard<std::mutex> hold(gLock);
    gLoaded = false;
    ForgetLearnt();
    EnsureLoaded();
}

bool platform::win32::MapToNative(const std::string& windowsPath, std::string& nativePath)
{
    MappedStatus status;
    return MapToNative(windowsPath, nativePath, status);
}

bool platform::win32::MapToNative(const std::string& windowsPath, std::string& nativePath, MappedStatus& status)
{
    std::lock_guard<std::mutex> hold(gLock);
    EnsureLoaded();
    return MapLocked(windowsPath, nativePath, status);
}

platform::win32::OpenFolder::~OpenFolder()
{
    if (fd >= 0) ::close(fd);
}

bool platform::win32::MapToNativeAsWritten(const std::string& windowsPath, std::string& nativePath)
{
    MappedStatus status;
    std::lock_guard<std::mutex> hold(gLock);
    EnsureLoaded();
    return MapLocked(windowsPath, nativePath, status, false);
}

void platform::win32::NoteEntryAdded(const std::string& nativePath, const MappedStatus& status)
{
    if (!status.folder) {
        NoteEntryAdded(nativePath);
        return;
    }
    std::size_t slash = nativePath.rfind('/');
    if (slash == std::string::npos) return;
    std::string folder = slash == 0 ? std::string("/") : nativePath.substr(0, slash);
    std::lock_guard<std::mutex> hold(gLock);
    auto known = gListings.find(folder);
    // A listing read again meanwhile is newer than this change.
    if (known == gListings.end() || known->second.folder != status.folder) return;
    // The folder the entry was made in; whether its path still leads there is seen at the next look.
    struct stat info {};
    if (fstat(status.folder->fd, &info) != 0) {
        gListings.erase(known);
        return;
    }
    Stamp(known->second, info);
    std::string name = nativePath.substr(slash + 1);
    known->second.names.emplace(UpperName(name), name);
}

void platform::win32::NoteEntryAdded(const std::string& nativePath)
{
    std::size_t slash = nativePath.rfind('/');
    if (slash == std::string::npos) return;
    std::string folder = slash == 0 ? std::string("/") : nativePath.substr(0, slash);
    std::lock_guard<std::mutex> hold(gLock);
    auto known = gListings.find(folder);
    if (known == gListings.end()) return;
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || info.st_ino != known->second.inode || info.st_dev != known->second.device) {
        gListings.erase(known);
        return;
    }
    Stamp(known->second, info);
    std::string name = nativePath.substr(slash + 1);
    known->second.names.emplace(UpperName(name), name);
}

bool platform::win32::MapToWindows(const std::string& nativePath, std::string& windowsPath)
{
    std::lock_guard<std::mutex> hold(gLock);
    EnsureLoaded();
    return ReverseLocked(nativePath, windowsPath);
}

std::string platform::win32::NativeFileName(const std::string& windowsPath)
{
    std::string native;
    return MapToNative(windowsPath, native) ? native : std::string();
}

std::string platform::win32::CurrentFolder()
{
    std::lock_guard<std::mutex> hold(gLock);
    EnsureLoaded();
    return gCurrent;
}

UINT GetDriveTypeA(LPCSTR lpRootPathName)
{
    std::lock_guard<std::mutex> hold(gLock);
    EnsureLoaded();
    char letter = 0;
    if (lpRootPathName == nullptr) {
        letter = gCurrent.empty() ? 0 : gCurrent[0];
    } else if (IsLetter(lpRootPathName[0]) && lpRootPathName[1] == ':' &&
               (lpRootPathName[2] == 0 || ((lpRootPathName[2] == '\\' || lpRootPathName[2] == '/') && lpRootPathName[3] == 0))) {
        letter = lpRootPathName[0];
    }
    const platform::win32::Drive* drive = FindDrive(letter);
    return drive ? drive->type : DRIVE_NO_ROOT_DIR;
}

DWORD GetLogicalDrives()
{
    DWORD mask = 0;
    for (const auto& d : platform::win32::Drives()) mask |= 1u << (d.letter - 'A');
    return mask;
}

DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer)
{
    std::string current = platform::win32::CurrentFolder();
    if (lpBuffer == nullptr || nBufferLength < current.size() + 1) return static_cast<DWORD>(current.size() + 1);
    std::memcpy(lpBuffer, current.c_str(), current.size() + 1);
    return static_cast<DWORD>(current.size());
}

BOOL SetCurrentDirectoryA(LPCSTR lpPathName)
{
    if (lpPathName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> hold(gLock);
    EnsureLoaded();
    char letter = 0;
    std::vector<std::string> stack;
    std::string native;
    platform::win32::MappedStatus status;
    if (!Resolve(platform::text::AnsiToUtf8(lpPathName), letter, stack) || !MapLocked(lpPathName, native, status)) return FALSE;
    struct stat info {};
    if (stat(native.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::string windows(1, letter);
    windows += ":";
    for (const std::string& part : stack) windows += "\\" + platform::text::Utf8ToAnsi(part);
    if (stack.empty()) windows += "\\";
    gCurrent = windows;
    return TRUE;
}
