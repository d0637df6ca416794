// Version resources of program files (PE32 and PE32+), read by our own bounded reader: only the
// headers, the section table and the resource data are read, every offset is checked against the
// file and the structures that hold it, and anything malformed reads as "no version resource".
#pragma once

#include <string>
#include <vector>

#include "platform/com/hresult.h"

// The size of the block GetFileVersionInfoA fills, 0 when the file has no readable version
// resource (ERROR_RESOURCE_TYPE_NOT_FOUND, or ERROR_BAD_FORMAT for a file that is no program).
DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle);
BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// "\" answers the fixed record, "\VarFileInfo\Translation" the language and code-page pairs,
// "\StringFileInfo\<lang><cp>\<name>" a string in the ANSI code page; names ignore case.
BOOL VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen);

namespace platform::win32 {
// The raw version resource (VS_VERSIONINFO) of a program file of this system; false when there
// is none or the file is malformed.
bool ReadVersionResource(const std::string& nativePath, std::vector<BYTE>& resource);
}  // namespace platform::win32
