// Registry services over the file-backed store (registrystore.h). Key handles name a key by its
// root and path; each call reads the store afresh, so handles see changes of other processes.
// There is no remote registry: connecting to another computer fails with ERROR_BAD_NETPATH.
#pragma once

#include <string>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/win32/registrytypes.h"
#include "platform/win32/win32errors.h"

struct SECURITY_ATTRIBUTES;

LONG RegConnectRegistryA(LPCSTR lpMachineName, HKEY hKey, HKEY* phkResult);
// ERROR_FILE_NOT_FOUND for a missing key; ERROR_ACCESS_DENIED for a write to a key opened
// without the right.
LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, HKEY* phkResult);
LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                     SECURITY_ATTRIBUTES* lpSecurityAttributes, HKEY* phkResult, LPDWORD lpdwDisposition);
// With lpData null only the size is answered; a buffer too small gives ERROR_MORE_DATA and the
// size needed.
LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData);
LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
LONG RegCloseKey(HKEY hKey);
// The key's access list as an opaque descriptor; a buffer too small gives
// ERROR_INSUFFICIENT_BUFFER and the size needed.
LONG RegGetKeySecurity(HKEY hKey, SECURITY_INFORMATION SecurityInformation, PSECURITY_DESCRIPTOR pSecurityDescriptor,
                       LPDWORD lpcbSecurityDescriptor);
LONG RegSetKeySecurity(HKEY hKey, SECURITY_INFORMATION SecurityInformation, PSECURITY_DESCRIPTOR pSecurityDescriptor);

namespace platform::win32 {
// Key handles opened and not yet closed (tests check that none leak).
long OpenRegistryHandles();
// A descriptor of the layer's own form: its size (4 bytes) and the access list as text.
std::vector<BYTE> MakeSecurityDescriptor(const std::string& accessList);
// Whether bytes are one such descriptor and nothing more: the size they start with is theirs.
bool IsSecurityDescriptor(const std::vector<BYTE>& bytes);
}  // namespace platform::win32
