/*
 * Implements the registry calls as short accesses to the store. Each call turns its key into a
 * root and a path, then runs a lambda under ReadRegistry or WriteRegistry, which hands it the
 * store's tree for that one access. Predefined keys are constants mapped by Target; every other
 * key is a heap RegistryHandle from NewHandle, counted until RegCloseKey deletes it. Writers set
 * `changed` so that the store is saved only when the tree was altered, and results reach the
 * caller's buffers only after the access has returned.
 */
#include "platform/win32/registry.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/registrystore.h"

// What an opened handle points to: the key is named, not held, so a key no longer in the store is
// reported as ERROR_KEY_DELETED by the next call.
struct RegistryHandle {
    std::string root;  // "HKEY_LOCAL_MACHINE", ...
    std::string path;  // below the root, "\" separated, empty for the root
    // The rights asked for at open, checked by value writes and sub-key creation; connected roots
    // get KEY_ALL_ACCESS.
    REGSAM access;
};

namespace {

// Handles made by NewHandle minus those deleted by RegCloseKey; atomic so that concurrent opens
// and closes keep the count exact.
std::atomic<long> gOpenHandles{0};

// The root and path that a handle or predefined key names.
bool Target(HKEY key, std::string& root, std::string& path, REGSAM* access = nullptr)
{
    // Cleared first so that a predefined root names the root key itself.
    path.clear();
    if (access) *access = KEY_ALL_ACCESS;
    if (key == HKEY_LOCAL_MACHINE) root = "HKEY_LOCAL_MACHINE";
    else if (key == HKEY_CURRENT_USER) root = "HKEY_CURRENT_USER";
    else if (key == HKEY_USERS) root = "HKEY_USERS";
    else if (key == HKEY_CURRENT_CONFIG) root = "HKEY_CURRENT_CONFIG";
    else if (key == HKEY_CLASSES_ROOT) {
        // The classes root is no root of its own: it stands for the machine's classes key.
        root = "HKEY_LOCAL_MACHINE";
        path = "SOFTWARE\\Classes";
    } else if (key == nullptr) {
        return false;
    } else {
        root = key->root;
        path = key->path;
        if (access) *access = key->access;
    }
    return true;
}

// Predefined keys are not heap handles: closing them deletes and counts nothing, and creating
// below them needs no KEY_CREATE_SUB_KEY.
bool IsPredefined(HKEY key)
{
    return key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER || key == HKEY_USERS || key == HKEY_CURRENT_CONFIG ||
           key == HKEY_CLASSES_ROOT;
}

// Leading backslashes of the sub key are dropped, and a null or empty one names the key itself;
// for example "SOFTWARE" joined with "\Foo\Bar" gives "SOFTWARE\Foo\Bar".
std::string Join(const std::string& path, const char* subKey)
{
    std::string sub = subKey ? subKey : "";
    while (!sub.empty() && sub.front() == '\\') sub.erase(0, 1);
    if (sub.empty()) return path;
    return path.empty() ? sub : path + "\\" + sub;
}

// A descriptor starts with its own size, which counts those four bytes.
constexpr DWORD kLargestDescriptor = 65536;

// RegSetKeySecurity copies as many bytes as the size says, so it must be at least its own four
// bytes and at most 64 KiB.
bool DescriptorSizeFits(DWORD size) { return size >= sizeof size && size <= kLargestDescriptor; }

HKEY NewHandle(const std::string& root, const std::string& path, REGSAM access)
{
    ++gOpenHandles;
    return new RegistryHandle{root, path, access};
}

}  // namespace

long platform::win32::OpenRegistryHandles() { return gOpenHandles.load(); }

// For example, text of 2 bytes gives a 6-byte descriptor whose first four bytes hold 6.
std::vector<BYTE> platform::win32::MakeSecurityDescriptor(const std::string& text)
{
    auto size = static_cast<DWORD>(sizeof(DWORD) + text.size());
    std::vector<BYTE> descriptor(size);
    std::memcpy(descriptor.data(), &size, sizeof size);
    std::memcpy(descriptor.data() + sizeof size, text.data(), text.size());
    return descriptor;
}

// A 6-byte vector whose leading size is 6 is a descriptor; the same bytes with one more appended
// are not.
bool platform::win32::IsSecurityDescriptor(const std::vector<BYTE>& bytes)
{
    DWORD size = 0;
    if (bytes.size() < sizeof size) return false;
    std::memcpy(&size, bytes.data(), sizeof size);
    return DescriptorSizeFits(size) && size == bytes.size();
}

// Only the local computer, named by a null or empty string, and only the machine and users roots;
// the result is a counted heap handle that must be closed.
LONG RegConnectRegistryA(LPCSTR lpMachineName, HKEY hKey, HKEY* phkResult)
{
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    if (lpMachineName != nullptr && *lpMachineName != 0) return ERROR_BAD_NETPATH;
    if (hKey != HKEY_LOCAL_MACHINE && hKey != HKEY_USERS) return ERROR_INVALID_HANDLE;
    std::string root, path;
    Target(hKey, root, path);
    *phkResult = NewHandle(root, path, KEY_ALL_ACCESS);
    return ERROR_SUCCESS;
}

// The key must already exist, since opening never creates one; the handle keeps samDesired for
// later writes to check.
LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, HKEY* phkResult)
{
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::string root, path;
    if (!Target(hKey, root, path)) return ERROR_INVALID_HANDLE;
    std::string full = Join(path, lpSubKey);
    DWORD result = platform::win32::ReadRegistry([&](platform::win32::RegistryTree& tree) -> DWORD {
        return tree.Find(root, full) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
    if (result == ERROR_SUCCESS) *phkResult = NewHandle(root, full, samDesired);
    return static_cast<LONG>(result);
}

// Walks down from the handle's own key through the levels of lpSubKey, creating each missing one.
// Creating requires KEY_CREATE_SUB_KEY on the parent handle unless that handle is predefined;
// existing levels open with any access.
LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired, SECURITY_ATTRIBUTES*, HKEY* phkResult,
                     LPDWORD lpdwDisposition)
{
    if (phkResult == nullptr || lpSubKey == nullptr) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::string root, path;
    REGSAM access = 0;
    if (!Target(hKey, root, path, &access)) return ERROR_INVALID_HANDLE;
    std::string full = Join(path, lpSubKey);
    bool created = false;
    DWORD result = platform::win32::WriteRegistry([&](platform::win32::RegistryTree& tree, bool& changed) -> DWORD {
        platform::win32::RegistryKeyNode* key = tree.Find(root, path);
        if (key == nullptr) return ERROR_KEY_DELETED;
        // Only the part below the handle's path is walked; for example, path "SOFTWARE" and full
        // "SOFTWARE\A\B" give levels A and B, and an empty level between doubled backslashes is
        // skipped.
        for (const std::string& level : platform::win32::SplitRegistryPath(full.substr(path.size()))) {
            platform::win32::RegistryKeyNode* child = key->Child(level);
            if (child == nullptr) {
                // WriteRegistry saves only on ERROR_SUCCESS, so keys made earlier in this loop are
                // dropped with the refusal.
                if (!IsPredefined(hKey) && (access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
                child = key->AddChild(level);
                created = changed = true;
            }
            key = child;
        }
        return ERROR_SUCCESS;
    });
    if (result != ERROR_SUCCESS) return static_cast<LONG>(result);
    if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *phkResult = NewHandle(root, full, samDesired);
    return ERROR_SUCCESS;
}

// A null or empty name is the key's default value. Type and data are copied out within the read,
// and the caller's buffers are filled after it.
LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    std::string root, path;
    if (!Target(hKey, root, path)) return ERROR_INVALID_HANDLE;
    if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
    std::string name = lpValueName ? lpValueName : "";
    DWORD type = 0;
    std::vector<BYTE> data;
    DWORD result = platform::win32::ReadRegistry([&](platform::win32::RegistryTree& tree) -> DWORD {
        platform::win32::RegistryKeyNode* key = tree.Find(root, path);
        if (key == nullptr) return ERROR_KEY_DELETED;
        platform::win32::RegistryValueData* value = key->Value(name);
        if (value == nullptr) return ERROR_FILE_NOT_FOUND;
        type = value->type;
        data = value->data;
        return ERROR_SUCCESS;
    });
    if (result != ERROR_SUCCESS) return static_cast<LONG>(result);
    if (lpType) *lpType = type;
    // With neither lpcbData nor lpData, only the type is answered.
    if (lpcbData == nullptr) return ERROR_SUCCESS;
    auto size = static_cast<DWORD>(data.size());
    if (lpData == nullptr) {
        *lpcbData = size;
        return ERROR_SUCCESS;
    }
    // For example, a REG_SZ of "ab" is 3 bytes with its NUL: a 2-byte buffer gets ERROR_MORE_DATA,
    // *lpcbData set to 3, and no copy.
    if (*lpcbData < size) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    if (size) std::memcpy(lpData, data.data(), size);
    *lpcbData = size;
    return ERROR_SUCCESS;
}

// Requires KEY_SET_VALUE on the handle, which predefined keys have through KEY_ALL_ACCESS. The
// data is copied before the access, so a null pointer with zero size stores an empty value.
LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    std::string root, path;
    REGSAM access = 0;
    if (!Target(hKey, root, path, &access)) return ERROR_INVALID_HANDLE;
    if ((access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    if (lpData == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
    std::string name = lpValueName ? lpValueName : "";
    std::vector<BYTE> data(lpData, lpData + cbData);
    return static_cast<LONG>(platform::win32::WriteRegistry([&](platform::win32::RegistryTree& tree, bool& changed) -> DWORD {
        platform::win32::RegistryKeyNode* key = tree.Find(root, path);
        if (key == nullptr) return ERROR_KEY_DELETED;
        platform::win32::RegistryValueData* value = key->Value(name);
        if (value == nullptr) {
            // A value set here is the user's own (fromDefaults false), so the next save writes it.
            key->values.push_back({name, dwType, data, false});
        } else {
            value->type = dwType;
            value->data = data;
            // Clearing the flag makes an overridden default value part of what the store saves.
            value->fromDefaults = false;
        }
        changed = true;
        return ERROR_SUCCESS;
    }));
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName)
{
    std::string root, path;
    REGSAM access = 0;
    if (!Target(hKey, root, path, &access)) return ERROR_INVALID_HANDLE;
    if ((access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    std::string name = lpValueName ? lpValueName : "";
    return static_cast<LONG>(platform::win32::WriteRegistry([&](platform::win32::RegistryTree& tree, bool& changed) -> DWORD {
        platform::win32::RegistryKeyNode* key = tree.Find(root, path);
        if (key == nullptr) return ERROR_KEY_DELETED;
        platform::win32::RegistryValueData* value = key->Value(name);
        // A value that only comes from the defaults is added again at every access, so it reads as
        // absent here. Deleting an override of a default brings back the default value.
        if (value == nullptr || value->fromDefaults) return ERROR_FILE_NOT_FOUND;
        // The value's index is recovered from its pointer into the vector.
        key->values.erase(key->values.begin() + (value - key->values.data()));
        changed = true;
        return ERROR_SUCCESS;
    }));
}

// Any non-null, non-predefined key is taken as one from NewHandle and deleted.
LONG RegCloseKey(HKEY hKey)
{
    if (IsPredefined(hKey)) return ERROR_SUCCESS;
    if (hKey == nullptr) return ERROR_INVALID_HANDLE;
    --gOpenHandles;
    delete hKey;
    return ERROR_SUCCESS;
}

// A key without a descriptor of its own answers the default one; a key that cannot be resolved
// gives ERROR_INVALID_PARAMETER.
LONG RegGetKeySecurity(HKEY hKey, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR pSecurityDescriptor, LPDWORD lpcbSecurityDescriptor)
{
    std::string root, path;
    if (!Target(hKey, root, path) || lpcbSecurityDescriptor == nullptr) return ERROR_INVALID_PARAMETER;
    std::vector<BYTE> security;
    DWORD result = platform::win32::ReadRegistry([&](platform::win32::RegistryTree& tree) -> DWORD {
        platform::win32::RegistryKeyNode* key = tree.Find(root, path);
        if (key == nullptr) return ERROR_KEY_DELETED;
        security = key->security.empty() ? platform::win32::DefaultKeySecurity() : key->security;
        return ERROR_SUCCESS;
    });
    if (result != ERROR_SUCCESS) return static_cast<LONG>(result);
    auto size = static_cast<DWORD>(security.size());
    // With a null buffer, or one of 40 bytes for a 60-byte descriptor, only the size 60 is
    // answered.
    if (pSecurityDescriptor == nullptr || *lpcbSecurityDescriptor < size) {
        *lpcbSecurityDescriptor = size;
        return ERROR_INSUFFICIENT_BUFFER;
    }
    std::memcpy(pSecurityDescriptor, security.data(), size);
    *lpcbSecurityDescriptor = size;
    return ERROR_SUCCESS;
}

// The length comes from the descriptor's first four bytes, so the caller's buffer must hold that
// many; a leading size of 3 or of 70000 gives ERROR_INVALID_SECURITY_DESCR.
LONG RegSetKeySecurity(HKEY hKey, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR pSecurityDescriptor)
{
    std::string root, path;
    if (!Target(hKey, root, path) || pSecurityDescriptor == nullptr) return ERROR_INVALID_PARAMETER;
    DWORD size = 0;
    std::memcpy(&size, pSecurityDescriptor, sizeof size);
    if (!DescriptorSizeFits(size)) return ERROR_INVALID_SECURITY_DESCR;
    const auto* bytes = static_cast<const BYTE*>(pSecurityDescriptor);
    std::vector<BYTE> security(bytes, bytes + size);
    return static_cast<LONG>(platform::win32::WriteRegistry([&](platform::win32::RegistryTree& tree, bool& changed) -> DWORD {
        platform::win32::RegistryKeyNode* key = tree.Find(root, path);
        if (key == nullptr) return ERROR_KEY_DELETED;
        // Replaces the key's whole descriptor, whatever SECURITY_INFORMATION says.
        key->security = security;
        changed = true;
        return ERROR_SUCCESS;
    }));
}
