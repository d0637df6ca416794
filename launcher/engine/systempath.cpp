/*
 * Turns a path code into a folder from Win32, spooler, shell or registry queries, then stores it
 * as the path's directory. SetPath reads the OS facts fresh for each call and resolves most codes
 * through small helpers that give empty text on failure. The driver-cabinet code instead probes
 * driver-cache folders by calling SetPath again with their codes.
 */
#include "systempath.h"

#include "debuglog.h"
#include "environmentexpansion.h"
#include "osinfo.h"
#include "fileop.h"
#include "platform/win32/osfacts.h"
#include "platform/win32/programpath.h"
#include "platform/win32/shellfolders.h"
#include "platform/win32/spooler.h"
#include "registry.h"

namespace {

// A result as long as this room or longer means the buffer was too small, so the helpers treat it
// as failure.
constexpr DWORD kFolderRoom = MAX_PATH;
// Expansions of %ALLUSERSPROFILE% longer than this give empty.
constexpr DWORD kMaxEnvironmentText = 32767;

const char* const kUserShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char* const kMachineShellFolders = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char* const kDefaultUserShellFolders = ".Default\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char* const kVersionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

CStdStr ReadFolder(const char* root, const char* key, const char* value)
{
    Registry registry;
    return registry.ReadString(root, key, value);
}

// A failed call gives empty text rather than whatever the buffer holds.
CStdStr FromBuffer(const char* buffer, bool ok) { return ok ? CStdStr(buffer) : CStdStr(); }

CStdStr WindowsFolder()
{
    char buffer[kFolderRoom] = {};
    UINT length = GetWindowsDirectoryA(buffer, kFolderRoom);
    // GetWindowsDirectoryA answers the needed size when the buffer is too small, hence the upper
    // bound.
    return FromBuffer(buffer, length > 0 && length < kFolderRoom);
}

CStdStr SystemFolder()
{
    char buffer[kFolderRoom] = {};
    UINT length = GetSystemDirectoryA(buffer, kFolderRoom);
    return FromBuffer(buffer, length > 0 && length < kFolderRoom);
}

CStdStr PrinterDriverFolder()
{
    BYTE buffer[kFolderRoom] = {};
    DWORD needed = 0;
    // Null server and environment ask about the local machine and its current environment.
    BOOL ok = GetPrinterDriverDirectoryA(nullptr, nullptr, 1, buffer, kFolderRoom, &needed);
    return FromBuffer(reinterpret_cast<const char*>(buffer), ok != FALSE);
}

CStdStr PrintProcessorFolder()
{
    BYTE buffer[kFolderRoom] = {};
    DWORD needed = 0;
    BOOL ok = GetPrintProcessorDirectoryA(nullptr, nullptr, 1, buffer, kFolderRoom, &needed);
    return FromBuffer(reinterpret_cast<const char*>(buffer), ok != FALSE);
}

CStdStr Appended(const CStdStr& folder, const char* more)
{
    PathObject path;
    path.SetDirectory(folder);
    path.AppendDirectory(more);
    return path.GetDirectory();
}

CStdStr Parent(const CStdStr& folder, int levels)
{
    PathObject path;
    path.SetDirectory(folder);
    // Each step takes GetParent, so two levels from C:\A\B\C yield C:\A; zero levels return the
    // folder as given.
    for (int i = 0; i < levels; ++i) path = path.GetParent();
    return path.GetDirectory();
}

CStdStr ProgramFolder() { return PathObject(CStdStr(platform::win32::ProgramPath())).GetDirectory(); }

// The desktop (code 3) or the Programs menu (code 18) of the current user or of all users.
CStdStr ShellFolder(bool allUsers, const char* userValue, const char* commonValue)
{
    if (!allUsers) return ReadFolder("HKCU", kUserShellFolders, userValue);
    // On 9x the all-users folders come from the default user's hive instead of HKLM.
    if (OSInfo().Is9x()) return ReadFolder("HKU", kDefaultUserShellFolders, userValue);
    return ReadFolder("HKLM", kMachineShellFolders, commonValue);
}

CStdStr AllUsersProfile()
{
    CStdStr expanded;
    if (!ExpandEnvironmentText("%ALLUSERSPROFILE%", expanded) || expanded.size() > kMaxEnvironmentText) return CStdStr();
    return expanded;
}

}  // namespace

SystemPath::SystemPath(int code, bool allUsers) { SetPath(code, allUsers); }

void SystemPath::SetPath(int code, bool allUsers)
{
    // The OS facts are read at each call so that a changed profile shows at once.
    OSInfo os;
    CStdStr directory;
    switch (code) {
    case kPathMediaRoot:
    case kPathMediaRoot2:
        // A program in C:\Media\bin\x86 gives C:\Media.
        directory = Parent(ProgramFolder(), 2);
        // These codes name folders only, so a file name left from earlier use is cleared.
        SetFileName("");
        break;
    case kPathCommonFiles: directory = ReadFolder("HKLM", kVersionKey, "CommonFilesDir"); break;
    case kPathCurrent: {
        char buffer[kFolderRoom] = {};
        DWORD length = GetCurrentDirectoryA(kFolderRoom, buffer);
        directory = FromBuffer(buffer, length > 0 && length < kFolderRoom);
        break;
    }
    case kPathDesktop: directory = ShellFolder(allUsers, "Desktop", "Common Desktop"); break;
    // Returns at once, because SetDriverCab sets both the directory and the file name.
    case kPathDriverCab: SetDriverCab(); return;
    case kPathDriverCache:
        directory = Appended(WindowsFolder(), os.Is64Bit() ? "Driver Cache\\x64" : "Driver Cache\\i386");
        break;
    case kPathDriverCacheI386: directory = Appended(WindowsFolder(), "Driver Cache\\i386"); break;
    case kPathDriverCacheAmd64: directory = Appended(WindowsFolder(), "Driver Cache\\amd64"); break;
    case kPathDriverCacheX64: directory = Appended(WindowsFolder(), "Driver Cache\\x64"); break;
    case kPathFonts: directory = Appended(WindowsFolder(), "Fonts"); break;
    case kPathProgram:
        directory = ProgramFolder();
        SetFileName("");
        break;
    case kPathPrinterDriver: directory = PrinterDriverFolder(); break;
    case kPathPrinterDriverMultiOs:
        directory = PrinterDriverFolder();
        // NT4 gets subfolder 2, Windows 2000 and later get subfolder 3, and other systems get the
        // folder itself.
        if (os.GetOSCode() == kOsNT4) directory = Appended(directory, "2");
        else if (os.IsWin2000OrLater()) directory = Appended(directory, "3");
        break;
    case kPathPrintProcessor: directory = PrintProcessorFolder(); break;
    case kPathProgramFiles: directory = ReadFolder("HKLM", kVersionKey, "ProgramFilesDir"); break;
    case kPathSendTo: directory = ReadFolder("HKCU", kUserShellFolders, "SendTo"); break;
    // On non-NT systems zero levels keep the driver folder unchanged.
    case kPathSpoolerDrivers2: directory = Parent(PrinterDriverFolder(), os.IsNT() ? 2 : 0); break;
    case kPathSpoolerDrivers1: directory = Parent(PrinterDriverFolder(), os.IsNT() ? 1 : 0); break;
    case kPathPrograms: directory = ShellFolder(allUsers, "Programs", "Common Programs"); break;
    case kPathSystem: directory = SystemFolder(); break;
    case kPathInf: directory = Appended(WindowsFolder(), "Inf"); break;
    // The first two characters of the Windows folder, as C: from C:\Windows.
    case kPathWindowsDrive: directory = WindowsFolder().Left(2); break;
    case kPathTemp: {
        char buffer[kFolderRoom] = {};
        DWORD length = GetTempPathA(kFolderRoom, buffer);
        directory = FromBuffer(buffer, length > 0 && length < kFolderRoom);
        break;
    }
    case kPathWindows: directory = WindowsFolder(); break;
    case kPathWin40: directory = Appended(Parent(PrinterDriverFolder(), 1), "Win40\\0"); break;
    case kPathPrinterDriver3: directory = Appended(PrinterDriverFolder(), "3"); break;
    case kPathPrinterDriver2: directory = Appended(PrinterDriverFolder(), "2"); break;
    case kPathCommonAppData: directory = ReadFolder("HKLM", kMachineShellFolders, "Common AppData"); break;
    case kPathDocuments: {
        char buffer[kFolderRoom] = {};
        directory = FromBuffer(buffer, SHGetSpecialFolderPathA(nullptr, buffer, CSIDL_PERSONAL, FALSE) != FALSE);
        break;
    }
    case kPathAllUsersProfile: directory = AllUsersProfile(); break;
    default:
        // The return skips SetDirectory, so the path keeps its earlier directory.
        LogRecord(212, ".\\SystemPath", "SystemPath::SetPath", kLogError, "invalid path code %i", code);
        return;
    }
    // A failed lookup gives empty text, and it is still stored, so the directory becomes empty.
    SetDirectory(directory);
}

void SystemPath::SetDriverCab()
{
    if (OSInfo().Is64Bit()) {
        SetPath(kPathDriverCacheX64);
        SetFileName("driver.CAB");
        if (FileOp::PathExists(*this)) return;
        // The amd64 try keeps driver.CAB, since SetPath for that code leaves the file name alone.
        SetPath(kPathDriverCacheAmd64);
        if (FileOp::PathExists(*this)) return;
        // This last fallback is not checked: i386\driver32.CAB is set whatever is on disk.
        SetPath(kPathDriverCacheI386);
        SetFileName("driver32.CAB");
        return;
    }
    // On a 32-bit OS kPathDriverCache resolves to the i386 folder.
    SetPath(kPathDriverCache);
    SetFileName("driver.CAB");
}
