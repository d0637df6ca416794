/*
 * Reads the profile file once into a function-local store and hands out copies of it. gProfileLock
 * guards both the store and gLoaded, so EnsureLoaded must run under it; ReloadProfile clears
 * gLoaded and rebuilds in place. The code page is mirrored into the atomic gCodePage so that
 * ProfileCodePage can answer without the lock. Each line is trimmed, stripped of quotes and given
 * a lower-cased key before Apply sets one field, and defaults that depend on other fields are
 * filled in after the whole file is read.
 */
#include "platform/win32/osprofile.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#include "platform/text/asciicase.h"

namespace {

using platform::text::AsciiLower;

std::mutex gProfileLock;
bool gLoaded = false;
// Zero means nothing loaded yet, and ProfileCodePage then takes the locked path.
std::atomic<UINT> gCodePage{0};

// Built on first use: the engine's objects read the profile while the program starts.
platform::win32::OsProfile& Stored()
{
    static platform::win32::OsProfile profile;
    return profile;
}

std::string Trim(const std::string& text)
{
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Numbers in decimal or with "0x"; a bad number keeps the default.
template <typename T>
void Number(const std::string& value, T& field)
{
    char* end = nullptr;
    // Base 0 lets strtoull read "0x409" as hex and "1033" as decimal, and a leading 0 reads as
    // octal. An empty or partly numeric value such as "12abc" fails the end test and leaves the
    // field as it was.
    unsigned long long parsed = std::strtoull(value.c_str(), &end, 0);
    if (end != value.c_str() && *end == 0) field = static_cast<T>(parsed);
}

void Apply(platform::win32::OsProfile& p, const std::string& key, const std::string& value)
{
    using platform::win32::VersionQuery;
    // Keys arrive lower-cased. Values are compared without case only for platform, the WOW64 flags
    // and versionquery, and an unknown platform value leaves the field unchanged. A key given
    // twice takes its last value.
    if (key == "platform") {
        std::string v = AsciiLower(value);
        if (v == "9x" || v == "1") p.platformId = 1;
        else if (v == "nt" || v == "2") p.platformId = 2;
    } else if (key == "major") Number(value, p.major);
    else if (key == "minor") Number(value, p.minor);
    else if (key == "build") Number(value, p.build);
    else if (key == "csdversion") p.csdVersion = value;
    else if (key == "servicepackmajor") Number(value, p.servicePackMajor);
    else if (key == "servicepackminor") Number(value, p.servicePackMinor);
    else if (key == "producttype") Number(value, p.productType);
    else if (key == "architecture") Number(value, p.architecture);
    else if (key == "wow64") p.wow64 = value == "1" || AsciiLower(value) == "true" || AsciiLower(value) == "yes";
    else if (key == "wow64function") p.wow64Function = value == "1" || AsciiLower(value) == "true" || AsciiLower(value) == "yes";
    else if (key == "versionquery") {
        std::string v = AsciiLower(value);
        // Any value other than basic or fail, an empty one included, sets Extended again.
        if (v == "basic") p.versionQuery = VersionQuery::BasicOnly;
        else if (v == "fail") p.versionQuery = VersionQuery::Fails;
        else p.versionQuery = VersionQuery::Extended;
    } else if (key == "versionerror") Number(value, p.versionError);
    else if (key == "windowsfolder") p.windowsFolder = value;
    else if (key == "systemfolder") p.systemFolder = value;
    else if (key == "spoolerfolder") p.spoolerFolder = value;
    else if (key == "tempfolder") p.tempFolder = value;
    else if (key == "profilesfolder") p.profilesFolder = value;
    else if (key == "documentsfolder") p.documentsFolder = value;
    else if (key == "programfilesfolder") p.programFilesFolder = value;
    else if (key == "locale") Number(value, p.locale);
    else if (key == "codepage") Number(value, p.codePage);
    else if (key == "computername") p.computerName = value;
    else if (key == "username") p.userName = value;
    else if (key == "cpumhz") Number(value, p.cpuMhz);
}

std::string LoginName()
{
    if (const char* user = std::getenv("USER"); user != nullptr && *user != 0) return user;
    // USER wins over the account database, and "User" is the last resort when neither gives a
    // name.
    if (passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_name != nullptr) return entry->pw_name;
    return "User";
}

platform::win32::OsProfile Load()
{
    platform::win32::OsProfile p;
    if (const char* file = std::getenv(platform::win32::kProfileVariable); file != nullptr && *file != 0) {
        // A file that cannot be opened reads as empty, and every default stands.
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            line = Trim(line);
            if (line.empty() || line[0] == '#' || line[0] == ';') continue;
            std::size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            std::string value = Trim(line.substr(eq + 1));
            // Quotes keep a value's blanks.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
            Apply(p, AsciiLower(Trim(line.substr(0, eq))), value);
        }
    }
    // userName is settled first because UserProfileFolder builds on it: with the default C:\Users
    // and user test, tempFolder becomes "C:\Users\test\AppData\Local\Temp".
    if (p.userName.empty()) p.userName = LoginName();
    if (p.tempFolder.empty()) p.tempFolder = p.UserProfileFolder() + "\\AppData\\Local\\Temp";
    if (p.documentsFolder.empty()) p.documentsFolder = p.UserProfileFolder() + "\\Documents";
    return p;
}

void EnsureLoaded()
{
    if (!gLoaded) {
        Stored() = Load();
        // A reload refreshes gCodePage as well, so ProfileCodePage sees the new code page.
        gCodePage = Stored().codePage;
        gLoaded = true;
    }
}

}  // namespace

platform::win32::OsProfile platform::win32::Profile()
{
    std::lock_guard<std::mutex> hold(gProfileLock);
    EnsureLoaded();
    // A copy is returned, so a later reload never changes a profile a caller already holds.
    return Stored();
}

UINT platform::win32::ProfileCodePage()
{
    UINT codePage = gCodePage.load();
    // A profile whose code page is 0 sends every call down the locked path, which then returns
    // that 0.
    if (codePage != 0) return codePage;
    return Profile().codePage;
}

void platform::win32::ReloadProfile()
{
    std::lock_guard<std::mutex> hold(gProfileLock);
    gLoaded = false;
    EnsureLoaded();
}
