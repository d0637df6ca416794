// The local print spooler's folders, from the OS-facts profile: on the NT family the spooler
// folder + "\drivers\<environment>" and "\prtprocs\<environment>" ("x64" for a 64-bit process on
// 64-bit Windows, else "w32x86"); on the Windows 9x family the system folder for both.
#pragma once

#include "platform/com/hresult.h"

// Only the local spooler (null name), the current environment (null) and level 1 are known;
// others are ERROR_INVALID_PARAMETER (a remote name ERROR_INVALID_NAME). cbBuf in bytes; the bytes
// needed with the terminator go to pcbNeeded; ERROR_INSUFFICIENT_BUFFER when they do not fit.
BOOL GetPrinterDriverDirectoryA(LPSTR pName, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory, DWORD cbBuf,
                                LPDWORD pcbNeeded);
BOOL GetPrintProcessorDirectoryA(LPSTR pName, LPSTR pEnvironment, DWORD Level, LPBYTE pPrintProcessorInfo,
                                 DWORD cbBuf, LPDWORD pcbNeeded);
