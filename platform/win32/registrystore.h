// The registry as one text file of our own (XPSDRV_REGISTRY, default registry.txt under
// XPSDRV_WINDOWS_ROOT, else ~/.xpsdrv). Names are narrow text in the ANSI code page, read and
// saved byte for byte. Root, key and value names compare ignoring ASCII case, by character (the
// second byte of a double-byte character is no letter, nor a separator of a key path), and
// keep their first spelling (the roots the system's own); of two lines for one value the later
// one's data counts, as a second write would. Values keep their type and bytes (REG_SZ,
// REG_EXPAND_SZ, REG_DWORD, REG_MULTI_SZ and REG_BINARY in readable form, any other type or
// malformed data as raw bytes).
// Every access reads the file under a lock; a change is saved to a temporary file beside it and
// renamed over it, both flushed to the disk, so a writer killed midway or a power cut leaves the
// last saved store. The store and its lock are opened as the media's files are, only as regular
// files and the store only up to 16 MiB: a store that is a FIFO, a device, a folder or larger
// reads as empty and is never written (nor is one that cannot be opened), and
// RegistryStoreProblem says why. Sections name the roots by their names or their usual
// abbreviations ("HKLM", "HKCU", "HKU", "HKCC"; "HKCR" and "HKEY_CLASSES_ROOT" are the machine's
// "SOFTWARE\Classes"); a save writes their names. A store named through a symbolic link is read and saved where the link
// points; the link stays. Lines that do not read (edited by hand, written by a later version,
// holding a number out of its type's range, or an access list that is not one whole descriptor)
// are kept byte for byte and read as missing values; a key without a readable access list has
// the default one.
//
// Values that Windows always has (shell folders, the CurrentVersion folders, DevicePath, the
// processor speed) answer defaults made from the OS-facts profile until the store has its own.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/hresult.h"

namespace platform::win32 {

inline constexpr const char* kRegistryVariable = "XPSDRV_REGISTRY";

struct RegistryValueData {
    std::string name;  // first spelling
    DWORD type = 0;
    std::vector<BYTE> data;
    bool fromDefaults = false;  // answered from the profile; not saved
};

struct RegistryKeyNode {
    RegistryKeyNode() = default;
    RegistryKeyNode(RegistryKeyNode&&) = default;
    RegistryKeyNode& operator=(RegistryKeyNode&&) = default;
    // Takes the keys below apart level by level: a section may name a key thousands of levels deep,
    // which nested destructors would take the stack for.
    ~RegistryKeyNode();

    std::string name;  // first spelling
    std::vector<RegistryValueData> values;
    std::map<std::string, std::unique_ptr<RegistryKeyNode>> children;  // by lower-cased name
    std::vector<BYTE> security;  // the key's access list, as set
    // Lines of the key's section that do not read as a value, saved back as they stand (a
    // carriage return before the line's end included).
    std::vector<std::string> unreadable;
    bool fromDefaults = false;

    RegistryKeyNode* Child(const std::string& name) const;
    RegistryKeyNode* AddChild(const std::string& name);
    RegistryValueData* Value(const std::string& name);
};

// The roots by their full names: "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_USERS",
// "HKEY_CURRENT_CONFIG"; a name in other case finds the same root.
struct RegistryTree {
    std::map<std::string, RegistryKeyNode> roots;  // by the name in upper case; each keeps its spelling
    // Lines outside any readable key section, saved back ahead of the keys.
    std::vector<std::string> unreadable;
    // The key at a path ("a\b", empty for the root); null when missing.
    RegistryKeyNode* Find(const std::string& root, const std::string& path);
};

// The levels of a key path ("a\b"): split at each "\" that is a character of its own in the ANSI
// code page, empty levels left out.
std::vector<std::string> SplitRegistryPath(const std::string& path);

std::string RegistryFile();
// What kept the last access of the store (any thread's) from reading or saving it, in words
// ("<file> is a FIFO, not a regular file: it reads as empty and nothing is saved in it"); empty when the store
// read, or was missing, and any change was saved.
std::string RegistryStoreProblem();
// Reads the store under a shared lock.
DWORD ReadRegistry(const std::function<DWORD(RegistryTree&)>& reader);
// Reads the store under an exclusive lock; when the writer reports a change, saves it atomically.
DWORD WriteRegistry(const std::function<DWORD(RegistryTree&, bool& changed)>& writer);

// The access list a key gets when nothing else is said (the roots have their own).
std::vector<BYTE> DefaultKeySecurity();

}  // namespace platform::win32
