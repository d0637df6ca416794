// Compressed setup files, on libmspack: the setup API's compression queries and expansion
// (a module "setupapi" of the layer, always present) and the LZ library's expansion of SZDD files
// (the format of the system's expand tool). Compression types: 0 none, 1 SZDD, 2 a cabinet
// holding one file, 3 a cabinet holding more files (not expanded here).
#pragma once

#include <string>

#include "platform/com/hresult.h"

constexpr UINT FILE_COMPRESSION_NONE = 0;
constexpr UINT FILE_COMPRESSION_WINLZA = 1;
constexpr UINT FILE_COMPRESSION_MSZIP = 2;
constexpr UINT FILE_COMPRESSION_NTCAB = 3;

// The type and the sizes of a file (the expanded size of an SZDD file or of a cabinet's file).
BOOL SetupGetFileCompressionInfoExA(LPCSTR SourceFileName, LPSTR ActualSourceFileNameBuffer, DWORD ActualSourceFileNameBufferLen,
                                    LPDWORD RequiredBufferLen, LPDWORD SourceFileSize, LPDWORD TargetFileSize, UINT* CompressionType);
// Expands (or, for type 0, copies) the source into the target; the target changes only once the
// expanded file is complete. Answers a Win32 error code.
DWORD SetupDecompressOrCopyFileA(LPCSTR SourceFileName, LPCSTR TargetFileName, UINT* CompressionType);

struct OFSTRUCT {
    BYTE cBytes;
    BYTE fFixedDisk;
    WORD nErrCode;
    WORD Reserved1;
    WORD Reserved2;
    CHAR szPathName[128];
};
constexpr WORD OF_READ = 0x0000;
constexpr WORD OF_CREATE = 0x1000;
constexpr INT LZERROR_BADINHANDLE = -1;
constexpr INT LZERROR_BADOUTHANDLE = -2;
constexpr INT LZERROR_READ = -3;
constexpr INT LZERROR_WRITE = -4;
constexpr INT LZERROR_BADVALUE = -7;

// Paths keep their full length (no 127-character limit).
INT LZOpenFileA(LPSTR lpFileName, OFSTRUCT* lpReOpenBuf, WORD wStyle);
// Expands an SZDD source (or copies any other) into the created file; the bytes written or an
// LZ error.
LONG LZCopy(INT hfSource, INT hfDest);
void LZClose(INT hFile);
// The name an SZDD file had before compression (its last character taken from the file's
// header); other files keep their name. 1, or an LZ error.
INT GetExpandedNameA(LPSTR lpszSource, LPSTR lpszBuffer);

namespace platform::win32 {

// The name of a cabinet's first file, as stored (up to 255 bytes); false when the file is not a
// cabinet that opens or holds no file.
bool CabinetFirstFileName(const std::string& windowsPath, std::string& name);

}  // namespace platform::win32
