/*
 * Starts programs for the launcher with posix_spawn and imitates Windows process handles for them.
 * Spawn splits the command line with SplitCommandLine, resolves the program through the drive
 * table, runs .bat, .cmd and .sh files under sh, and starts each child in a new session. A
 * detached thread reaps each child and records its exit code in a ChildState shared by the two
 * handles the call returns. WaitForSingleObject and GetExitCodeProcess find that state through
 * gHandles, and CloseProcessHandle drops one mapping while the state lives as long as any holder.
 */
#include "platform/win32/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/text/asciicase.h"
#include "platform/text/dbcs.h"
#include "platform/win32/drivetable.h"
#include "platform/win32/kernel.h"

extern char** environ;

namespace {

// One started child. A reaper thread waits for it from the start, so that no child is left a
// zombie whether or not the launcher waits for it; waits watch the state it records.
struct ChildState {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    // Stays STILL_ACTIVE until Reap stores the code, so GetExitCodeProcess can answer for a
    // running child.
    DWORD exitCode = STILL_ACTIVE;
};

std::mutex gHandlesLock;
// Maps each live process and thread handle to its child; both handles of one start point at the
// same state.
std::map<HANDLE, std::shared_ptr<ChildState>> gHandles;
// Process handles live in a range of their own, well apart from file handles.
INT_PTR gNextHandle = 0x40000000;

HANDLE NewHandle(const std::shared_ptr<ChildState>& child)
{
    std::lock_guard<std::mutex> hold(gHandlesLock);
    HANDLE handle = reinterpret_cast<HANDLE>(gNextHandle);
    // Each handle is 4 above the one before, so the first start returns 0x40000000 and 0x40000004.
    gNextHandle += 4;
    gHandles[handle] = child;
    return handle;
}

std::shared_ptr<ChildState> FindChild(HANDLE handle)
{
    std::lock_guard<std::mutex> hold(gHandlesLock);
    auto it = gHandles.find(handle);
    return it == gHandles.end() ? nullptr : it->second;
}

DWORD ErrorFromSpawn(int error)
{
    switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES: case EPERM: return ERROR_ACCESS_DENIED;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ENOMEM: case EAGAIN: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_PARAMETER;
    }
}

bool IsScript(const std::string& program)
{
    using platform::text::EndsWithNoCase;
    return EndsWithNoCase(program, ".bat") || EndsWithNoCase(program, ".cmd") || EndsWithNoCase(program, ".sh");
}

bool IsRegularFile(const std::string& nativePath)
{
    struct stat status {};
    return stat(nativePath.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The program as a file of this system: a path maps through the drive table; a bare name is
// looked for in the current folder first, as Windows does, and otherwise left for the PATH search.
bool ResolveProgram(const std::string& program, std::string& native, bool& searchPath)
{
    searchPath = false;
    // A backslash, slash or colon anywhere marks a path, which must map through the drive table or
    // the start fails.
    if (platform::text::FindAnsiCharOf(program, "\\/:") != std::string::npos) {
        return platform::win32::MapToNative(program, native);
    }
    std::string local;
    // A bare name that maps to a regular file wins over the PATH search; a folder of that name
    // does not.
    if (platform::win32::MapToNative(program, local) && IsRegularFile(local)) {
        native = local;
        return true;
    }
    native = program;
    searchPath = true;
    return true;
}

void Reap(pid_t pid, std::shared_ptr<ChildState> child)
{
    int status = 0;
    pid_t result;
    do {
        // The call is retried on EINTR only; any other failure leaves the exit code at 0.
        result = waitpid(pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    DWORD code = 0;
    if (result == pid) {
        if (WIFEXITED(status)) code = static_cast<DWORD>(WEXITSTATUS(status));
        else if (WIFSIGNALED(status)) code = 128 + static_cast<DWORD>(WTERMSIG(status));
    }
    std::lock_guard<std::mutex> hold(child->lock);
    child->exitCode = code;
    child->done = true;
    // done and exitCode change under the lock before waiters wake, so the predicate in
    // WaitForSingleObject sees both.
    child->ended.notify_all();
}

BOOL Spawn(LPCSTR applicationName, LPSTR commandLine, LPVOID environment, LPCSTR currentDirectory,
           PROCESS_INFORMATION* information)
{
    // Only a command line with no application name and the inherited environment is supported;
    // anything else is ERROR_INVALID_PARAMETER.
    if (commandLine == nullptr || applicationName != nullptr || environment != nullptr || information == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::string> args = platform::win32::SplitCommandLine(commandLine);
    // A blank command line, or an empty quoted program "", gives ERROR_FILE_NOT_FOUND.
    if (args.empty() || args[0].empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::string program;
    bool searchPath = false;
    if (!ResolveProgram(args[0], program, searchPath)) return FALSE;
    std::string folder;
    // Without a current directory the child starts in the layer's current folder; either one must
    // map to an existing folder, or the start fails with ERROR_DIRECTORY.
    if (!platform::win32::MapToNative(currentDirectory ? std::string(currentDirectory) : platform::win32::CurrentFolder(), folder)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    struct stat folderStatus {};
    if (stat(folder.c_str(), &folderStatus) != 0 || !S_ISDIR(folderStatus.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }

    std::vector<std::string> argv;
    if (IsScript(args[0])) {
        // A script that is not there fails here, as process creation does, not inside sh.
        if (searchPath || !IsRegularFile(program)) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
        // The script path goes to sh as its first argument, and sh itself is found through PATH.
        argv.push_back("sh");
        argv.push_back(program);
        searchPath = true;
        program = "sh";
    } else {
        argv.push_back(program);
    }
    // Arguments after the program pass through unchanged; argv[0] is the resolved program, not the
    // text on the command line.
    argv.insert(argv.end(), args.begin() + 1, args.end());
    std::vector<char*> argPointers;
    for (auto& a : argv) argPointers.push_back(a.data());
    argPointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // Ignored by the launcher so that a copy past the file size limit fails instead of ending it;
    // the programs it starts get the system's default again.
    sigaddset(&defaults, SIGXFSZ);
    // The child starts with no blocked signals and with SIGPIPE and SIGXFSZ at their default
    // action; POSIX_SPAWN_SETSID gives it a session of its own.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    int error = searchPath ? posix_spawnp(&pid, program.c_str(), &actions, &attributes, argPointers.data(), environ)
                           : posix_spawn(&pid, program.c_str(), &actions, &attributes, argPointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        SetLastError(ErrorFromSpawn(error));
        return FALSE;
    }

    auto child = std::make_shared<ChildState>();
    // The thread holds its own reference to the state, so the state stays valid after both handles
    // are closed.
    std::thread(Reap, pid, child).detach();
    information->hProcess = NewHandle(child);
    information->hThread = NewHandle(child);
    information->dwProcessId = static_cast<DWORD>(pid);
    information->dwThreadId = static_cast<DWORD>(pid);
    return TRUE;
}

}  // namespace

BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, SECURITY_ATTRIBUTES*, SECURITY_ATTRIBUTES*, BOOL,
                    DWORD, LPVOID lpEnvironment, LPCSTR lpCurrentDirectory, STARTUPINFOA*,
                    PROCESS_INFORMATION* lpProcessInformation)
{
    return Spawn(lpApplicationName, lpCommandLine, lpEnvironment, lpCurrentDirectory, lpProcessInformation);
}

BOOL CreateProcessAsUserA(HANDLE, LPCSTR lpApplicationName, LPSTR lpCommandLine, SECURITY_ATTRIBUTES*,
                          SECURITY_ATTRIBUTES*, BOOL, DWORD, LPVOID lpEnvironment, LPCSTR lpCurrentDirectory,
                          STARTUPINFOA*, PROCESS_INFORMATION* lpProcessInformation)
{
    return Spawn(lpApplicationName, lpCommandLine, lpEnvironment, lpCurrentDirectory, lpProcessInformation);
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    std::shared_ptr<ChildState> child = FindChild(hHandle);
    if (!child) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    std::unique_lock<std::mutex> hold(child->lock);
    if (dwMilliseconds == INFINITE) {
        // The predicate covers spurious wakeups and a child that ended before the wait began.
        child->ended.wait(hold, [&] { return child->done; });
        return WAIT_OBJECT_0;
    }
    // A zero timeout is a poll: WAIT_OBJECT_0 if the child has ended, WAIT_TIMEOUT otherwise.
    return child->ended.wait_for(hold, std::chrono::milliseconds(dwMilliseconds), [&] { return child->done; })
               ? WAIT_OBJECT_0
               : WAIT_TIMEOUT;
}

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode)
{
    std::shared_ptr<ChildState> child = FindChild(hProcess);
    if (!child || lpExitCode == nullptr) {
        SetLastError(child ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> hold(child->lock);
    *lpExitCode = child->exitCode;
    return TRUE;
}

bool platform::win32::AllowProgramToRun(const std::string& windowsPath)
{
    std::string native;
    if (!MapToNative(windowsPath, native)) return false;
    // O_NOFOLLOW refuses a symbolic link and O_NONBLOCK keeps a FIFO from blocking the open; the
    // check and the chmod below act on this one descriptor, so both see the same file.
    int fd = ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return false;
    }
    struct stat status {};
    bool allowed = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (!allowed) {
        SetLastError(ERROR_ACCESS_DENIED);
    } else {
        const mode_t mode = status.st_mode & 07777;
        // Each read bit adds the matching execute bit: 0644 becomes 0644 | 0111 = 0755, and 0600
        // becomes 0700. A file that already has them is not changed.
        const mode_t runnable = mode | ((mode & (S_IRUSR | S_IRGRP | S_IROTH)) >> 2);
        if (runnable != mode && fchmod(fd, runnable) != 0) {
            SetLastError(Win32ErrorFromErrno(errno));
            allowed = false;
        }
    }
    ::close(fd);
    return allowed;
}

bool platform::win32::CloseProcessHandle(HANDLE handle)
{
    std::lock_guard<std::mutex> hold(gHandlesLock);
    // Erasing one handle leaves the other handle of the same child usable.
    return gHandles.erase(handle) != 0;
}

std::vector<std::string> platform::win32::SplitCommandLine(const std::string& commandLine)
{
    // As the C runtime of a program in a double-byte code page reads it: the second byte of a
    // double-byte character (a "\\" in 表) is part of its character, never an escape.
    const UINT codePage = platform::text::AnsiCodePage();
    std::vector<std::string> args;
    std::size_t i = 0;
    std::size_t n = commandLine.size();
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    auto takeCharacter = [&](std::string& into) {
        std::size_t length = platform::text::AnsiCharLength(commandLine, i, codePage);
        into.append(commandLine, i, length);
        i += length;
    };

    // The program name: no escapes, a quote only groups.
    while (i < n && isBlank(commandLine[i])) ++i;
    if (i == n) return args;
    std::string program;
    // A quoted program name ends at the next quote and keeps its blanks; text right after the
    // closing quote joins the name, so "C:\a b"x gives C:\a bx.
    if (commandLine[i] == '"') {
        ++i;
        while (i < n && commandLine[i] != '"') takeCharacter(program);
        if (i < n) ++i;
    }
    while (i < n && !isBlank(commandLine[i])) takeCharacter(program);
    args.push_back(program);

    for (;;) {
        while (i < n && isBlank(commandLine[i])) ++i;
        if (i == n) break;
        std::string arg;
        bool quoted = false;
        // While quoted, blanks belong to the argument, and a quote that is never closed runs to
        // the end of the line.
        while (i < n && (quoted || !isBlank(commandLine[i]))) {
            std::size_t backslashes = 0;
            while (i < n && commandLine[i] == '\\') {
                ++backslashes;
                ++i;
            }
            // 2n backslashes before a quote give n backslashes, and the quote toggles quoting;
            // 2n+1 give n and a literal quote. Example: a\\\"b yields a\"b.
            if (i < n && commandLine[i] == '"') {
                arg.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    arg += '"';
                    ++i;
                } else if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg.append(backslashes, '\\');
                if (i < n && (quoted || !isBlank(commandLine[i]))) takeCharacter(arg);
            }
        }
        args.push_back(arg);
    }
    return args;
}
