/*
 * Reads, writes and creates registry values and keys for Registry objects addressed by a root name
 * and a key path. getRootKey turns the name into a handle: it connects to the chosen computer on
 * first use and caches HKLM and HKU, while HKCR is opened anew and closed through ReleaseRoot.
 * openKey builds on it, and ReadValue, WriteValue and CreateKey each close what they open before
 * returning. Opens, sets and key creations are followed by ReportRegistryStoreProblem. HexToBytes
 * and SplitMultiString convert value data for writes and reads.
 */
#include "registry.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "debuglog.h"
#include "osinfo.h"
#include "platform/text/dbcs.h"
#include "platform/win32/registrystore.h"

namespace {

const char* const kSource = ".\\Registry";

bool IsRoot(const CStdStr& name, const char* root) { return name.CompareNoCase(root) == 0; }

bool IsClassesRoot(const CStdStr& name) { return IsRoot(name, "HKCR"); }

// Closes a key handle when it goes out of scope.
class KeyHolder {
public:
    explicit KeyHolder(HKEY key = nullptr) : key_(key) {}
    ~KeyHolder()
    {
        if (key_) RegCloseKey(key_);
    }
    KeyHolder(const KeyHolder&) = delete;
    KeyHolder& operator=(const KeyHolder&) = delete;
    HKEY get() const { return key_; }

private:
    HKEY key_;
};

}  // namespace

void ReportRegistryStoreProblem()
{
    const std::string problem = platform::win32::RegistryStoreProblem();
    if (problem.empty()) return;
    // Only a line that reaches a file counts as said.
    if (RecordLogger() == nullptr || GetDebugLog().GetLogFile().empty()) return;
    // The set holds each problem text already written, so a distinct text is logged once per
    // process. The lock guards the set across threads. A text is recorded only after the log
    // checks above pass, so a problem that could not be logged is tried again on a later call.
    static std::mutex lock;
    static std::set<std::string> reported;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!reported.insert(problem).second) return;
    }
    LogRecord(__LINE__, kSource, "ReportRegistryStoreProblem", kLogError, "registry store not used as asked: %s", problem);
}

Registry::~Registry() { Close(); }

void Registry::SetRemoteComputer(const CStdStr& name)
{
    // Naming the same computer again, in any case, keeps the cached root handles. A different name
    // drops them, so no handle from the old computer is reused.
    if (computer_.CompareNoCase(name.c_str()) == 0) return;
    Close();
    computer_ = name;
    // For the local computer, the predefined handles fill the slots, so getRemoteKey hands them
    // out without connecting.
    if (computer_.empty()) {
        hklm_ = HKEY_LOCAL_MACHINE;
        hku_ = HKEY_USERS;
    }
}

void Registry::Close()
{
    if (hklm_) RegCloseKey(hklm_);
    if (hku_) RegCloseKey(hku_);
    hklm_ = nullptr;
    hku_ = nullptr;
}

HKEY Registry::getRemoteKey(HKEY predefined, HKEY& slot)
{
    // The slot keeps the connected handle for later calls. A failed connection leaves it null, so
    // the next call tries again. An empty computer name connects to the local registry.
    if (slot) return slot;
    LONG error = RegConnectRegistryA(computer_.empty() ? nullptr : computer_.c_str(), predefined, &slot);
    if (error != ERROR_SUCCESS) {
        LogRecord(__LINE__, kSource, "Registry::getRemoteKey", kLogError, "could not access computer %s (error %d)", computer_, error);
        slot = nullptr;
    }
    return slot;
}

HKEY Registry::getRootKey(const CStdStr& rootName)
{
    if (IsRoot(rootName, "HKLM")) return getRemoteKey(HKEY_LOCAL_MACHINE, hklm_);
    // HKCU and HKCC are given only for the local computer; with a remote computer set, they are
    // null.
    if (IsRoot(rootName, "HKCU")) return computer_.empty() ? HKEY_CURRENT_USER : nullptr;
    if (IsRoot(rootName, "HKU")) return getRemoteKey(HKEY_USERS, hku_);
    if (IsClassesRoot(rootName)) {
        HKEY machine = getRemoteKey(HKEY_LOCAL_MACHINE, hklm_);
        HKEY classes = nullptr;
        // HKCR is HKLM\Software\Classes, opened anew on each call, so the caller must pass it to
        // ReleaseRoot.
        if (machine == nullptr || RegOpenKeyExA(machine, "Software\\Classes", 0, KEY_ALL_ACCESS, &classes) != ERROR_SUCCESS) return nullptr;
        return classes;
    }
    if (IsRoot(rootName, "HKCC")) return computer_.empty() ? HKEY_CURRENT_CONFIG : nullptr;
    LogRecord(__LINE__, kSource, "Registry::getRootKey", kLogError, "invalid root key %s", rootName);
    return nullptr;
}

void Registry::ReleaseRoot(const CStdStr& rootName, HKEY root)
{
    if (root && IsClassesRoot(rootName)) RegCloseKey(root);
}

HKEY Registry::openKey(const CStdStr& rootName, const CStdStr& keyPath, REGSAM access)
{
    HKEY root = getRootKey(rootName);
    if (root == nullptr) return nullptr;
    HKEY key = nullptr;
    LONG error = RegOpenKeyExA(root, keyPath.c_str(), 0, access, &key);
    ReportRegistryStoreProblem();
    // The root is released whether or not the open worked; a subkey handle stays usable after its
    // parent is closed.
    ReleaseRoot(rootName, root);
    if (error == ERROR_SUCCESS) return key;
    // A missing key is a normal answer and is not logged.
    if (error != ERROR_FILE_NOT_FOUND)
        LogRecord(__LINE__, kSource, "Registry::openKey", kLogError, "could not open key %s (error code %d)", keyPath, error);
    return nullptr;
}

bool Registry::ReadValue(const CStdStr& rootName, const CStdStr& keyPath, const CStdStr& valueName, RegistryValue& value)
{
    constexpr const char* kFunction = "Registry::ReadValue";
    KeyHolder key(openKey(rootName, keyPath, KEY_READ));
    if (key.get() == nullptr) return false;

    DWORD type = 0;
    DWORD size = 0;
    // The first query only asks for the size, and a value of zero bytes counts as unreadable.
    if (RegQueryValueExA(key.get(), valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size == 0) return false;
    std::vector<BYTE> buffer;
    DWORD read = 0;
    LONG error = ERROR_MORE_DATA;
    // Another process may enlarge the value between the queries: then it is read again at the
    // size now answered.
    while (error == ERROR_MORE_DATA) {
        // Two zero bytes beyond the data end a string or multi-string that was stored without them.
        buffer.assign(static_cast<std::size_t>(size) + 2, 0);
        // read is set to the size without the two extra bytes, so the query cannot overwrite them.
        // On ERROR_MORE_DATA, read comes back as the needed size and the loop grows the buffer to
        // it.
        read = size;
        error = RegQueryValueExA(key.get(), valueName.c_str(), nullptr, &type, buffer.data(), &read);
        size = read;
    }
    // The copy below takes four bytes, so a shorter REG_DWORD is refused as invalid data.
    if (error == ERROR_SUCCESS && type == REG_DWORD && read < sizeof(DWORD)) error = ERROR_INVALID_DATA;
    if (error != ERROR_SUCCESS) {
        LogRecord(__LINE__, kSource, kFunction, kLogError, "could not query value %s.  return code %d", valueName, error);
        return false;
    }
    switch (type) {
    case REG_SZ:
        value.type = kRegString;
        // The text ends at the first zero byte; the appended zeros end a string stored without its
        // own.
        value.text = reinterpret_cast<const char*>(buffer.data());
        break;
    case REG_EXPAND_SZ:
        value.type = kRegExpandString;
        value.text = reinterpret_cast<const char*>(buffer.data());
        break;
    case REG_DWORD:
        value.type = kRegDword;
        std::memcpy(&value.dwordValue, buffer.data(), sizeof(DWORD));
        break;
    case REG_MULTI_SZ:
        value.type = kRegMultiString;
        // read bounds the split, not the buffer size, so the extra zero bytes add nothing. For
        // example, "a\0b\0\0" with read 5 gives "a" and "b".
        SplitMultiString(buffer.data(), read, value.strings);
        break;
    default:
        value.type = kRegNone;
        LogRecord(__LINE__, kSource, kFunction, kLogDetail, "registry entry %s had unsupported data type %d", valueName, type);
        return false;
    }
    return true;
}

CStdStr Registry::ReadString(const CStdStr& rootName, const CStdStr& keyPath, const CStdStr& valueName)
{
    RegistryValue value;
    if (!ReadValue(rootName, keyPath, valueName, value)) return {};
    CStdStr text;
    switch (value.type) {
    case kRegDword:
        // %d prints the DWORD as signed, so 4294967295 reads as "-1".
        text.Format("%d", value.dwordValue);
        break;
    case kRegString:
    case kRegExpandString:
        text = value.text;
        break;
    case kRegMultiString:
        // Each string is preceded by "|", so "a" and "b" give "|a|b".
        for (const CStdStr& s : value.strings) text += "|" + s;
        break;
    default:
        break;
    }
    return text;
}

bool Registry::WriteValue(const CStdStr& rootName, const CStdStr& keyPath, const CStdStr& valueName, const RegistryValue& value)
{
    constexpr const char* kFunction = "Registry::WriteValue";
    HKEY opened = openKey(rootName, keyPath, KEY_ALL_ACCESS);
    if (opened == nullptr) {
        LogRecord(__LINE__, kSource, kFunction, kLogDetail, "Creating registry key '%s%s'", rootName, keyPath);
        // Any failure to open, not only a missing key, leads to creating the path and opening it
        // once more.
        if (!CreateKey(rootName, keyPath)) return false;
        opened = openKey(rootName, keyPath, KEY_ALL_ACCESS);
        if (opened == nullptr) return false;
    }
    KeyHolder key(opened);

    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    switch (value.type) {
    case kRegDword:
        type = REG_DWORD;
        data.resize(sizeof(DWORD));
        std::memcpy(data.data(), &value.dwordValue, sizeof(DWORD));
        break;
    case kRegString:
    case kRegExpandString:
        type = value.type == kRegString ? REG_SZ : REG_EXPAND_SZ;
        // The string data includes its terminating zero.
        data.assign(value.text.c_str(), value.text.c_str() + value.text.size() + 1);
        break;
    case kRegBinaryHex: {
        type = REG_BINARY;
        DWORD count = 0;
        // unique_ptr<BYTE[]> frees the HexToBytes buffer with delete[].
        std::unique_ptr<BYTE[]> bytes(HexToBytes(value.text, count));
        data.assign(bytes.get(), bytes.get() + count);
        break;
    }
    case kRegMultiString:
        LogRecord(__LINE__, kSource, kFunction, kLogError, "unsupported registry type Reg_Multi_String");
        return false;
    default:
        LogRecord(__LINE__, kSource, kFunction, kLogError, "unsupported registry type %d", value.type);
        return false;
    }
    LONG error = RegSetValueExA(key.get(), valueName.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
    ReportRegistryStoreProblem();
    if (error != ERROR_SUCCESS) {
        LogRecord(__LINE__, kSource, kFunction, kLogError, "RegSetValueEx returned with code %d", error);
        return false;
    }
    return true;
}

bool Registry::CreateKey(const CStdStr& rootName, const CStdStr& keyPath)
{
    HKEY root = getRootKey(rootName);
    if (root == nullptr) return false;
    HKEY current = root;
    bool ok = true;
    std::size_t start = 0;
    for (;;) {
        // A "\" that is the second byte of a character (表) separates nothing.
        std::size_t end = platform::text::FindAnsiCharOf(keyPath, "\\", start);
        CStdStr level = keyPath.substr(start, end == CStdStr::npos ? CStdStr::npos : end - start);
        // The end of the path, a trailing "\" or two adjacent ones end the walk.
        if (level.empty()) break;
        HKEY next = nullptr;
        // Each level is first opened for reading and creating subkeys, and is created only when
        // that fails. Only a newly created key gets its parent's access list copied;
        // cloneKeyAccess's result is not checked.
        LONG error = RegOpenKeyExA(current, level.c_str(), 0, KEY_READ | KEY_CREATE_SUB_KEY, &next);
        if (error != ERROR_SUCCESS) {
            DWORD disposition = 0;
            error = RegCreateKeyExA(current, level.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &next, &disposition);
            if (error == ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY) cloneKeyAccess(current, next);
        }
        ReportRegistryStoreProblem();
        if (current != root) RegCloseKey(current);
        // The previous level is closed once the next one is held. current is reset to root before
        // the error check so that the close after the loop cannot repeat this one. The root itself
        // is left to ReleaseRoot.
        current = root;
        if (error != ERROR_SUCCESS) {
            LogRecord(__LINE__, kSource, "Registry::CreateKey", kLogError, "RegCreteKeyEx of %s failed with code %d", level, error);
            ok = false;
            break;
        }
        current = next;
        if (end == CStdStr::npos) break;
        start = end + 1;
    }
    if (current != root) RegCloseKey(current);
    ReleaseRoot(rootName, root);
    return ok;
}

DWORD Registry::cloneKeyAccess(HKEY source, HKEY target)
{
    constexpr const char* kFunction = "Registry::cloneKeyAccess";
    if (GetOSInfo().Is9x()) return 0;
    DWORD size = 0;
    // A call with no buffer asks only for the descriptor size and must answer
    // ERROR_INSUFFICIENT_BUFFER; any other answer is returned as the error.
    LONG error = RegGetKeySecurity(source, DACL_SECURITY_INFORMATION, nullptr, &size);
    if (error != ERROR_INSUFFICIENT_BUFFER) {
        LogRecord(__LINE__, kSource, kFunction, kLogError, "ruh roh, something went wrong; error %d", error);
        return static_cast<DWORD>(error);
    }
    if (size == 0) {
        LogRecord(__LINE__, kSource, kFunction, kLogError, "size is an unbelievable value...");
        return 1;
    }
    std::vector<BYTE> descriptor(size);
    error = RegGetKeySecurity(source, DACL_SECURITY_INFORMATION, descriptor.data(), &size);
    if (error != ERROR_SUCCESS) {
        LogRecord(__LINE__, kSource, kFunction, kLogError, "RegGetKeySecurity returned %d", error);
        return static_cast<DWORD>(error);
    }
    error = RegSetKeySecurity(target, DACL_SECURITY_INFORMATION, descriptor.data());
    if (error != ERROR_SUCCESS) {
        LogRecord(__LINE__, kSource, kFunction, kLogError, "RegSetKeySecurity returned %d", error);
        return static_cast<DWORD>(error);
    }
    return 0;
}

BYTE* HexToBytes(const CStdStr& text, DWORD& count)
{
    CStdStr digits(text);
    if (digits.size() % 2 != 0) digits += "0";
    // An odd number of digits is padded with "0", so "abc" becomes "abc0": count 2, bytes 0xAB and
    // 0xC0.
    count = static_cast<DWORD>(digits.size() / 2);
    // At least one byte is allocated, so an empty text still yields a buffer for delete[], with
    // count 0.
    auto* bytes = new BYTE[count ? count : 1];
    for (DWORD i = 0; i < count; ++i) {
        // Reading stops at the first character that is not a hexadecimal digit.
        unsigned value = 0;
        for (int j = 0; j < 2; ++j) {
            char c = digits[2 * i + static_cast<DWORD>(j)];
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            // A non-hex character ends its pair and keeps the digits read so far, so "1g" gives
            // 0x01 and "g1" gives 0x00.
            if (digit < 0) break;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        bytes[i] = static_cast<BYTE>(value);
    }
    return bytes;
}

void SplitMultiString(const BYTE* buffer, DWORD byteCount, std::vector<CStdStr>& list)
{
    const char* text = reinterpret_cast<const char*>(buffer);
    DWORD i = 0;
    while (i < byteCount) {
        DWORD length = 0;
        while (i + length < byteCount && text[i + length] != 0) ++length;
        // Empty strings, such as the closing terminator, are skipped, and no string reads past
        // byteCount even without a final zero.
        if (length > 0) list.emplace_back(text + i, length);
        i += length + 1;
    }
}
