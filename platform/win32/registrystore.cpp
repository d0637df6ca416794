#include "platform/win32/registrystore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "platform/text/dbcs.h"
#include "platform/win32/filemanip.h"
#include "platform/win32/osprofile.h"
#include "platform/win32/registry.h"
#include "platform/win32/registrytypes.h"
#include "platform/win32/regularfile.h"
#include "platform/win32/win32errors.h"

namespace {

constexpr const char* kHeader = "; registry store of the launcher's platform layer";
constexpr const char* kSecurityName = "?security";

// The largest store read or saved: far beyond what the launcher keeps there (a few values of a
// few keys, the restart list of the files it copied), so that no real store is refused, and small
// enough that another kind of file named as the store cannot take the reader's memory.
constexpr std::size_t kLargestStore = std::size_t{16} << 20;

// What a store that cannot be used comes to, for reads and writes alike.
constexpr const char* kNotUsed = ": it reads as empty and nothing is saved in it";

// What kept the last access of the store from reading or saving it.
std::mutex gProblemLock;
std::string gProblem;

void NoteProblem(std::string problem)
{
    std::lock_guard<std::mutex> hold(gProblemLock);
    gProblem = std::move(problem);
}

std::string KindOf(mode_t mode)
{
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "no regular file";
}

std::string NotRegular(const std::string& file, mode_t mode) { return file + " is " + KindOf(mode) + ", not a regular file"; }

std::string ErrorText(int error) { return std::generic_category().message(error); }

bool NeedsEscape(unsigned char c)
{
    return c < 0x20 || c == 0x7F || c == '%' || c == '=' || c == ',' || c == '[' || c == ']' || c == '"';
}

std::string Escape(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (NeedsEscape(c)) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// A value's name as its line starts with it: a leading ";" would make the line a comment.
std::string EscapeName(const std::string& name)
{
    std::string text = Escape(name);
    if (!text.empty() && text[0] == ';') text.replace(0, 1, "%3B");
    return text;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string Hex(const std::vector<BYTE>& data)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (BYTE b : data) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

bool FromHex(const std::string& text, std::vector<BYTE>& data)
{
    if (text.size() % 2 != 0) return false;
    data.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        data.push_back(static_cast<BYTE>(high * 16 + low));
    }
    return true;
}

// A number as a line holds it: decimal, or with `anyBase` hexadecimal after "0x" and octal after
// a leading "0", as C reads it; nothing before or after it, no sign, and within 32 bits. A number
// out of that range makes the line one that does not read, never a value cut to fit.
bool ReadDword(const std::string& text, bool anyBase, DWORD& value)
{
    std::string_view digits(text);
    int base = 10;
    if (anyBase && digits.size() > 1 && digits[0] == '0') {
        bool hex = digits[1] == 'x' || digits[1] == 'X';
        base = hex ? 16 : 8;
        digits.remove_prefix(hex ? 2 : 1);
    }
    std::uint32_t number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return false;
    value = number;
    return true;
}

std::vector<BYTE> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Strings of a multi-string: the data is each string followed by a NUL, then one more NUL.
std::vector<BYTE> JoinMulti(const std::vector<std::string>& items)
{
    std::vector<BYTE> data;
    for (const std::string& item : items) {
        data.insert(data.end(), item.begin(), item.end());
        data.push_back(0);
    }
    data.push_back(0);
    if (items.empty()) data.push_back(0);
    return data;
}

bool SplitMulti(const std::vector<BYTE>& data, std::vector<std::string>& items)
{
    items.clear();
    if (data.size() < 2 || data[data.size() - 1] != 0 || data[data.size() - 2] != 0) return false;
    std::string body(data.begin(), data.end() - 2);
    std::size_t start = 0;
    while (true) {
        std::size_t nul = body.find('\0', start);
        items.push_back(body.substr(start, nul == std::string::npos ? std::string::npos : nul - start));
        if (nul == std::string::npos) break;
        start = nul + 1;
    }
    return JoinMulti(items) == data;
}

std::string Serialize(const platform::win32::RegistryValueData& v)
{
    std::string name = EscapeName(v.name) + "=";
    switch (v.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        if (!v.data.empty() && v.data.back() == 0 && std::find(v.data.begin(), v.data.end() - 1, 0) == v.data.end() - 1)
            return name + (v.type == REG_SZ ? "sz:" : "expand_sz:") + Escape(std::string(v.data.begin(), v.data.end() - 1));
        break;
    case REG_DWORD:
        if (v.data.size() == 4) {
            DWORD value = 0;
            std::memcpy(&value, v.data.data(), 4);
            char text[16];
            std::snprintf(text, sizeof text, "0x%08x", value);
            return name + "dword:" + text;
        }
        break;
    case REG_MULTI_SZ: {
        std::vector<std::string> items;
        if (SplitMulti(v.data, items)) {
            std::string text;
            for (std::size_t i = 0; i < items.size(); ++i) text += (i ? "," : "") + Escape(items[i]);
            return name + "multi_sz:" + text;
        }
        break;
    }
    case REG_BINARY:
        return name + "binary:" + Hex(v.data);
    default:
        break;
    }
    return name + "raw(" + std::to_string(v.type) + "):" + Hex(v.data);
}

bool Parse(const std::string& text, platform::win32::RegistryValueData& v)
{
    std::size_t eq = text.find('=');
    if (eq == std::string::npos) return false;
    v.name = Unescape(text.substr(0, eq));
    std::string rest = text.substr(eq + 1);
    std::size_t colon = rest.find(':');
    if (colon == std::string::npos) return false;
    std::string kind = rest.substr(0, colon);
    std::string body = rest.substr(colon + 1);
    if (kind == "sz" || kind == "expand_sz") {
        v.type = kind == "sz" ? REG_SZ : REG_EXPAND_SZ;
        v.data = Bytes(Unescape(body));
        v.data.push_back(0);
    } else if (kind == "dword") {
        DWORD dword = 0;
        if (!ReadDword(body, true, dword)) return false;
        v.type = REG_DWORD;
        v.data.resize(4);
        std::memcpy(v.data.data(), &dword, 4);
    } else if (kind == "multi_sz") {
        std::vector<std::string> items;
        std::size_t start = 0;
        while (true) {
            std::size_t comma = body.find(',', start);
            items.push_back(Unescape(body.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        v.type = REG_MULTI_SZ;
        v.data = JoinMulti(items);
    } else if (kind == "binary") {
        v.type = REG_BINARY;
        if (!FromHex(body, v.data)) return false;
    } else if (kind.rfind("raw(", 0) == 0 && kind.back() == ')') {
        if (!ReadDword(kind.substr(4, kind.size() - 5), false, v.type)) return false;
        if (!FromHex(body, v.data)) return false;
    } else {
        return false;
    }
    return true;
}

// Names compare ignoring the case of ASCII letters, walked by character in the ANSI code page:
// the second byte of a double-byte character (that of ェ, 0x83 0x46, is "F") is no letter.
std::string LowerName(std::string name) { return platform::text::AsciiLowerByCharacter(std::move(name)); }
std::string UpperName(std::string name) { return platform::text::AsciiUpperByCharacter(std::move(name)); }

// The root of a name, which compares ignoring case as key names do; null when missing.
platform::win32::RegistryKeyNode* FindRoot(platform::win32::RegistryTree& tree, const std::string& name)
{
    auto it = tree.roots.find(UpperName(name));
    return it == tree.roots.end() ? nullptr : &it->second;
}

// The root and the key below it that a section's root stands for: the system's roots by their
// names and by their usual abbreviations ("HKLM"), the classes root as the machine's classes key
// that it shows. Any other root is one of its own, kept but never read.
std::pair<std::string, std::string> SectionRoot(const std::string& name)
{
    struct Root {
        const char* name;
        const char* abbreviation;
        const char* root;
        const char* key;
    };
    static const Root roots[] = {
        {"HKEY_LOCAL_MACHINE", "HKLM", "HKEY_LOCAL_MACHINE", ""},
        {"HKEY_CURRENT_USER", "HKCU", "HKEY_CURRENT_USER", ""},
        {"HKEY_USERS", "HKU", "HKEY_USERS", ""},
        {"HKEY_CURRENT_CONFIG", "HKCC", "HKEY_CURRENT_CONFIG", ""},
        {"HKEY_CLASSES_ROOT", "HKCR", "HKEY_LOCAL_MACHINE", "SOFTWARE\\Classes"},
    };
    const std::string upper = UpperName(name);
    for (const Root& root : roots)
        if (upper == root.name || upper == root.abbreviation) return {root.root, root.key};
    return {name, ""};
}

// The key at a path, created with its ancestors when missing. Keys made on the way (ancestors,
// roots) count as the system's own until something is stored in them.
platform::win32::RegistryKeyNode* Ensure(platform::win32::RegistryTree& tree, const std::string& root, const std::string& path, bool fromDefaults)
{
    platform::win32::RegistryKeyNode* key = FindRoot(tree, root);
    if (key == nullptr) {
        key = &tree.roots[UpperName(root)];
        key->name = root;
        key->fromDefaults = true;
    }
    std::vector<std::string> parts = platform::win32::SplitRegistryPath(path);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        platform::win32::RegistryKeyNode* child = key->Child(parts[i]);
        if (child == nullptr) {
            child = key->AddChild(parts[i]);
            child->fromDefaults = fromDefaults || i + 1 < parts.size();
        }
        key = child;
    }
    if (!fromDefaults) key->fromDefaults = false;
    return key;
}

// The roots of the system, in its own spelling, there before any line of the store names them.
void AddRoots(platform::win32::RegistryTree& tree)
{
    for (const char* root : {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_USERS", "HKEY_CURRENT_CONFIG"}) Ensure(tree, root, "", true);
}

// What reading the store came to.
enum class StoreRead { Read, Missing, Unusable };

// Reads the store as the media's files are read: a regular file, of a bounded size. Anything else
// (a FIFO, a device, a folder) is not even read, and `problem` says why.
StoreRead Load(const std::string& file, platform::win32::RegistryTree& tree, std::string& problem)
{
    using platform::win32::RegularFileRead;
    AddRoots(tree);
    std::string content;
    const RegularFileRead read = platform::win32::ReadRegularFile(file, kLargestStore, content, nullptr, platform::win32::RegularOpen::kCareful);
    switch (read.problem) {
    case RegularFileRead::Problem::None:
        break;
    case RegularFileRead::Problem::Open:
        if (read.error == ENOENT) return StoreRead::Missing;
        problem = file + " cannot be opened: " + ErrorText(read.error);
        return StoreRead::Unusable;
    case RegularFileRead::Problem::NotRegular:
    case RegularFileRead::Problem::Refused:
        problem = NotRegular(file, read.mode);
        return StoreRead::Unusable;
    case RegularFileRead::Problem::TooLarge:
        problem = file + " is larger than " + std::to_string(kLargestStore) + " bytes";
        return StoreRead::Unusable;
    case RegularFileRead::Problem::Read:
        problem = file + " cannot be read: " + ErrorText(read.error);
        return StoreRead::Unusable;
    case RegularFileRead::Problem::Memory:
        problem = file + " does not fit in memory";
        return StoreRead::Unusable;
    }

    platform::win32::RegistryKeyNode* key = nullptr;
    // Each key's values by their names lowered, so that a key of many values reads in one pass;
    // the section's key has its own at hand.
    std::unordered_map<const platform::win32::RegistryKeyNode*, std::unordered_map<std::string, std::size_t>> valuesOf;
    std::unordered_map<std::string, std::size_t>* valueAt = nullptr;
    std::string raw;
    // A line that does not read stays where it stood, every byte of it (a carriage return
    // too), so that the next save keeps it as it was; the rest of the store stays usable.
    auto keep = [&] { (key ? key->unreadable : tree.unreadable).push_back(raw); };
    for (std::size_t start = 0; start < content.size();) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        raw.assign(content, start, end - start);
        start = end + 1;
        std::string line = raw;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line == kHeader) continue;
        if (line[0] == ';') {
            keep();
            continue;
        }
        if (line[0] == '[') {
            key = nullptr;
            std::string path = line.back() == ']' ? Unescape(line.substr(1, line.size() - 2)) : std::string();
            std::size_t slash = platform::text::FindAnsiCharOf(path, "\\");
            std::string root = path.substr(0, slash);
            if (root.empty()) {
                keep();
                continue;
            }
            auto [rootName, below] = SectionRoot(root);
            std::string rest = slash == std::string::npos ? std::string() : path.substr(slash + 1);
            key = Ensure(tree, rootName, below.empty() ? rest : rest.empty() ? below : below + "\\" + rest, false);
            valueAt = &valuesOf[key];
            continue;
        }
        if (key == nullptr) {
            keep();
            continue;
        }
        if (line.rfind(std::string(kSecurityName) + "=hex:", 0) == 0) {
            std::vector<BYTE> security;
            // The bytes must be one whole descriptor: they are handed on as one, trusting the
            // size it starts with.
            if (FromHex(line.substr(std::strlen(kSecurityName) + 5), security) && platform::win32::IsSecurityDescriptor(security))
                key->security = security;
            else
                keep();
            continue;
        }
        platform::win32::RegistryValueData value;
        if (!Parse(line, value)) {
            keep();
            continue;
        }
        // A second line for a value sets it again, as a second write would: its data counts, the
        // first spelling stays.
        auto [at, added] = valueAt->emplace(LowerName(value.name), key->values.size());
        if (added) {
            key->values.push_back(std::move(value));
        } else {
            platform::win32::RegistryValueData& existing = key->values[at->second];
            existing.type = value.type;
            existing.data = std::move(value.data);
        }
    }
    return StoreRead::Read;
}

// A key's own section, when it has anything of its own to save.
void WriteSection(std::ostream& out, const std::string& path, const platform::win32::RegistryKeyNode& key)
{
    bool own = !key.fromDefaults || !key.security.empty() || !key.unreadable.empty();
    for (const auto& v : key.values) own = own || !v.fromDefaults;
    if (!own) return;
    out << '[' << Escape(path) << "]\n";
    if (!key.security.empty()) out << kSecurityName << "=hex:" << Hex(key.security) << '\n';
    for (const std::string& line : key.unreadable) out << line << '\n';
    for (const auto& v : key.values)
        if (!v.fromDefaults) out << Serialize(v) << '\n';
}

// The key's section and those of every key below it, each before the keys below it. The walk keeps
// its own stack and one path that each level cuts back to its own length: a key thousands of levels
// deep takes neither the thread's stack nor a copy of its path at every level.
void Write(std::ostream& out, const std::string& rootName, const platform::win32::RegistryKeyNode& root)
{
    using Children = decltype(root.children);
    struct Level {
        const Children* children;
        Children::const_iterator next;
        std::size_t pathLength;
    };
    std::string path = rootName;
    std::vector<Level> levels;
    auto enter = [&](const platform::win32::RegistryKeyNode& key) {
        WriteSection(out, path, key);
        levels.push_back({&key.children, key.children.begin(), path.size()});
    };
    enter(root);
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.children->end()) {
            levels.pop_back();
            continue;
        }
        const platform::win32::RegistryKeyNode& child = *level.next->second;
        ++level.next;
        path.resize(level.pathLength);
        path += '\\';
        path += child.name;
        enter(child);
    }
}

bool Save(const std::string& file, const platform::win32::RegistryTree& tree)
{
    std::ostringstream text;
    text << kHeader << '\n';
    for (const std::string& line : tree.unreadable) text << line << '\n';
    for (const auto& [upper, root] : tree.roots) Write(text, root.name, root);
    // A store this large would not be read again: it is not saved, and the store stays as it was.
    if (text.tellp() > static_cast<std::streamoff>(kLargestStore)) {
        NoteProblem("saving " + file + " would make it larger than " + std::to_string(kLargestStore) + " bytes: the change is not saved");
        return false;
    }
    // The store is the user's own: a new one is readable by its owner only.
    return platform::win32::ReplaceNativeFileContent(file, text.str(), 0600);
}

void Default(platform::win32::RegistryTree& tree, const std::string& root, const std::string& path, const std::string& name, DWORD type,
             const std::vector<BYTE>& data)
{
    platform::win32::RegistryKeyNode* key = Ensure(tree, root, path, true);
    if (name.empty() && type == REG_NONE) return;
    if (key->Value(name) != nullptr) return;
    key->values.push_back({name, type, data, true});
}

std::vector<BYTE> Text(const std::string& text)
{
    std::vector<BYTE> data(text.begin(), text.end());
    data.push_back(0);
    return data;
}

std::vector<BYTE> Dword(DWORD value)
{
    std::vector<BYTE> data(4);
    std::memcpy(data.data(), &value, 4);
    return data;
}

void AddDefaults(platform::win32::RegistryTree& tree)
{
    platform::win32::OsProfile p = platform::win32::Profile();
    const std::string hklm = "HKEY_LOCAL_MACHINE", hkcu = "HKEY_CURRENT_USER", hku = "HKEY_USERS";
    AddRoots(tree);
    Default(tree, hklm, "SOFTWARE\\Classes", "", REG_NONE, {});
    const std::string version = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    Default(tree, hklm, version, "ProgramFilesDir", REG_SZ, Text(p.programFilesFolder));
    Default(tree, hklm, version, "CommonFilesDir", REG_SZ, Text(p.programFilesFolder + "\\Common Files"));
    Default(tree, hklm, version, "DevicePath", REG_EXPAND_SZ, Text("%SystemRoot%\\inf"));
    Default(tree, hklm, version + "\\Setup", "", REG_NONE, {});
    const std::string nt = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    Default(tree, hklm, nt, "CurrentVersion", REG_SZ, Text(std::to_string(p.major) + "." + std::to_string(p.minor)));
    Default(tree, hklm, nt, "CSDVersion", REG_SZ, Text(p.csdVersion));
    Default(tree, hklm, nt, "SystemRoot", REG_SZ, Text(p.windowsFolder));
    Default(tree, hklm, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "~MHz", REG_DWORD, Dword(p.cpuMhz));

    const std::string shell = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    const std::string user = p.UserProfileFolder();
    const std::string roaming = user + "\\AppData\\Roaming";
    const std::string startMenu = "\\Microsoft\\Windows\\Start Menu";
    Default(tree, hkcu, shell, "Desktop", REG_SZ, Text(user + "\\Desktop"));
    Default(tree, hkcu, shell, "Personal", REG_SZ, Text(p.documentsFolder));
    Default(tree, hkcu, shell, "AppData", REG_SZ, Text(roaming));
    Default(tree, hkcu, shell, "Local AppData", REG_SZ, Text(user + "\\AppData\\Local"));
    Default(tree, hkcu, shell, "SendTo", REG_SZ, Text(roaming + "\\Microsoft\\Windows\\SendTo"));
    Default(tree, hkcu, shell, "Programs", REG_SZ, Text(roaming + startMenu + "\\Programs"));
    const std::string programData = "C:\\ProgramData";
    const std::string publicFolder = p.profilesFolder + "\\Public";
    Default(tree, hklm, shell, "Common Desktop", REG_SZ, Text(publicFolder + "\\Desktop"));
    Default(tree, hklm, shell, "Common Documents", REG_SZ, Text(publicFolder + "\\Documents"));
    Default(tree, hklm, shell, "Common Programs", REG_SZ, Text(programData + startMenu + "\\Programs"));
    Default(tree, hklm, shell, "Common AppData", REG_SZ, Text(programData));
    Default(tree, hku, ".Default\\" + shell, "Desktop", REG_SZ, Text(p.windowsFolder + "\\Desktop"));
    Default(tree, hku, ".Default\\" + shell, "Programs", REG_SZ, Text(p.windowsFolder + "\\Start Menu\\Programs"));
}

std::string RegistryRoot()
{
    if (const char* root = std::getenv("XPSDRV_WINDOWS_ROOT"); root != nullptr && *root != 0) return root;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.xpsdrv";
}

// The file the store's name stands for. A symbolic link is followed to its target, as the system
// would follow it, so that a save replaces the target and the link stays: the save renames its
// temporary file onto the target, and a rename onto the link would replace the link itself. A
// link whose target is missing names the file a save creates. Nothing for a chain of links that
// does not end (a loop).
std::optional<std::string> StoreTarget(const std::string& name)
{
    constexpr int kMaxLinks = 40;  // as many as the system follows in one path
    std::filesystem::path path(name);
    for (int links = 0; links <= kMaxLinks; ++links) {
        std::error_code error;
        if (!std::filesystem::is_symlink(path, error)) return path.string();
        std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error) return std::nullopt;
        // A relative target is taken from the link's folder, as written: ".." after a linked folder
        // leads where the system's own walk leads.
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return std::nullopt;
}

// Whether the store is there as another kind of file than a regular one, looked at before any lock
// is made beside it: such a store is neither read nor replaced, and nothing is made in its folder
// (a folder of devices). The read checks the file it opened again.
bool OtherKind(const std::string& file, std::string& problem)
{
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return false;
    problem = NotRegular(file, status.st_mode);
    return true;
}

// The store's lock: a file beside it, locked for the whole access. It is opened as the store is,
// only as a regular file, so that a FIFO or a device in its place holds nobody.
class StoreLock {
public:
    StoreLock(const std::string& file, bool exclusive) : name_(file + ".lock")
    {
        // Readers leave a store that was never written alone: no folder, no lock file.
        std::error_code error;
        if (exclusive) std::filesystem::create_directories(std::filesystem::path(file).parent_path(), error);
        else if (!std::filesystem::exists(file, error)) return;
        struct stat status {};
        fd_ = platform::win32::OpenRegularFile(name_, O_RDWR | O_CREAT, 0600, &status);
        if (fd_ < 0) {
            problem_ = errno == EACCES && status.st_mode != 0 && !S_ISREG(status.st_mode) ? NotRegular(name_, status.st_mode)
                                                                                           : name_ + " cannot be opened: " + ErrorText(errno);
            return;
        }
        while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
            if (errno == EINTR) continue;
            problem_ = name_ + " cannot be locked: " + ErrorText(errno);
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
    ~StoreLock()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool ok() const { return fd_ >= 0; }
    const std::string& Problem() const { return problem_; }

private:
    std::string name_;
    std::string problem_;
    int fd_ = -1;
};

}  // namespace

std::vector<std::string> platform::win32::SplitRegistryPath(const std::string& path)
{
    std::vector<std::string> levels;
    std::size_t start = 0;
    while (start < path.size()) {
        const std::size_t end = std::min(platform::text::FindAnsiCharOf(path, "\\", start), path.size());
        if (end > start) levels.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return levels;
}

platform::win32::RegistryKeyNode::~RegistryKeyNode()
{
    std::vector<std::unique_ptr<RegistryKeyNode>> below;
    for (auto& [lower, child] : children) below.push_back(std::move(child));
    children.clear();
    while (!below.empty()) {
        std::unique_ptr<RegistryKeyNode> key = std::move(below.back());
        below.pop_back();
        for (auto& [lower, child] : key->children) below.push_back(std::move(child));
        key->children.clear();
    }
}

platform::win32::RegistryKeyNode* platform::win32::RegistryKeyNode::Child(const std::string& childName) const
{
    auto it = children.find(LowerName(childName));
    return it == children.end() ? nullptr : it->second.get();
}

platform::win32::RegistryKeyNode* platform::win32::RegistryKeyNode::AddChild(const std::string& childName)
{
    auto& slot = children[LowerName(childName)];
    if (!slot) {
        slot = std::make_unique<RegistryKeyNode>();
        slot->name = childName;
    }
    return slot.get();
}

platform::win32::RegistryValueData* platform::win32::RegistryKeyNode::Value(const std::string& valueName)
{
    const std::string lower = LowerName(valueName);
    for (auto& v : values)
        if (LowerName(v.name) == lower) return &v;
    return nullptr;
}

platform::win32::RegistryKeyNode* platform::win32::RegistryTree::Find(const std::string& root, const std::string& path)
{
    RegistryKeyNode* key = FindRoot(*this, root);
    if (key == nullptr) return nullptr;
    for (const std::string& part : SplitRegistryPath(path)) {
        key = key->Child(part);
        if (key == nullptr) return nullptr;
    }
    return key;
}

std::string platform::win32::RegistryFile()
{
    if (const char* file = std::getenv(kRegistryVariable); file != nullptr && *file != 0) return file;
    return RegistryRoot() + "/registry.txt";
}

std::string platform::win32::RegistryStoreProblem()
{
    std::lock_guard<std::mutex> hold(gProblemLock);
    return gProblem;
}

DWORD platform::win32::ReadRegistry(const std::function<DWORD(RegistryTree&)>& reader)
{
    // A store that cannot be read (behind a loop of links, not a regular file, too large) reads
    // as an empty one, as a missing store does; the problem is noted for the log.
    const std::string name = RegistryFile();
    std::optional<std::string> file = StoreTarget(name);
    RegistryTree tree;
    std::string problem;
    if (!file) {
        problem = name + " is a loop of symbolic links";
    } else if (!OtherKind(*file, problem)) {
        StoreLock lock(*file, false);
        if (Load(*file, tree, problem) == StoreRead::Unusable) tree = RegistryTree();
    }
    NoteProblem(problem.empty() ? problem : problem + kNotUsed);
    AddDefaults(tree);
    return reader(tree);
}

DWORD platform::win32::WriteRegistry(const std::function<DWORD(RegistryTree&, bool&)>& writer)
{
    const std::string name = RegistryFile();
    std::optional<std::string> file = StoreTarget(name);
    if (!file) {
        NoteProblem(name + " is a loop of symbolic links" + kNotUsed);
        return ERROR_CANTWRITE;
    }
    std::string problem;
    if (OtherKind(*file, problem)) {
        NoteProblem(problem + kNotUsed);
        return ERROR_CANTWRITE;
    }
    StoreLock lock(*file, true);
    if (!lock.ok()) {
        NoteProblem(lock.Problem() + ": nothing is saved in the store");
        return ERROR_CANTWRITE;
    }
    RegistryTree tree;
    if (Load(*file, tree, problem) == StoreRead::Unusable) {
        NoteProblem(problem + kNotUsed);
        return ERROR_CANTWRITE;
    }
    NoteProblem("");
    AddDefaults(tree);
    bool changed = false;
    DWORD result = writer(tree, changed);
    if (result == ERROR_SUCCESS && changed && !Save(*file, tree)) return ERROR_CANTWRITE;
    return result;
}

std::vector<BYTE> platform::win32::DefaultKeySecurity()
{
    return MakeSecurityDescriptor("O:BAG:SYD:(A;CI;KA;;;SY)(A;CI;KA;;;BA)(A;CI;KR;;;BU)");
}
