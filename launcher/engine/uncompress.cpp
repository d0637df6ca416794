/*
 * Finds the name a compressed setup file had and expands it into a target folder. UncompressFile
 * checks the source, loads the setup API once into a module handle shared by every call, gets the
 * expanded name through GetUncompressedName (cabinet reader or LZ, by compression type), adjusts
 * that name, expands into a temporary file with SetupDecompressOrCopyFileA for cabinets or LZCopy
 * otherwise, optionally keeps an existing target that is not older, and copies the temporary over
 * the target. GetCompressionType answers -1 until LoadSetupApi has succeeded.
 */
#include "uncompress.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "debuglog.h"
#include "fileop.h"
#include "osinfo.h"
#include "platform/text/dbcs.h"
#include "platform/win32/filemanip.h"

namespace {

const char* const kSource = ".\\Uncompress";
// Returned for types that cannot be expanded, unsafe cabinet names and names that do not fit the
// output buffer.
constexpr int kUnusableType = -7;
constexpr std::size_t kNameRoom = MAX_PATH;
constexpr std::size_t kMaxCabinetName = 255;

// Loaded once and kept for the life of the process.
HMODULE gSetupApi = nullptr;

using GetInfoEx = BOOL (*)(LPCSTR, LPSTR, DWORD, LPDWORD, LPDWORD, LPDWORD, UINT*);
using GetInfo = DWORD (*)(LPCSTR, LPSTR*, LPDWORD, LPDWORD, UINT*);
using DecompressOrCopy = DWORD (*)(LPCSTR, LPCSTR, UINT*);

// A name whose next-to-last character is a lower-case letter gets its last character in lower
// case too. The name is walked by character: a byte of a letter may be the second of a
// double-byte character (ヂ is 0x83 0x61, "a" alone), and such a character is no letter.
void LowerLastAfterLowerLetter(CStdStr& name)
{
    const UINT codePage = platform::text::AnsiCodePage();
    std::size_t previous = CStdStr::npos;
    std::size_t last = CStdStr::npos;
    // Each step jumps a whole character, so previous and last end up as the start offsets of the
    // final two characters.
    for (std::size_t at = 0; at < name.size(); at += platform::text::AnsiCharLength(name, at, codePage)) {
        previous = last;
        last = at;
    }
    // Names of fewer than two characters, or whose next-to-last character spans two bytes, are
    // left alone.
    if (previous == CStdStr::npos || last - previous != 1) return;
    // Example: "setup.exT" becomes "setup.ext", while "SETUP.EXT" stays as it is because 'X' is
    // not lower case.
    if (name[previous] >= 'a' && name[previous] <= 'z') name[last] = ClassicLower(name[last]);
}

}  // namespace

bool CabinetFileName(const CStdStr& path, CStdStr& name)
{
    std::string first;
    // False when the cabinet cannot be read.
    if (!platform::win32::CabinetFirstFileName(path, first)) return false;
    CStdStr candidate(first);
    // By character: the second byte of a double-byte character (表) is no separator.
    if (candidate.empty() || candidate.size() > kMaxCabinetName || platform::text::FindAnsiCharOf(candidate, "\\/:") != CStdStr::npos ||
        candidate == "." || candidate == "..")
        return false;
    // The output is set only on success, otherwise left untouched.
    name = candidate;
    return true;
}

bool ShortenPathForLZ(PathObject&) { return true; }

INT OpenLZFile(PathObject& path, OFSTRUCT* openFile, WORD style)
{
    ShortenPathForLZ(path);
    CStdStr full = path.GetPath();
    // LZOpenFileA takes a non-const string, hence the local copy's buffer; a negative result is an
    // LZ error.
    return LZOpenFileA(full.data(), openFile, style);
}

bool Uncompress::LoadSetupApi()
{
    // Later calls reuse the handle already loaded.
    if (gSetupApi) return true;
    gSetupApi = LoadLibraryA("setupapi.dll");
    if (gSetupApi == nullptr) {
        LogRecord(__LINE__, kSource, "Uncompress::LoadSetupApi", kLogError, "SetupAPI library was not loaded. Stop.");
        return false;
    }
    LogRecord(__LINE__, kSource, "Uncompress::LoadSetupApi", kLogDetail, "Loaded SetupAPI Library.");
    return true;
}

int Uncompress::GetCompressionType(const CStdStr& name)
{
    constexpr const char* kFunction = "Uncompress::GetCompressionType";
    if (gSetupApi == nullptr) return -1;
    UINT type = 0;
    DWORD sourceSize = 0, targetSize = 0;
    // Only the type is used; the sizes are discarded and no name buffer is passed.
    if (auto getInfoEx = reinterpret_cast<GetInfoEx>(GetProcAddress(gSetupApi, "SetupGetFileCompressionInfoExA"))) {
        DWORD required = 0;
        if (!getInfoEx(name.c_str(), nullptr, 0, &required, &sourceSize, &targetSize, &type)) {
            LogRecord(__LINE__, kSource, kFunction, kLogError, "Function in SetupApi.dll SetupGetFileCompressionInfoEx failed with error code %d",
                      GetLastError());
            return -1;
        }
        return static_cast<int>(type);
    }
    // Used when the setup API does not export the Ex function.
    if (auto getInfo = reinterpret_cast<GetInfo>(GetProcAddress(gSetupApi, "SetupGetFileCompressionInfoA"))) {
        LPSTR actual = nullptr;
        DWORD error = getInfo(name.c_str(), &actual, &sourceSize, &targetSize, &type);
        if (error != 0) {
            LogRecord(__LINE__, kSource, kFunction, kLogError, "Function in SetupApi.dll SetupGetFileCompressionInfo failed with error code %d",
                      error);
            return -1;
        }
        return static_cast<int>(type);
    }
    LogRecord(__LINE__, kSource, kFunction, kLogError,
              "Function in SetupApi.dll SetupGetFileCompressionInfoEx or SetupGetFileCompressionInfo failed to load. ");
    return -1;
}

int Uncompress::GetUncompressedName(const CStdStr& source, char* out)
{
    constexpr const char* kFunction = "Uncompress::GetUncompressedName";
    // A type of -1, from an unloaded API or a failed query, reaches neither branch and gives -7.
    int type = GetCompressionType(source);
    if (type == FILE_COMPRESSION_MSZIP) {
        CStdStr name;
        if (!CabinetFileName(source, name)) {
            LogRecord(__LINE__, kSource, kFunction, kLogError, "Cannot open file %s to retrieve file information.", source);
            return kUnusableType;
        }
        LogRecord(__LINE__, kSource, kFunction, kLogDetail, "DEBUG FILENAME IN ZIP %s", name);
        PathObject expanded(source);
        // The cabinet's stored name replaces the source's name in the same folder.
        expanded.SetFileName(name);
        CStdStr full = expanded.GetPath();
        // The path plus its terminator must fit 260 bytes: 259 characters fit, 260 do not.
        if (full.size() >= kNameRoom) return kUnusableType;
        std::memcpy(out, full.c_str(), full.size() + 1);
        return 1;
    }
    if (type == FILE_COMPRESSION_NONE || type == FILE_COMPRESSION_WINLZA) {
        CStdStr copy(source);
        // GetExpandedNameA also takes a non-const string; results 1 and 0 both count as success,
        // anything else is passed back as it is.
        INT result = GetExpandedNameA(copy.data(), out);
        if (result == 1 || result == 0) return 1;
        LogRecord(__LINE__, kSource, kFunction, kLogError,
                  "Function GetExpandedName returned error %d while retrieving uncompressed filename from file.", result);
        return result;
    }
    return kUnusableType;
}

bool Uncompress::UncompressFile(PathObject& source, PathObject& target, CStdStr& output, bool checkVersions)
{
    constexpr const char* kFunction = "Uncompress::UncompressFile";
    CStdStr sourcePath = source.GetPath();
    if (!FileOp::PathExists(source)) {
        LogRecord(__LINE__, kSource, kFunction, kLogError, "Could not open file %s.", sourcePath);
        return false;
    }
    // Must come before GetUncompressedName, which needs the loaded module.
    if (!LoadSetupApi()) return false;
    // May be null; it is checked only on the cabinet path.
    auto decompress = reinterpret_cast<DecompressOrCopy>(GetProcAddress(gSetupApi, "SetupDecompressOrCopyFileA"));

    // The expanded name.
    CStdStr newName;
    char expanded[kNameRoom] = {};
    bool named = GetUncompressedName(sourcePath, expanded) == 1;
    if (GetOSInfo().Is9x()) {
        if (named) {
            CStdStr sourceName = source.GetFileName();
            CStdStr expandedName = PathObject(expanded).GetFileName();
            int sourceDot = sourceName.ReverseFind(".");
            int expandedDot = expandedName.ReverseFind(".");
            // Source base before its last dot plus the expanded extension: "SETUP.EX_" with
            // "setup.exe" gives "SETUP.exe"; a source without a dot gives just ".exe", and an
            // expanded name without one is appended whole.
            newName = (sourceDot < 0 ? CStdStr() : sourceName.Left(sourceDot)) + (expandedDot < 0 ? expandedName : expandedName.Mid(expandedDot));
        } else {
            LogRecord(__LINE__, kSource, kFunction, kLogError, "Could not get %s uncompressed.", source.GetFileName());
        }
    } else if (named) {
        newName = PathObject(expanded).GetFileName();
    } else {
        LogRecord(__LINE__, kSource, kFunction, kLogError, "Could not get %s uncompressed ", source.GetFileName());
    }
    LowerLastAfterLowerLetter(newName);
    if (newName.empty()) {
        LogRecord(__LINE__, kSource, kFunction, kLogError, "could not uncompress file %s.", sourcePath);
        return false;
    }
    // The target keeps its folder and takes the new name.
    target.SetFileName(newName);

    OFSTRUCT openFile{};
    // Opened on the cabinet path too, and closed at the same point either way.
    INT input = OpenLZFile(source, &openFile, OF_READ);
    if (input < 0) {
        LogRecord(__LINE__, kSource, kFunction, kLogError, "Could not open file %s.", sourcePath);
        return false;
    }
    // A temporary of its own in the temporary folder: the target stays as it is until the
    // expanded file is complete and has passed the version check.
    PathObject temp = FileOp::GetTempFileNameA(PathObject(CStdStr(platform::win32::SystemFolder(22)) + "\\x"));
    // Without a temporary name the steps below leave ok false and nothing is removed.
    bool ok = temp.HasFileName();
    int type = ok ? GetCompressionType(sourcePath) : -1;
    INT outputFile = -1;
    if (ok && type == FILE_COMPRESSION_MSZIP) {
        UINT compression = static_cast<UINT>(type);
        // A return of 0 means no error.
        ok = decompress != nullptr && decompress(sourcePath.c_str(), temp.GetPath().c_str(), &compression) == 0;
    } else if (ok && (type == FILE_COMPRESSION_NONE || type == FILE_COMPRESSION_WINLZA)) {
        outputFile = OpenLZFile(temp, &openFile, OF_CREATE);
        // A negative LZCopy result is an LZ error; an uncompressed source is copied as it is.
        ok = outputFile >= 0 && LZCopy(input, outputFile) >= 0;
    } else {
        ok = false;
    }
    // Both handles are closed before the temporary is compared, copied or removed.
    LZClose(input);
    if (outputFile >= 0) LZClose(outputFile);
    // Removal failures are only logged and never change the result.
    auto removeTemp = [&] {
        if (temp.HasFileName() && !FileOp::Remove(temp, 0))
            LogRecord(__LINE__, kSource, kFunction, kLogError, "could not delete temp file %s.", temp.GetPath());
    };
    if (!ok) {
        LogRecord(__LINE__, kSource, kFunction, kLogError, "could not uncompress file %s.", sourcePath);
        removeTemp();
        return false;
    }
    if (checkVersions && FileOp::PathExists(target)) {
        int order = FileOp::CompareVersion(temp, target);
        // The target is kept when the temporary's version is lower, or equal with an older time;
        // true is returned with output unchanged.
        if (order < 0 || (order == 0 && FileOp::IsNewerTime(temp, target) < 0)) {
            removeTemp();
            return true;
        }
    }
    bool result = FileOp::Copy(temp, target, kCopySharingIsLock);
    // Output is set only when the copy succeeds.
    if (result) output = target.GetPath();
    else LogRecord(__LINE__, kSource, kFunction, kLogError, "could not copy file %s.", sourcePath);
    removeTemp();
    return result;
}
