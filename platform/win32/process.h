// Starting programs for the launcher, without a shell in between. The command line is split into
// arguments by the rules a Windows program's C runtime applies to its own command line; the
// program (the first argument) is a Windows-form path mapped through the drive table, or a bare
// name looked up in the current folder and then on PATH; every other argument passes verbatim.
// Batch files (".bat", ".cmd") and shell scripts (".sh") run as "sh script args". The child runs
// in the folder given (else the current folder of the drive table), in a session of its own; the
// launcher's own working folder is never changed. Every child is reaped, waited for or not.
#pragma once

#include <string>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/win32/win32errors.h"

constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD INFINITE = 0xFFFFFFFF;

constexpr DWORD STARTF_USESHOWWINDOW = 0x1;
constexpr DWORD STARTF_USEPOSITION = 0x4;
constexpr WORD SW_SHOWNA = 8;

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

struct SECURITY_ATTRIBUTES;

// The application name must be null (the program is the command line's first argument); the
// environment must be null (the child gets the launcher's). Window placement and creation flags
// have no meaning here and are accepted as given. The process and thread handles are closed with
// CloseHandle.
BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, SECURITY_ATTRIBUTES* lpProcessAttributes,
                    SECURITY_ATTRIBUTES* lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                    LPVOID lpEnvironment, LPCSTR lpCurrentDirectory, STARTUPINFOA* lpStartupInfo,
                    PROCESS_INFORMATION* lpProcessInformation);
// There are no user accounts behind tokens: the program runs as the launcher's own user.
BOOL CreateProcessAsUserA(HANDLE hToken, LPCSTR lpApplicationName, LPSTR lpCommandLine,
                          SECURITY_ATTRIBUTES* lpProcessAttributes, SECURITY_ATTRIBUTES* lpThreadAttributes,
                          BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
                          LPCSTR lpCurrentDirectory, STARTUPINFOA* lpStartupInfo,
                          PROCESS_INFORMATION* lpProcessInformation);

// Process (or its thread) handles only. WAIT_OBJECT_0 once the process has ended.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// STILL_ACTIVE while running; the exit status, or 128 + the signal that ended it.
BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);

namespace platform::win32 {

// The arguments of a command line by the C runtime's rules: blanks and tabs separate, double
// quotes group (a doubled quote inside quotes is one quote), 2n backslashes before a quote give n
// backslashes, 2n+1 give n and a literal quote. The first argument ends at the next blank or, when
// quoted, at the next quote; backslashes in it are taken as they stand.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// Closes a process or thread handle; false when the handle is not one (CloseHandle then tries
// its other kinds).
bool CloseProcessHandle(HANDLE handle);

// Windows starts a program file that its user may read, whatever its attributes; this system
// starts only one with an execute permission, which a copy from a disc without Unix permissions
// (Joliet, ISO level 1: every file 444) lacks. Gives the regular file (a Windows-form path; a
// link is not followed) execute permission wherever it has read permission. False, with the last
// error, when that could not be done.
bool AllowProgramToRun(const std::string& windowsPath);

}  // namespace platform::win32
