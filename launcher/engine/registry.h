// Registry access by root name ("HKLM", "HKU", "HKCU", "HKCC", "HKCR"; any case) and key path:
// typed reads, text reads, writes that create the missing key path level by level (each new key
// with its parent's access list), and another computer's registry. An object is made for one
// task and closes its root handles when destroyed; every key it opens is closed on every path.
#pragma once

#include <vector>

#include "platform/win32/registry.h"
#include "stdstr.h"

// Value kinds of RegistryValue::type.
constexpr int kRegNone = 0;
constexpr int kRegDword = 1;
constexpr int kRegString = 2;
constexpr int kRegExpandString = 3;
constexpr int kRegBinaryHex = 4;  // written from hexadecimal text
constexpr int kRegMultiString = 5;

struct RegistryValue {
    int type = kRegNone;
    DWORD dwordValue = 0;
    CStdStr text;
    std::vector<CStdStr> strings;
};

class Registry {
public:
    Registry() = default;
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    void SetRemoteComputer(const CStdStr& name);
    // The root's handle; for "HKCR" a key opened for the caller, who closes it.
    HKEY getRootKey(const CStdStr& rootName);
    // Null when the key is missing (silently) or cannot be opened; the caller closes the key.
    HKEY openKey(const CStdStr& rootName, const CStdStr& keyPath, REGSAM access);
    bool ReadValue(const CStdStr& rootName, const CStdStr& keyPath, const CStdStr& valueName, RegistryValue& value);
    CStdStr ReadString(const CStdStr& rootName, const CStdStr& keyPath, const CStdStr& valueName);
    bool WriteValue(const CStdStr& rootName, const CStdStr& keyPath, const CStdStr& valueName, const RegistryValue& value);
    bool CreateKey(const CStdStr& rootName, const CStdStr& keyPath);
    DWORD cloneKeyAccess(HKEY source, HKEY target);
    void Close();

private:
    HKEY getRemoteKey(HKEY predefined, HKEY& slot);
    // Closes a root handle that getRootKey opened for this call ("HKCR").
    static void ReleaseRoot(const CStdStr& rootName, HKEY root);

    CStdStr computer_;
    HKEY hklm_ = nullptr;
    HKEY hku_ = nullptr;
};

// Writes to the debug log why the registry store could not be read or saved, when its last
// access found it so: one line for each such problem in the process. A log without its file yet
// (the mask is read before it has one) keeps the line for a later call.
void ReportRegistryStoreProblem();

// Pairs of hexadecimal digits as bytes ("abc" gives AB C0); the caller releases with delete[].
BYTE* HexToBytes(const CStdStr& text, DWORD& count);
// The non-empty strings of a multi-string buffer, reading no further than the byte count.
void SplitMultiString(const BYTE* buffer, DWORD byteCount, std::vector<CStdStr>& list);
