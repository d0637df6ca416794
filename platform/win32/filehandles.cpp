/*
 * Implements the Win32 file-handle calls over POSIX descriptors. Open turns a desired access and
 * creation disposition into open() flags and wraps the descriptor as a HANDLE. Each later call
 * decodes that HANDLE back to a descriptor and runs the POSIX operation. On failure it stores a
 * Win32 code through SetLastError, mostly via ErrorFromErrno. CloseHandle first offers the handle
 * to the process-handle code, so process and file handles share one HANDLE space.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/text/wide.h"
#include "platform/win32/kernel.h"
#include "platform/win32/process.h"

namespace {

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A file handle carries the descriptor; handles are never 0 or INVALID_HANDLE_VALUE.
HANDLE ToHandle(int fd) { return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(fd) + 0x10000); }
// Reverses ToHandle, so handle 0x10003 gives fd 3. Null and INVALID_HANDLE_VALUE give -1, and any
// handle below 0x10000 comes out negative too, so callers test only fd < 0.
int ToDescriptor(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return -1;
    return static_cast<int>(reinterpret_cast<INT_PTR>(handle) - 0x10000);
}

// Any errno not listed becomes ERROR_INVALID_PARAMETER.
DWORD ErrorFromErrno(int error)
{
    switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES: case EPERM: case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOSPC:
    case EFBIG: return 112;  // the disk is full, or the file size limit is reached
    default: return ERROR_INVALID_PARAMETER;
    }
}

HANDLE Open(const std::string& windowsPath, DWORD access, DWORD disposition)
{
    std::string path = platform::win32::NativePath(windowsPath);
    bool reading = (access & GENERIC_READ) != 0;
    bool writing = (access & (GENERIC_WRITE | FILE_APPEND_DATA)) != 0;
    // A write or append right together with GENERIC_READ gives O_RDWR, and no right at all falls
    // back to O_RDONLY. O_CLOEXEC keeps the descriptor out of child processes.
    int flags = O_CLOEXEC | (reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY);
    // Append without plain write sends every write to the end; with GENERIC_WRITE as well, writes
    // go to the current position.
    if ((access & FILE_APPEND_DATA) && !(access & GENERIC_WRITE)) flags |= O_APPEND;
    // Checked before open, because CREATE_ALWAYS and OPEN_ALWAYS may create the file; the answer
    // feeds the ERROR_ALREADY_EXISTS report below.
    bool existed = Exists(path);
    // CREATE_NEW fails with ERROR_FILE_EXISTS when the file is present; OPEN_EXISTING and
    // TRUNCATE_EXISTING fail with ERROR_FILE_NOT_FOUND when it is absent.
    switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    // Opened without waiting, as the system's CreateFile never waits for the other end of a pipe:
    // a FIFO with nobody at its other end fails here instead of holding the caller. Reads and
    // writes then block as usual.
    int fd = open(path.c_str(), flags | O_NONBLOCK, 0644);
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    const int status = fcntl(fd, F_GETFL);
    // The nonblocking flag was wanted only for the open itself; if F_GETFL fails it stays set.
    if (status != -1) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    // Success also sets the last error: ERROR_ALREADY_EXISTS when an always-disposition found the
    // file, otherwise 0.
    SetLastError((disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS) && existed ? ERROR_ALREADY_EXISTS : 0);
    return ToHandle(fd);
}

}  // namespace

// Share mode, security attributes, flags and template are ignored; the wide name is converted to
// UTF-8 before the common Open.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD, SECURITY_ATTRIBUTES*, DWORD dwCreationDisposition, DWORD, HANDLE)
{
    if (lpFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return Open(platform::text::ToUtf8(lpFileName), dwDesiredAccess, dwCreationDisposition);
}

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD, SECURITY_ATTRIBUTES*, DWORD dwCreationDisposition, DWORD, HANDLE)
{
    if (lpFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return Open(lpFileName, dwDesiredAccess, dwCreationDisposition);
}

// Loops until all count bytes are written, because write may take only part; EINTR retries the
// same remainder. On error *written holds the bytes already sent. A null buffer is accepted only
// with count 0.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD count, LPDWORD written, void*)
{
    if (written) *written = 0;
    int fd = ToDescriptor(hFile);
    if (fd < 0 || (lpBuffer == nullptr && count != 0)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const char* data = static_cast<const char*>(lpBuffer);
    DWORD done = 0;
    while (done < count) {
        ssize_t n = write(fd, data + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastError(ErrorFromErrno(errno));
            if (written) *written = done;
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (written) *written = done;
    return TRUE;
}

// Makes one read, retried only on EINTR, so it may return fewer than count bytes; TRUE with *read
// of 0 means end of file.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD count, LPDWORD read, void*)
{
    if (read) *read = 0;
    int fd = ToDescriptor(hFile);
    if (fd < 0 || (lpBuffer == nullptr && count != 0)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    for (;;) {
        ssize_t n = ::read(fd, lpBuffer, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastError(ErrorFromErrno(errno));
            return FALSE;
        }
        if (read) *read = static_cast<DWORD>(n);
        return TRUE;
    }
}

BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER distance, LARGE_INTEGER* newPointer, DWORD method)
{
    int fd = ToDescriptor(hFile);
    // Any other method maps to -1 and is rejected below, a bad handle taking precedence in the
    // error chosen.
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
    if (fd < 0 || whence < 0) {
        SetLastError(fd < 0 ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    off_t position = lseek(fd, static_cast<off_t>(distance.QuadPart), whence);
    if (position < 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    if (newPointer) newPointer->QuadPart = position;
    return TRUE;
}

DWORD SetFilePointer(HANDLE hFile, LONG low, LONG* high, DWORD method)
{
    LARGE_INTEGER distance;
    // With a high word both halves form one 64-bit distance, low going through DWORD so its sign
    // stays out of the high half: high 1, low -1 gives 0x1FFFFFFFF. Without it, low is
    // sign-extended, so -10 seeks back 10.
    distance.QuadPart = high ? (static_cast<LONGLONG>(*high) << 32) | static_cast<DWORD>(low) : low;
    LARGE_INTEGER result{};
    if (!SetFilePointerEx(hFile, distance, &result, method)) return INVALID_SET_FILE_POINTER;
    if (high) *high = result.u.HighPart;
    // Cleared so a caller can tell a real low part equal to INVALID_SET_FILE_POINTER from a
    // failure.
    SetLastError(0);
    return result.u.LowPart;
}

BOOL GetFileSizeEx(HANDLE hFile, LARGE_INTEGER* size)
{
    struct stat info {};
    int fd = ToDescriptor(hFile);
    if (fd < 0 || size == nullptr || fstat(fd, &info) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    size->QuadPart = info.st_size;
    return TRUE;
}

DWORD GetFileType(HANDLE hFile)
{
    struct stat info {};
    int fd = ToDescriptor(hFile);
    if (fd < 0 || fstat(fd, &info) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FILE_TYPE_UNKNOWN;
    }
    SetLastError(0);
    // Directories and block devices count as disk alongside regular files; sockets count as pipes.
    if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode) || S_ISBLK(info.st_mode)) return FILE_TYPE_DISK;
    if (S_ISCHR(info.st_mode)) return FILE_TYPE_CHAR;
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return FILE_TYPE_PIPE;
    return FILE_TYPE_UNKNOWN;
}

BOOL FlushFileBuffers(HANDLE hFile)
{
    int fd = ToDescriptor(hFile);
    if (fd < 0 || fsync(fd) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL CloseHandle(HANDLE hObject)
{
    // Only a handle the process code does not claim is decoded as a descriptor.
    if (platform::win32::CloseProcessHandle(hObject)) return TRUE;
    int fd = ToDescriptor(hObject);
    if (fd < 0 || close(fd) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR lpFileName)
{
    if (lpFileName == nullptr || unlink(platform::win32::NativePath(std::u16string(lpFileName)).c_str()) != 0) {
        // errno is read only when the name was non-null and unlink actually ran.
        SetLastError(lpFileName ? ErrorFromErrno(errno) : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}
