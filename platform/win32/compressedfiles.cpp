/*
 * Implements the Setup and LZ expansion calls with libmspack. KindOf reads the first bytes of a
 * regular file to tell an SZDD file, a cabinet or a plain file apart. SzddReader and CabinetReader
 * each hold a decompressor and its opened file for one scope. An expansion writes a temporary file
 * beside the target and renames it over the target, so the target changes only when extraction
 * succeeds. LZ handles are integers that LZOpenFileA registers in a map guarded by gLzLock; they
 * record only a native path and a direction. LZCopy does all the work, and LZClose drops the
 * entry.
 */
#include "platform/win32/compressedfiles.h"

#include <fcntl.h>
#include <mspack.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "platform/win32/drivetable.h"
#include "platform/win32/filemanip.h"
#include "platform/win32/kernel.h"
#include "platform/win32/regularfile.h"
#include "platform/win32/win32errors.h"

namespace {

// The eight bytes that open an SZDD file, compared as a whole.
constexpr unsigned char kSzddMagic[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};

enum class Kind { Missing, Plain, Szdd, Cabinet };

// Anything but a regular file (a FIFO, a device) is not there for the expansion, nor is a file
// whose read would wait (a file of /proc that waits for data): it is never opened for a waiting
// read. The decompressor opens the file by its name after this look.
Kind KindOf(const std::string& native)
{
    std::string head;
    bool more = false;
    // Any read problem, a file that is not regular included, counts as missing. At most eight
    // bytes are read.
    if (platform::win32::ReadRegularFileStart(native, sizeof kSzddMagic, head, more).problem != platform::win32::RegularFileRead::Problem::None)
        return Kind::Missing;
    if (head.size() == sizeof kSzddMagic && std::memcmp(head.data(), kSzddMagic, sizeof kSzddMagic) == 0) return Kind::Szdd;
    // A file shorter than eight bytes can still be a cabinet by its four-byte signature; anything
    // else is plain.
    if (head.size() >= 4 && std::memcmp(head.data(), "MSCF", 4) == 0) return Kind::Cabinet;
    return Kind::Plain;
}

struct SzddReader {
    // If creation fails, d is null, the constructor skips the open and header stays null. Callers
    // take a null header as unreadable data.
    msszdd_decompressor* d = mspack_create_szdd_decompressor(nullptr);
    msszddd_header* header = nullptr;
    explicit SzddReader(const std::string& native)
    {
        if (d) header = d->open(d, native.c_str());
    }
    ~SzddReader()
    {
        // The opened file is closed through d, so this must happen before d is destroyed.
        if (d && header) d->close(d, header);
        if (d) mspack_destroy_szdd_decompressor(d);
    }
    SzddReader(const SzddReader&) = delete;
    SzddReader& operator=(const SzddReader&) = delete;
};

struct CabinetReader {
    mscab_decompressor* d = mspack_create_cab_decompressor(nullptr);
    mscabd_cabinet* cabinet = nullptr;
    explicit CabinetReader(const std::string& native)
    {
        if (d) cabinet = d->open(d, native.c_str());
    }
    ~CabinetReader()
    {
        if (d && cabinet) d->close(d, cabinet);
        if (d) mspack_destroy_cab_decompressor(d);
    }
    CabinetReader(const CabinetReader&) = delete;
    CabinetReader& operator=(const CabinetReader&) = delete;
    // Counts the linked files of the opened cabinet; the count is zero when the open failed.
    int FileCount() const
    {
        int count = 0;
        for (mscabd_file* f = cabinet ? cabinet->files : nullptr; f; f = f->next) ++count;
        return count;
    }
};

// Expands into a unique file beside the target, then renames it over the target.
template <typename Extract>
DWORD ExpandInto(const std::string& target, Extract extract)
{
    std::filesystem::path path(target);
    // For example, target "/x/a.dll" uses "/x/.a.dll.XXXXXX", whose Xs mkostemp replaces in place.
    // Staying in the target's folder keeps the rename on one file system.
    std::string temporary = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return platform::win32::Win32ErrorFromErrno(errno);
    ::close(fd);
    // A failed extraction answers ERROR_INVALID_DATA, whatever its cause.
    if (!extract(temporary)) {
        unlink(temporary.c_str());
        return ERROR_INVALID_DATA;
    }
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        DWORD error = platform::win32::Win32ErrorFromErrno(errno);
        unlink(temporary.c_str());
        return error;
    }
    return ERROR_SUCCESS;
}

struct LzHandle {
    std::string native;
    // True for a handle opened with OF_CREATE, which may only be the destination of LZCopy.
    bool output;
};
std::mutex gLzLock;
std::map<INT, LzHandle> gLzHandles;
// Handles start at 1 and only count up, so a closed handle's number is not handed out again.
INT gNextLzHandle = 1;

// The entry is copied out under the lock, so the caller uses it without holding the lock.
bool LzLookup(INT handle, LzHandle& out)
{
    std::lock_guard<std::mutex> hold(gLzLock);
    auto it = gLzHandles.find(handle);
    if (it == gLzHandles.end()) return false;
    out = it->second;
    return true;
}

}  // namespace

BOOL SetupGetFileCompressionInfoExA(LPCSTR SourceFileName, LPSTR ActualSourceFileNameBuffer, DWORD ActualSourceFileNameBufferLen,
                                    LPDWORD RequiredBufferLen, LPDWORD SourceFileSize, LPDWORD TargetFileSize, UINT* CompressionType)
{
    std::string native;
    if (SourceFileName == nullptr || !platform::win32::MapToNative(SourceFileName, native)) return FALSE;
    struct stat info {};
    if (stat(native.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // The actual source name is the given name itself, copied with its terminator. The required
    // length is stored before the size check, so a caller can retry with a larger buffer.
    DWORD required = static_cast<DWORD>(std::strlen(SourceFileName) + 1);
    if (RequiredBufferLen) *RequiredBufferLen = required;
    if (ActualSourceFileNameBuffer != nullptr) {
        if (ActualSourceFileNameBufferLen < required) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        std::memcpy(ActualSourceFileNameBuffer, SourceFileName, required);
    }
    UINT type = FILE_COMPRESSION_NONE;
    // A plain file's target size is its own size, cut to 32 bits.
    auto target = static_cast<DWORD>(info.st_size);
    switch (KindOf(native)) {
    case Kind::Szdd: {
        SzddReader reader(native);
        if (reader.header == nullptr) {
            SetLastError(ERROR_INVALID_DATA);
            return FALSE;
        }
        type = FILE_COMPRESSION_WINLZA;
        target = static_cast<DWORD>(reader.header->length);
        break;
    }
    case Kind::Cabinet: {
        CabinetReader reader(native);
        if (reader.cabinet == nullptr) {
            SetLastError(ERROR_INVALID_DATA);
            return FALSE;
        }
        // A cabinet of one file is reported as MSZIP and one of any other count as NTCAB, judged
        // by the file count alone. The target size is that of the first file.
        type = reader.FileCount() == 1 ? FILE_COMPRESSION_MSZIP : FILE_COMPRESSION_NTCAB;
        target = reader.cabinet->files ? reader.cabinet->files->length : 0;
        break;
    }
    default:
        break;
    }
    if (SourceFileSize) *SourceFileSize = static_cast<DWORD>(info.st_size);
    if (TargetFileSize) *TargetFileSize = target;
    if (CompressionType) *CompressionType = type;
    return TRUE;
}

DWORD SetupDecompressOrCopyFileA(LPCSTR SourceFileName, LPCSTR TargetFileName, UINT* CompressionType)
{
    std::string source, target;
    if (SourceFileName == nullptr || TargetFileName == nullptr) return ERROR_INVALID_PARAMETER;
    if (!platform::win32::MapToNative(SourceFileName, source) || !platform::win32::MapToNative(TargetFileName, target)) return GetLastError();
    UINT type = 0;
    // A type the caller passes is used without looking at the file; otherwise it is detected.
    if (CompressionType) {
        type = *CompressionType;
    } else if (!SetupGetFileCompressionInfoExA(SourceFileName, nullptr, 0, nullptr, nullptr, nullptr, &type)) {
        return GetLastError();
    }
    switch (type) {
    case FILE_COMPRESSION_NONE:
        // CopyFileA with FALSE overwrites an existing target.
        return CopyFileA(SourceFileName, TargetFileName, FALSE) ? ERROR_SUCCESS : GetLastError();
    case FILE_COMPRESSION_WINLZA:
        return ExpandInto(target, [&](const std::string& out) {
            SzddReader reader(source);
            return reader.header && reader.d->extract(reader.d, reader.header, out.c_str()) == MSPACK_ERR_OK;
        });
    case FILE_COMPRESSION_MSZIP:
        return ExpandInto(target, [&](const std::string& out) {
            CabinetReader reader(source);
            // The file count is checked again, since a type the caller passes skips detection.
            // NTCAB cabinets are never expanded and fall to ERROR_NOT_SUPPORTED.
            return reader.cabinet && reader.FileCount() == 1 && reader.d->extract(reader.d, reader.cabinet->files, out.c_str()) == MSPACK_ERR_OK;
        });
    default:
        return ERROR_NOT_SUPPORTED;
    }
}

INT LZOpenFileA(LPSTR lpFileName, OFSTRUCT* lpReOpenBuf, WORD wStyle)
{
    std::string native;
    if (lpFileName == nullptr || !platform::win32::MapToNative(lpFileName, native)) return LZERROR_BADINHANDLE;
    bool create = (wStyle & OF_CREATE) != 0;
    // OF_CREATE creates or empties the file at once. Otherwise the file must be a readable regular
    // file. No file is kept open.
    if (create) {
        std::FILE* file = platform::win32::OpenRegularStream(native, "wb");
        if (file == nullptr) return LZERROR_BADOUTHANDLE;
        std::fclose(file);
    } else if (KindOf(native) == Kind::Missing) {
        if (lpReOpenBuf) lpReOpenBuf->nErrCode = static_cast<WORD>(ERROR_FILE_NOT_FOUND);
        return LZERROR_BADINHANDLE;
    }
    if (lpReOpenBuf) {
        *lpReOpenBuf = OFSTRUCT{};
        lpReOpenBuf->cBytes = sizeof(OFSTRUCT);
        // The struct was zeroed and at most size - 1 bytes are copied, so the path stays
        // terminated.
        std::strncpy(lpReOpenBuf->szPathName, lpFileName, sizeof lpReOpenBuf->szPathName - 1);
    }
    std::lock_guard<std::mutex> hold(gLzLock);
    INT handle = gNextLzHandle++;
    gLzHandles[handle] = LzHandle{native, create};
    return handle;
}

LONG LZCopy(INT hfSource, INT hfDest)
{
    LzHandle source, dest;
    if (!LzLookup(hfSource, source) || source.output) return LZERROR_BADINHANDLE;
    if (!LzLookup(hfDest, dest) || !dest.output) return LZERROR_BADOUTHANDLE;
    // An SZDD source is expanded straight into the destination; any other source, a cabinet
    // included, is copied byte for byte.
    if (KindOf(source.native) == Kind::Szdd) {
        SzddReader reader(source.native);
        if (reader.header == nullptr) return LZERROR_READ;
        if (reader.d->extract(reader.d, reader.header, dest.native.c_str()) != MSPACK_ERR_OK) return LZERROR_WRITE;
    } else {
        std::error_code error;
        std::filesystem::copy_file(source.native, dest.native, std::filesystem::copy_options::overwrite_existing, error);
        if (error) return LZERROR_WRITE;
    }
    struct stat info {};
    // The answer is the destination's size after the copy.
    return stat(dest.native.c_str(), &info) == 0 ? static_cast<LONG>(info.st_size) : LZERROR_WRITE;
}

void LZClose(INT hFile)
{
    std::lock_guard<std::mutex> hold(gLzLock);
    // An unknown handle is ignored.
    gLzHandles.erase(hFile);
}

INT GetExpandedNameA(LPSTR lpszSource, LPSTR lpszBuffer)
{
    std::string native;
    if (lpszSource == nullptr || lpszBuffer == nullptr || !platform::win32::MapToNative(lpszSource, native)) return LZERROR_BADINHANDLE;
    std::string name(lpszSource);
    Kind kind = KindOf(native);
    if (kind == Kind::Missing) return LZERROR_BADINHANDLE;
    if (kind == Kind::Szdd) {
        SzddReader reader(native);
        if (reader.header == nullptr) return LZERROR_READ;
        // For an SZDD file whose name ends in "_", the header's missing character takes its place,
        // so "setup.ex_" with missing character 'e' gives "setup.exe". A missing character of zero
        // drops the "_".
        if (!name.empty() && name.back() == '_') {
            if (reader.header->missing_char != 0) name.back() = reader.header->missing_char;
            else name.pop_back();
        }
    }
    // At most MAX_PATH bytes, terminator included, are written to the buffer.
    if (name.size() >= MAX_PATH) return LZERROR_BADVALUE;
    std::memcpy(lpszBuffer, name.c_str(), name.size() + 1);
    return 1;
}

bool platform::win32::CabinetFirstFileName(const std::string& windowsPath, std::string& name)
{
    std::string native;
    // Answers false unless the path is a readable cabinet whose first file has a name.
    if (!MapToNative(windowsPath, native) || KindOf(native) != Kind::Cabinet) return false;
    CabinetReader reader(native);
    if (reader.cabinet == nullptr || reader.cabinet->files == nullptr || reader.cabinet->files->filename == nullptr) return false;
    name = reader.cabinet->files->filename;
    return true;
}
