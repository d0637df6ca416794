/*
 * Checks the launcher's Registry class, and the registry layer under it, in a POSIX process:
 * values set and read through the Win32-style calls are held in a text store file that each
 * ScopedRegistry provides. The helpers SetRaw, GetRaw and SecurityOf go straight through those
 * calls to set up or inspect what the layer holds, while store Content() shows the saved text. The
 * RegistryTest fixture also logs at mask 1 to C:\registry.log on a ScopedDrives drive, so its
 * tests check the log lines Registry writes, and it checks that no key handle stays open. The
 * RegistryStore tests run without the fixture and cover the file format: lines kept unread, case
 * folding, root abbreviations, deep keys, symbolic links and a writer killed during a save.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "debuglog.h"
#include "registry.h"
#include "scopeddrives.h"
#include "scopedprofile.h"
#include "scopedregistry.h"

namespace {

// Sets a raw value through the layer, creating the key.
void SetRaw(const char* path, const char* name, DWORD type, const std::string& bytes)
{
    // An ASSERT in a void helper returns only from the helper; the calling test goes on after a
    // failure.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size())), ERROR_SUCCESS);
    RegCloseKey(key);
}

// Returns the stored bytes as they are, terminators included, and keeps "<no key>" apart from "<no
// value>" so tests can tell a missing key from a missing value.
std::string GetRaw(const char* path, const char* name, DWORD* type = nullptr)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
    char buffer[256];
    DWORD size = sizeof buffer;
    LONG error = RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    return error == ERROR_SUCCESS ? std::string(buffer, size) : "<no value>";
}

std::string SecurityOf(const char* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
    BYTE buffer[512];
    DWORD size = sizeof buffer;
    // Asks only for the access list; a failed query gives "<error>", which never equals an access
    // list text.
    LONG error = RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, buffer, &size);
    RegCloseKey(key);
    if (error != ERROR_SUCCESS) return "<error>";
    // The layer's descriptor: its size in four bytes, then the access list as text.
    if (size < 4) return "<short descriptor>";
    return std::string(reinterpret_cast<char*>(buffer) + 4, size - 4);
}

// The access list of a key that was given none.
std::string DefaultAccessList()
{
    // Drops the four-byte size prefix, as SecurityOf does, so the two results compare directly.
    std::vector<BYTE> descriptor = platform::win32::DefaultKeySecurity();
    return std::string(descriptor.begin() + 4, descriptor.end());
}

// Bytes as a store line holds them.
std::string StoreHex(const std::vector<BYTE>& bytes)
{
    // Two lowercase hex digits per byte with no separator; the three-byte buffer holds the pair
    // plus snprintf's terminator. {0xAB, 0x0C} gives "ab0c".
    std::string text;
    char pair[3];
    for (BYTE b : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        text += pair;
    }
    return text;
}

// The engine's records of a test, from a log file on drive C:.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Records the open handle count before the test so TearDown can compare, then forces mask
        // 1 so Registry's log lines reach the file.
        handles_ = platform::win32::OpenRegistryHandles();
        savedMask_ = GetDebugLogger().GetMask();
        GetDebugLogger().ReloadMask([] { return 1; });
        GetDebugLog().SetLogFile("C:\\registry.log");
    }
    void TearDown() override
    {
        // The log file is detached before the mask goes back, and the handle count is compared
        // last, after every Registry in the test is gone.
        GetDebugLog().SetLogFile("");
        int mask = savedMask_;
        GetDebugLogger().ReloadMask([mask] { return mask; });
        EXPECT_EQ(platform::win32::OpenRegistryHandles(), handles_) << "a key handle was left open";
    }
    // Reads the file afresh on each call, so every look sees all lines written up to then.
    std::string Log() const { return ScopedDrives::ReadFile(drives_.C() / "registry.log"); }

    ScopedDrives drives_;
    ScopedRegistry store_;
    long handles_ = 0;
    int savedMask_ = 0;
};

TEST_F(RegistryTest, ReadsEachValueKindAndItsText)
{
    // Holds "a", an empty string, "b" and an empty string; ReadValue gives {"a","b"}, so empty
    // entries are skipped rather than ending the list.
    SetRaw("SOFTWARE\\Kinds", "Multi", REG_MULTI_SZ, std::string("a\0\0b\0\0", 6));
    SetRaw("SOFTWARE\\Kinds", "Expand", REG_EXPAND_SZ, std::string("%SystemRoot%\\inf\0", 17));
    // Bytes FE FF FF FF read as the signed number -2 in ReadString's text.
    SetRaw("SOFTWARE\\Kinds", "Number", REG_DWORD, std::string("\xFE\xFF\xFF\xFF", 4));
    SetRaw("SOFTWARE\\Kinds", "Text", REG_SZ, std::string("hello\0", 6));
    // A binary value reads as "" through ReadString and fails ReadValue, leaving type kRegNone,
    // with the data type 3 logged.
    SetRaw("SOFTWARE\\Kinds", "Blob", REG_BINARY, "\x01\x02");

    Registry registry;
    RegistryValue multi;
    ASSERT_TRUE(registry.ReadValue("HKLM", "SOFTWARE\\Kinds", "Multi", multi));
    EXPECT_EQ(multi.type, kRegMultiString);
    EXPECT_EQ(multi.strings, (std::vector<CStdStr>{"a", "b"}));

    struct Case {
        const char* name;
        const char* text;
    };
    // ReadString puts "|" before each string of a multi-string, and gives "" for a binary value
    // and for a missing one; the lowercase root and key names show the lookups ignore case.
    for (Case c : {Case{"Multi", "|a|b"}, Case{"Expand", "%SystemRoot%\\inf"}, Case{"Number", "-2"}, Case{"Text", "hello"},
                   Case{"Blob", ""}, Case{"Missing", ""}}) {
        EXPECT_EQ(registry.ReadString("hklm", "software\\kinds", c.name), c.text) << c.name;
    }
    RegistryValue expand;
    // The value name "expand" differs in case from the stored "Expand" and still reads.
    ASSERT_TRUE(registry.ReadValue("HKLM", "SOFTWARE\\Kinds", "expand", expand));
    EXPECT_EQ(expand.type, kRegExpandString);
    RegistryValue blob;
    EXPECT_FALSE(registry.ReadValue("HKLM", "SOFTWARE\\Kinds", "Blob", blob));
    EXPECT_EQ(blob.type, kRegNone);
    EXPECT_NE(Log().find("Registry:Registry::ReadValue("), std::string::npos);
    EXPECT_NE(Log().find("): registry entry Blob had unsupported data type 3\n"), std::string::npos) << Log();
}

TEST_F(RegistryTest, ReadsNeverGoBeyondTheStoredBytes)
{
    // None of these carries a terminator, so each read has to stop at the stored length: "abc" and
    // "a\0b" still read as "abc" and "|a|b".
    SetRaw("SOFTWARE\\Short", "Text", REG_SZ, "abc");
    SetRaw("SOFTWARE\\Short", "Multi", REG_MULTI_SZ, std::string("a\0b", 3));
    // The literal converts through const char*, which stops at the first zero byte, so only the
    // single byte 0x05 is stored; a DWORD read of it fails and logs return code 13.
    SetRaw("SOFTWARE\\Short", "Number", REG_DWORD, "\x05\x00");
    // Zero bytes stored; ReadValue fails rather than giving an empty string.
    SetRaw("SOFTWARE\\Short", "Empty", REG_SZ, "");
    Registry registry;
    EXPECT_EQ(registry.ReadString("HKLM", "SOFTWARE\\Short", "Text"), "abc");
    EXPECT_EQ(registry.ReadString("HKLM", "SOFTWARE\\Short", "Multi"), "|a|b");
    RegistryValue number;
    EXPECT_FALSE(registry.ReadValue("HKLM", "SOFTWARE\\Short", "Number", number));
    RegistryValue empty;
    EXPECT_FALSE(registry.ReadValue("HKLM", "SOFTWARE\\Short", "Empty", empty));
    EXPECT_NE(Log().find("): could not query value Number.  return code 13\n"), std::string::npos) << Log();
}

TEST_F(RegistryTest, RootNamesIgnoreCaseAndUnknownOnesAreLogged)
{
    SetRaw("SOFTWARE\\Classes\\.xps", "", REG_SZ, std::string("Viewer\0", 7));
    Registry registry;
    // Root abbreviations ignore case ("hklm", "HkCr"); HKCR ".xps" reads the value set under HKLM
    // SOFTWARE\Classes.
    EXPECT_EQ(registry.ReadString("hklm", "SOFTWARE\\Classes\\.xps", ""), "Viewer");
    EXPECT_EQ(registry.ReadString("HkCr", ".xps", ""), "Viewer");
    // The full root name is not one that Registry accepts: the read gives "" and logs an invalid
    // root key.
    EXPECT_EQ(registry.ReadString("HKEY_LOCAL_MACHINE", "SOFTWARE\\Classes\\.xps", ""), "");
    EXPECT_NE(Log().find("Registry:Registry::getRootKey("), std::string::npos);
    EXPECT_NE(Log().find("): invalid root key HKEY_LOCAL_MACHINE\n"), std::string::npos) << Log();
    // HKCR keys opened for one call are closed with it (the fixture counts handles).
    RegistryValue value;
    value.type = kRegString;
    value.text = "Other";
    EXPECT_TRUE(registry.WriteValue("HKCR", ".oxps", "", value));
    // A write through HKCR lands under HKLM SOFTWARE\Classes, stored with its terminator.
    EXPECT_EQ(GetRaw("SOFTWARE\\Classes\\.oxps", ""), std::string("Other\0", 6));
    // Nothing in the test writes this value, so a non-empty answer comes from the layer itself.
    EXPECT_EQ(registry.ReadString("HKCU", "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Personal").empty(), false);
}

TEST_F(RegistryTest, WritesCreateTheKeyPathWithTheParentsAccessList)
{
    {
        HKEY software = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_ALL_ACCESS, &software), ERROR_SUCCESS);
        // Gives SOFTWARE an access list that differs from the default, so the checks below can
        // tell a copied list from the default one.
        std::vector<BYTE> custom = platform::win32::MakeSecurityDescriptor("D:(A;;KA;;;WD)");
        ASSERT_EQ(RegSetKeySecurity(software, DACL_SECURITY_INFORMATION, custom.data()), ERROR_SUCCESS);
        RegCloseKey(software);
    }
    Registry registry;
    RegistryValue value;
    value.type = kRegBinaryHex;
    // Hex text with an odd count of digits: "abc" is stored as AB C0, the last byte filled with a
    // zero digit, as REG_BINARY.
    value.text = "abc";
    ASSERT_TRUE(registry.WriteValue("HKLM", "SOFTWARE\\X\\Y", "Bytes", value));
    DWORD type = 0;
    EXPECT_EQ(GetRaw("SOFTWARE\\X\\Y", "Bytes", &type), "\xAB\xC0");
    EXPECT_EQ(type, REG_BINARY);
    // Each key the write creates, the middle X as well as Y, gets the access list copied from its
    // parent.
    EXPECT_EQ(SecurityOf("SOFTWARE\\X"), "D:(A;;KA;;;WD)");
    EXPECT_EQ(SecurityOf("SOFTWARE\\X\\Y"), "D:(A;;KA;;;WD)");
    // The log joins the root abbreviation and the path with no separator between them.
    EXPECT_NE(Log().find("): Creating registry key 'HKLMSOFTWARE\\X\\Y'\n"), std::string::npos) << Log();

    value.type = kRegMultiString;
    // The write fails for a multi-string, yet SOFTWARE\Z exists afterwards (GetRaw gives something
    // other than "<no key>"), so the key path is created before the type is refused.
    EXPECT_FALSE(registry.WriteValue("HKLM", "SOFTWARE\\Z", "Multi", value));
    EXPECT_NE(GetRaw("SOFTWARE\\Z", "Multi"), "<no key>");
    EXPECT_NE(Log().find("Registry:Registry::WriteValue("), std::string::npos);
    EXPECT_NE(Log().find("): unsupported registry type Reg_Multi_String\n"), std::string::npos) << Log();
    value.type = 9;
    EXPECT_FALSE(registry.WriteValue("HKLM", "SOFTWARE\\Z", "Other", value));
    // A type without a name is logged as its number, where a known one is logged by name
    // (Reg_Multi_String).
    EXPECT_NE(Log().find("): unsupported registry type 9\n"), std::string::npos) << Log();
}

TEST_F(RegistryTest, AnEmptyLevelEndsTheKeyPath)
{
    Registry registry;
    // The empty level between A and B ends the path: A is created and B is not, and the call still
    // succeeds.
    EXPECT_TRUE(registry.CreateKey("HKLM", "SOFTWARE\\A\\\\B"));
    // The value name "x" is never set; it only tells "<no value>" (the key exists) from "<no
    // key>".
    EXPECT_NE(GetRaw("SOFTWARE\\A", "x"), "<no key>");
    EXPECT_EQ(GetRaw("SOFTWARE\\A\\B", "x"), "<no key>");
    // A trailing backslash is an empty last level, so only T is made.
    EXPECT_TRUE(registry.CreateKey("HKLM", "SOFTWARE\\T\\"));
    EXPECT_NE(GetRaw("SOFTWARE\\T", "x"), "<no key>");
    // An unknown root makes the call fail.
    EXPECT_FALSE(registry.CreateKey("HKXX", "SOFTWARE\\Q"));
}

// In code page 932 a key path is split by character: 表 (0x95 0x5C) and ソ (0x83 0x5C) end in the
// byte of "\" but are names, and ェ (0x83 0x46) and デ (0x83 0x66), whose second bytes alone would
// be "F" and "f", are two names, of keys and of values alike.
TEST_F(RegistryTest, KeyPathsAndNamesAreTakenByCharacterInADoubleBytePage)
{
    // Code page 932 for the rest of the test, so lead bytes such as 0x95 and 0x83 take the next
    // byte with them.
    ScopedProfile japanese("codepage=932\n");
    const std::string hyo = "\x95\x5C";
    const std::string sofuto = "\x83\x5C\x83\x74\x83\x67";
    const std::string e = "\x83\x46", de = "\x83\x66";
    Registry registry;
    RegistryValue value;
    value.type = kRegString;
    value.text = "hyo";
    // Creates both SOFTWARE\表 and SOFTWARE\表\ソフト and a value named 表; a byte-wise split at 0x5C
    // would break each name in two.
    ASSERT_TRUE(registry.WriteValue("HKLM", "SOFTWARE\\" + hyo + "\\" + sofuto, hyo, value));
    value.text = "e";
    ASSERT_TRUE(registry.WriteValue("HKLM", "SOFTWARE\\" + e, e, value));
    value.text = "de";
    ASSERT_TRUE(registry.WriteValue("HKLM", "SOFTWARE\\" + de, de, value));
    // Puts the value named デ under the key ェ as well, so the read of ェ under デ below has a name to
    // miss.
    ASSERT_TRUE(registry.WriteValue("HKLM", "SOFTWARE\\" + e, de, value));
    // "software" in lowercase still finds the key, while the trail bytes are compared as they are.
    EXPECT_EQ(registry.ReadString("HKLM", "software\\" + hyo + "\\" + sofuto, hyo), "hyo");
    EXPECT_EQ(registry.ReadString("HKLM", "SOFTWARE\\" + e, e), "e");
    EXPECT_EQ(registry.ReadString("HKLM", "SOFTWARE\\" + de, de), "de");
    EXPECT_EQ(registry.ReadString("HKLM", "SOFTWARE\\" + e, de), "de");
    // No value ェ exists under デ; the "" result shows trail bytes 0x46 and 0x66 are not matched as
    // "F" and "f" ignoring case.
    EXPECT_EQ(registry.ReadString("HKLM", "SOFTWARE\\" + de, e), "");
    const std::string content = store_.Content();
    // Each key the writes created, the intermediate SOFTWARE\表 included, has its own section under
    // the full root name.
    for (const std::string& section : {"\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\" + hyo + "]\n", "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\" + hyo + "\\" + sofuto + "]\n",
                                       "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\" + e + "]\n", "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\" + de + "]\n"})
        EXPECT_NE(content.find(section), std::string::npos) << section << "\n" << content;

    // A store's own sections are read the same way and saved as they stand, a root of its own
    // named 表 too.
    store_.Write("; registry store of the launcher's platform layer\n[" + hyo + "\\Sub]\nV=sz:kept\n[HKLM\\SOFTWARE\\" + hyo + "\\" + hyo +
                 "]\nV=sz:hyo\n");
    // Reads after store_.Write see the new text: the HKLM section reads, and its parent SOFTWARE\表
    // has no value V of its own.
    EXPECT_EQ(registry.ReadString("HKLM", "SOFTWARE\\" + hyo + "\\" + hyo, "V"), "hyo");
    EXPECT_EQ(registry.ReadString("HKLM", "SOFTWARE\\" + hyo, "V"), "");
    value.text = "new";
    ASSERT_TRUE(registry.WriteValue("HKLM", "SOFTWARE\\New", "V", value));
    const std::string saved = store_.Content();
    // The section under the root 表 is no root the layer knows, and it survives the save triggered
    // by the write, byte for byte.
    EXPECT_NE(saved.find("[" + hyo + "\\Sub]\nV=sz:kept\n"), std::string::npos) << saved;
    // The abbreviated root HKLM in a section header is saved spelled out.
    EXPECT_NE(saved.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\" + hyo + "\\" + hyo + "]\nV=sz:hyo\n"), std::string::npos) << saved;
}

TEST_F(RegistryTest, ValuesSurviveReloadWithTheirFirstSpelling)
{
    {
        Registry registry;
        RegistryValue value;
        value.type = kRegDword;
        value.dwordValue = 5;
        // The second write names the key and the value in other case; both reach the same value,
        // which keeps the spelling "Log" and takes the data 7.
        ASSERT_TRUE(registry.WriteValue("HKLM", "Software\\Tavon", "Log", value));
        value.dwordValue = 7;
        ASSERT_TRUE(registry.WriteValue("HKLM", "SOFTWARE\\TAVON", "LOG", value));
        value.type = kRegString;
        // Holds a newline, "=", "%" and quotes, which the store escapes as %0A, %3D, %25 and %22,
        // in names and data alike, while spaces stay.
        value.text = "line\nwith = and % and \"quotes\"";
        ASSERT_TRUE(registry.WriteValue("HKLM", "Software\\Tavon", "Odd=Name", value));
    }
    std::string content = store_.Content();
    // "SOFTWARE" is the system's spelling, there before ours.
    EXPECT_NE(content.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavon]\n"), std::string::npos) << content;
    // DWORDs are saved as "dword:0x" with eight hex digits.
    EXPECT_NE(content.find("\nLog=dword:0x00000007\nOdd%3DName=sz:line%0Awith %3D and %25 and %22quotes%22\n"), std::string::npos) << content;
    // SOFTWARE holds no values of ours, so it gets no section of its own.
    EXPECT_EQ(content.find("[HKEY_LOCAL_MACHINE\\SOFTWARE]"), std::string::npos) << content;
    Registry reader;
    // A fresh Registry reads the saved store back, ignoring case in the key and value names.
    EXPECT_EQ(reader.ReadString("HKLM", "software\\tavon", "log"), "7");
    EXPECT_EQ(reader.ReadString("HKLM", "software\\tavon", "odd=name"), "line\nwith = and % and \"quotes\"");
    // Values Windows always has answer the profile's folders until the store has its own.
    EXPECT_EQ(reader.ReadString("HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "DevicePath"), "%SystemRoot%\\inf");
    // DevicePath is answered without ever being written to the store.
    EXPECT_EQ(content.find("DevicePath"), std::string::npos);
}

TEST_F(RegistryTest, TheDebugMaskComesFromTheStore)
{
    Registry registry;
    RegistryValue value;
    value.type = kRegDword;
    // 0x14 is 20 in decimal, the number the start banner prints.
    value.dwordValue = 0x14;
    ASSERT_TRUE(registry.WriteValue("HKLM", "Software\\Tavon", "Log", value));
    // DefaultMaskSource reads the mask from the Log value under HKLM Software\Tavon, as this write
    // sets it.
    GetDebugLogger().ReloadMask(DebugLogger::DefaultMaskSource());
    EXPECT_EQ(GetDebugLogger().GetMask(), 0x14);
    // The banner's fields come out in order: program name, version (empty here), the Log value in
    // decimal, an empty line, the message, then a closing rule.
    GetDebugLog().WriteStartBanner("Setup.exe", "", "", "Quenlo: to Launch Application.");
    EXPECT_NE(Log().find("| Setup.exe\n| Version: \n| Log Registry Value: 20\n| \n| Quenlo: to Launch Application.\n\\---"), std::string::npos) << Log();

    value.type = kRegString;
    value.text = "20";
    // The same name as a string "20" gives mask 0: only a DWORD is taken as the mask.
    ASSERT_TRUE(registry.WriteValue("HKLM", "Software\\Tavon", "Log", value));
    GetDebugLogger().ReloadMask(DebugLogger::DefaultMaskSource());
    EXPECT_EQ(GetDebugLogger().GetMask(), 0);
}

TEST_F(RegistryTest, AnotherComputerIsUnreachable)
{
    Registry registry;
    registry.SetRemoteComputer("PRINTSRV");
    // With a remote computer set, reads give "" and getRootKey gives nullptr, and the failed
    // connection is logged with error 53.
    EXPECT_EQ(registry.ReadString("HKLM", "SOFTWARE", "x"), "");
    EXPECT_EQ(registry.getRootKey("HKCU"), nullptr);
    EXPECT_NE(Log().find("Registry:Registry::getRemoteKey("), std::string::npos);
    EXPECT_NE(Log().find("): could not access computer PRINTSRV (error 53)\n"), std::string::npos) << Log();
    // An empty name returns to the local roots.
    registry.SetRemoteComputer("");
    EXPECT_EQ(registry.getRootKey("HKLM"), HKEY_LOCAL_MACHINE);
}

TEST_F(RegistryTest, OnWindows9xKeysAreCreatedWithoutAccessLists)
{
    HKEY software = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_ALL_ACCESS, &software), ERROR_SUCCESS);
    // The custom list is set before the profile says 9x, so a zero result from cloneKeyAccess
    // comes from the platform check and not from a parent with no list.
    std::vector<BYTE> custom = platform::win32::MakeSecurityDescriptor("D:(A;;KA;;;WD)");
    ASSERT_EQ(RegSetKeySecurity(software, DACL_SECURITY_INFORMATION, custom.data()), ERROR_SUCCESS);
    RegCloseKey(software);
    ScopedProfile profile("platform=9x\nmajor=4\nminor=10\n");
    Registry registry;
    EXPECT_EQ(registry.cloneKeyAccess(HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE), 0u);
}

TEST(RegistryStore, LinesThatDoNotReadSurviveEverySave)
{
    ScopedRegistry store;
    // Each line as a user's editor or a later version might leave it, and the section it is in.
    struct Case {
        const char* section;
        const char* line;
    };
    // Each line fails to read for its own reason: no section yet, a comment, an unknown type, a
    // bad number, bad hex, no "=", a bad access list, a bad raw type, no ":" after the type.
    const Case cases[] = {
        {"", "Orphan=sz:before any key"},
        {"", "; a note of the user's"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Kept", "Future=qword:0x0000000100000000"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Kept", "Count=dword:twelve"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Kept", "Blob=binary:0g"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Kept", "no equals sign"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Kept", "?security=hex:zz"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Kept", "Raw=raw(x):00"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Only", "Odd=sz"},
    };
    std::string text = "; registry store of the launcher's platform layer\n";
    for (const Case& c : cases)
        if (*c.section == 0) text += std::string(c.line) + "\n";
    text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kept]\nGood=sz:yes\n";
    for (const Case& c : cases)
        if (std::string(c.section) == "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kept") text += std::string(c.line) + "\n";
    // Odd=sz is written here directly, as the loop above adds only the Kept lines; the unclosed
    // header and the line after it must be kept too.
    text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Only]\nOdd=sz\n[unclosed section\nInside=sz:x\n";
    store.Write(text);
    // Each SetRaw saves the store, so two rounds check that kept lines survive a save of a store
    // that was itself saved before.
    for (int save = 0; save < 2; ++save) {
        SetRaw("SOFTWARE\\Kept", ("New" + std::to_string(save)).c_str(), REG_SZ, std::string("v\0", 2));
        std::string content = store.Content();
        for (const Case& c : cases) {
            std::size_t at = content.find(std::string(c.line) + "\n");
            EXPECT_NE(at, std::string::npos) << c.line << "\n" << content;
            // A second match after the first would mean the line was written twice.
            EXPECT_EQ(content.find(std::string(c.line) + "\n", at + 1), std::string::npos) << c.line << " twice\n" << content;
            if (*c.section != 0 && at != std::string::npos) {
                // Still in its own key's section.
                std::size_t header = content.rfind('[', at);
                ASSERT_NE(header, std::string::npos) << c.line;
                EXPECT_EQ(content.substr(header, content.find('\n', header) - header), "[" + std::string(c.section) + "]") << c.line;
            }
        }
        for (const char* line : {"[unclosed section\n", "Inside=sz:x\n"}) EXPECT_NE(content.find(line), std::string::npos) << line;
        EXPECT_EQ(GetRaw("SOFTWARE\\Kept", "Good"), std::string("yes\0", 4));
        // In the second round New0 from the first save is still there, beside New1.
        EXPECT_EQ(GetRaw("SOFTWARE\\Kept", "New0"), std::string("v\0", 2));
    }
}

TEST_F(RegistryTest, ValuesOutOfTheirTypesRangeDoNotReadAndStayAsWritten)
{
    // Lines as a user's editor might leave them: a number that does not fit its type (or a type
    // number that does not fit its own) is no value at all, never one cut to fit.
    const char* const unreadable[] = {
        "Log=dword:0x100000001", "Wide=dword:4294967296", "Negative=dword:-1",  "Signed=dword:+5",
        "Spaced=dword: 5",       "Bare=dword:0x",         "NotOctal=dword:09",   "Quad=qword:0x0000000100000001",
        "Odd=binary:abc",        "Garbled=binary:0g",     "TypeWraps=raw(4294967297):6100", "TypeSigned=raw(-1):00",
    };
    std::string text = "; registry store of the launcher's platform layer\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ranges]\n";
    for (const char* line : unreadable) text += std::string(line) + "\n";
    // The accepted forms: hex up to 0xffffffff, decimal, and a leading 0 for octal, so "010" is 8
    // while "09" is refused.
    text += "Top=dword:0xffffffff\nDecimal=dword:42\nEightBit=dword:010\n";
    store_.Write(text);
    // Saves happen through a write to the same key and to another, so the unreadable lines have to
    // survive both.
    SetRaw("SOFTWARE\\Ranges", "Unrelated", REG_SZ, std::string("v\0", 2));
    SetRaw("SOFTWARE\\Other", "Unrelated", REG_SZ, std::string("w\0", 2));

    std::string content = store_.Content();
    Registry registry;
    for (const char* line : unreadable) {
        std::size_t at = content.find(std::string(line) + "\n");
        EXPECT_NE(at, std::string::npos) << line << "\n" << content;
        EXPECT_EQ(content.find(std::string(line) + "\n", at + 1), std::string::npos) << line << " twice\n" << content;
        // The value name is the text before the first "=".
        std::string name(line, std::strchr(line, '=') - line);
        RegistryValue value;
        EXPECT_FALSE(registry.ReadValue("HKLM", "SOFTWARE\\Ranges", name.c_str(), value)) << line;
        // The Win32-style read sees no value either, not a truncated one.
        EXPECT_EQ(GetRaw("SOFTWARE\\Ranges", name.c_str()), "<no value>") << line;
    }
    // Numbers within range read, and a missing value is no error to log.
    RegistryValue top, decimal, octal;
    ASSERT_TRUE(registry.ReadValue("HKLM", "SOFTWARE\\Ranges", "Top", top));
    EXPECT_EQ(top.dwordValue, 0xFFFFFFFFu);
    ASSERT_TRUE(registry.ReadValue("HKLM", "SOFTWARE\\Ranges", "Decimal", decimal));
    EXPECT_EQ(decimal.dwordValue, 42u);
    ASSERT_TRUE(registry.ReadValue("HKLM", "SOFTWARE\\Ranges", "EightBit", octal));
    EXPECT_EQ(octal.dwordValue, 8u);
    // Covers the twelve failed reads above too: an unreadable line is no log entry.
    EXPECT_EQ(Log().find("Registry::ReadValue"), std::string::npos) << Log();
}

TEST_F(RegistryTest, AccessListLinesThatHoldNoDescriptorAreKeptAndGiveTheDefault)
{
    // A descriptor starts with its own size in four bytes; a line whose bytes are not exactly one
    // descriptor is no access list. It stays as written, and its key and the keys created below
    // it have the default access list.
    const std::string defaultList = DefaultAccessList();
    const std::string everyone = StoreHex(platform::win32::MakeSecurityDescriptor("D:(A;;KA;;;WD)"));
    struct Case {
        std::string line;
        std::string list;  // the access list of the key and of one created below it
    };
    // The size prefix is little-endian, so 38000000 says 0x38 = 56 bytes.
    const Case cases[] = {
        {"?security=hex:", defaultList},                  // no bytes at all
        {"?security=hex:00", defaultList},                // shorter than the size itself
        {"?security=hex:3800000041", defaultList},        // says 56 bytes, holds 5
        {"?security=hex:05000000", defaultList},          // says 5 bytes, holds 4
        {"?security=hex:03000000", defaultList},          // says less than its own size field
        {"?security=hex:" + everyone + "00", defaultList},  // a byte beyond the descriptor
        {"?security=hex:" + everyone, "D:(A;;KA;;;WD)"},
    };
    std::string text = "; registry store of the launcher's platform layer\n";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Guarded" + std::to_string(i) + "]\n" + cases[i].line + "\n";
    store_.Write(text);

    Registry registry;
    RegistryValue value;
    value.type = kRegString;
    value.text = "x";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string key = "SOFTWARE\\Guarded" + std::to_string(i);
        // Writing under Child creates Child, whose list is copied from GuardedN; both must match
        // the expected list.
        EXPECT_TRUE(registry.WriteValue("HKLM", (key + "\\Child").c_str(), "Name", value)) << cases[i].line;
        EXPECT_EQ(SecurityOf(key.c_str()), cases[i].list) << cases[i].line;
        EXPECT_EQ(SecurityOf((key + "\\Child").c_str()), cases[i].list) << cases[i].line;
    }
    std::string content = store_.Content();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Each access list line stays right after its own header as written, valid or not.
        std::string section = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Guarded" + std::to_string(i) + "]\n" + cases[i].line + "\n";
        EXPECT_NE(content.find(section), std::string::npos) << cases[i].line << "\n" << content;
    }
    // A bad access list line gives the default quietly, without a cloneKeyAccess log line.
    EXPECT_EQ(Log().find("Registry::cloneKeyAccess"), std::string::npos) << Log();
}

TEST(RegistryStore, ValueNamesThatLookLikeOtherLinesReadBack)
{
    ScopedRegistry store;
    // Lines of an earlier version's store: a ";" within a name, or one it escaped itself.
    store.Write("; registry store of the launcher's platform layer\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Names]\nIn;side=sz:old\n%3BEscaped=sz:older\n");
    const char* const names[] = {
        ";x", ";", "; registry store of the launcher's platform layer", "[x", "?security", "a;b", "=", "%3B",
    };
    // Each name looks like another kind of store line (a comment, the store's own first line, a
    // header, an access list, an escape), and each must read back as a plain value name.
    for (const char* name : names) SetRaw("SOFTWARE\\Names", name, REG_SZ, std::string("t\0", 2));
    // A binary value named "?security" is set after the loop, and it is just a value: the key's
    // list stays the default.
    SetRaw("SOFTWARE\\Names", "?security", REG_BINARY, "\x01");
    for (const char* name : names) {
        std::string expected = std::string(name) == "?security" ? "\x01" : std::string("t\0", 2);
        EXPECT_EQ(GetRaw("SOFTWARE\\Names", name), expected) << name << "\n" << store.Content();
    }
    // An old line with ";" inside a name reads as that name, and an old "%3B" is taken as an
    // escaped ";", while the new name "%3B" above reads back as those three characters.
    EXPECT_EQ(GetRaw("SOFTWARE\\Names", "In;side"), std::string("old\0", 4));
    EXPECT_EQ(GetRaw("SOFTWARE\\Names", ";Escaped"), std::string("older\0", 6));
    EXPECT_EQ(SecurityOf("SOFTWARE\\Names"), DefaultAccessList());
}

TEST(RegistryStore, KeptLinesAreSavedByteForByte)
{
    ScopedRegistry store;
    // A store saved on Windows ends its lines with "\r\n"; a line that does not read keeps every
    // byte it has, here a second "\r", which would otherwise be lost at one save and let the line
    // read as something at the next.
    const std::string kept[] = {
        "stray line\r\r\n",
        "Count=dword:12\r\r\n",
        "?security=hex:" + StoreHex(platform::win32::MakeSecurityDescriptor("D:(A;;KA;;;WD)")) + "\r\r\n",
        "Blob=binary:0\r\r\n",
    };
    std::string text = std::string("; registry store of the launcher's platform layer\r\n") + kept[0] +
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kept]\r\nGood=sz:yes\r\n";
    for (std::size_t i = 1; i < std::size(kept); ++i) text += kept[i];
    store.Write(text);
    for (int save = 0; save < 3; ++save) {
        // Three saves, each by a new value, so a line that lost its extra "\r" at one save would
        // show up at the next.
        SetRaw("SOFTWARE\\Kept", ("New" + std::to_string(save)).c_str(), REG_SZ, std::string("v\0", 2));
        std::string content = store.Content();
        for (const std::string& line : kept) {
            std::size_t at = content.find(line);
            EXPECT_NE(at, std::string::npos) << save << " " << line << "\n" << content;
            EXPECT_EQ(content.find(line, at + 1), std::string::npos) << line << " twice\n" << content;
        }
        // "Good=sz:yes\r\n" still reads as "yes": a single "\r" before "\n" is the line end, while
        // Count and Blob, each with an extra "\r", read as no value.
        EXPECT_EQ(GetRaw("SOFTWARE\\Kept", "Good"), std::string("yes\0", 4));
        EXPECT_EQ(GetRaw("SOFTWARE\\Kept", "Count"), "<no value>");
        EXPECT_EQ(GetRaw("SOFTWARE\\Kept", "Blob"), "<no value>");
        // The access list line with an extra "\r" holds no descriptor, so the key has the default
        // list.
        EXPECT_EQ(SecurityOf("SOFTWARE\\Kept"), DefaultAccessList());
    }
}

TEST(RegistryStore, NamesDifferingOnlyInCaseAreOne)
{
    ScopedRegistry store;
    // Root names ignore case as key names do; of two lines for one value the later one's data
    // counts, as a second write would, and the first spelling stays.
    store.Write("; registry store of the launcher's platform layer\n"
                "[hkey_local_machine\\SOFTWARE\\Lower]\nV=sz:x\n"
                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Twice]\nMode=sz:first\nMODE=sz:second\n");
    // The root in lowercase reaches the same key, and the value name "v" matches "V".
    EXPECT_EQ(GetRaw("SOFTWARE\\Lower", "v"), std::string("x\0", 2));
    EXPECT_EQ(GetRaw("SOFTWARE\\Twice", "mode"), std::string("second\0", 7));
    // This write saves the store, which is then checked for the spelled-out root and the kept
    // first spelling.
    SetRaw("SOFTWARE\\Lower", "W", REG_SZ, std::string("y\0", 2));
    std::string content = store.Content();
    // The saved section has the root spelled in capitals, and no lowercase root remains anywhere.
    EXPECT_NE(content.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Lower]\nV=sz:x\nW=sz:y\n"), std::string::npos) << content;
    EXPECT_EQ(content.find("hkey_local_machine"), std::string::npos) << content;
    EXPECT_NE(content.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Twice]\nMode=sz:second\n"), std::string::npos) << content;
    // The duplicate's spelling is gone from the save, leaving one line with the first spelling and
    // the later data.
    EXPECT_EQ(content.find("MODE"), std::string::npos) << content;
    EXPECT_EQ(GetRaw("SOFTWARE\\Twice", "Mode"), std::string("second\0", 7));
}

TEST(RegistryStore, SectionsMayNameTheRootsByTheirAbbreviations)
{
    ScopedRegistry store;
    // As a user would write them by hand, in any case; the classes root is the machine's
    // classes key, as the layer shows it. A root of no other name is kept as it is.
    store.Write("; registry store of the launcher's platform layer\n"
                "[HKLM\\Software\\Tavon]\nLog=dword:0x5\n"
                "[hkcu\\Software\\Mine]\nV=sz:user\n"
                "[HKU\\.Default\\Software\\Mine]\nV=sz:users\n"
                "[HkCc\\System\\Mine]\nV=sz:config\n"
                "[HKCR\\.xps]\n=sz:Viewer\n"
                "[HKEY_CLASSES_ROOT\\.oxps]\n=sz:Other\n"
                "[HKCR]\nRootValue=sz:classes\n"
                "[HKLMX\\Software\\Odd]\nV=sz:kept\n");
    struct Case {
        const char* root;
        const char* key;
        const char* value;
        const char* text;
    };
    Registry registry;
    const Case cases[] = {
        {"HKLM", "Software\\Tavon", "Log", "5"},
        {"HKCU", "Software\\Mine", "V", "user"},
        {"HKU", ".Default\\Software\\Mine", "V", "users"},
        {"HKCC", "System\\Mine", "V", "config"},
        {"HKCR", ".xps", "", "Viewer"},
        {"HKLM", "SOFTWARE\\Classes\\.oxps", "", "Other"},
        {"HKLM", "Software\\Classes", "RootValue", "classes"},
    };
    for (const Case& c : cases) EXPECT_EQ(registry.ReadString(c.root, c.key, c.value), c.text) << c.root << "\\" << c.key;
    // The mask reads the Log value from a section written as [HKLM\...] with "0x5", as 5.
    EXPECT_EQ(DebugLogger::DefaultMaskSource()(), 5);
    // A save spells the roots by their names (the keys keep their first spelling).
    SetRaw("Software\\Tavon", "Added", REG_SZ, std::string("y\0", 2));
    const std::string content = store.Content();
    // The DWORD comes back padded as 0x00000005, .xps lands under
    // HKEY_LOCAL_MACHINE\Software\Classes, and HKLMX, no root the layer knows, stays as written.
    for (const char* section : {"[HKEY_LOCAL_MACHINE\\Software\\Tavon]\nLog=dword:0x00000005\nAdded=sz:y\n", "[HKEY_CURRENT_USER\\Software\\Mine]\n",
                                "[HKEY_USERS\\.Default\\Software\\Mine]\n", "[HKEY_CURRENT_CONFIG\\System\\Mine]\n",
                                "[HKEY_LOCAL_MACHINE\\Software\\Classes\\.xps]\n=sz:Viewer\n", "[HKLMX\\Software\\Odd]\nV=sz:kept\n"})
        EXPECT_NE(content.find(section), std::string::npos) << section << "\n" << content;
    for (const char* abbreviation : {"[HKLM\\", "[hkcu", "[HKU\\", "[HkCc", "[HKCR", "[HKEY_CLASSES_ROOT"})
        EXPECT_EQ(content.find(abbreviation), std::string::npos) << abbreviation << "\n" << content;
}

TEST(RegistryStore, AKeyThousandsOfLevelsDeepReadsAndIsSavedWhole)
{
    ScopedRegistry store;
    // A section may name a key of any depth (a store edited by hand, or written by something
    // else): the store reads, answers its values and keeps the key through a save, however deep.
    std::string deep = "Software\\Deep";
    // 100000 levels of "\k" after Software\Deep.
    for (int level = 0; level < 100000; ++level) deep += "\\k";
    const std::string section = "[HKEY_LOCAL_MACHINE\\" + deep + "]\nV=sz:down\n";
    store.Write("; registry store of the launcher's platform layer\n" + section + "[HKLM\\Software\\Tavon]\nLog=dword:0x3\n");
    // The section after the deep one still reads, so the reader got past the deep key.
    EXPECT_EQ(DebugLogger::DefaultMaskSource()(), 3);
    EXPECT_EQ(GetRaw(deep.c_str(), "V"), std::string("down\0", 5));
    SetRaw("Software\\Tavon", "Added", REG_SZ, std::string("y\0", 2));
    const std::string content = store.Content();
    // The whole deep section, with its value, is in the saved text.
    EXPECT_NE(content.find(section), std::string::npos);
    EXPECT_EQ(GetRaw(deep.c_str(), "V"), std::string("down\0", 5));
    EXPECT_EQ(GetRaw("Software\\Tavon", "Added"), std::string("y\0", 2));
}

// A store named through symbolic links, each case in a folder of its own.
TEST(RegistryStore, AStoreNamedThroughALinkIsSavedWhereTheLinkPoints)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> links;  // link, its target as written
        const char* target;                                       // the file the name stands for
        bool exists;
    };
    // A leading "@" marks a target made absolute from the case's folder; in the chain, the last
    // link sits in real/, so its "store.txt" resolves to real/store.txt.
    const Case cases[] = {
        {"a relative link", {{"registry.txt", "real/store.txt"}}, "real/store.txt", true},
        {"an absolute link", {{"registry.txt", "@/real/store.txt"}}, "real/store.txt", true},
        {"a chain of links", {{"registry.txt", "one.txt"}, {"one.txt", "real/../real/two.txt"}, {"real/two.txt", "store.txt"}},
         "real/store.txt", true},
        {"a link to a missing file", {{"registry.txt", "new/store.txt"}}, "new/store.txt", false},
    };
    for (const Case& c : cases) {
        ScopedRegistry store;
        fs::path folder = fs::path(store.File()).parent_path();
        if (c.exists) {
            // The target and its folder are written first only when the case has an existing file;
            // for the missing one, the test expects the save to create new/ and store.txt.
            fs::create_directories((folder / c.target).parent_path());
            std::ofstream(folder / c.target, std::ios::binary) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Linked]\nBefore=sz:kept\n";
        }
        for (const auto& [link, target] : c.links) {
            std::string to = target;
            // Puts the folder in place of "@" to make the absolute target.
            if (to[0] == '@') to = folder.string() + to.substr(1);
            fs::create_symlink(to, folder / link);
        }
        // Two saves: the second must find the first's content where the first put it.
        for (const char* name : {"First", "Second"}) SetRaw("SOFTWARE\\Linked", name, REG_SZ, std::string("v\0", 2));

        // Every link must still be a link after both saves.
        for (const auto& [link, target] : c.links) EXPECT_TRUE(fs::is_symlink(folder / link)) << c.what << ": " << link;
        // Reads the target file directly, past the links.
        std::ifstream in(folder / c.target, std::ios::binary);
        std::string content(std::istreambuf_iterator<char>(in), {});
        for (const char* line : {"First=sz:v\n", "Second=sz:v\n", "Before=sz:kept\n"}) {
            // A new file never had the Before line, so it is only looked for when the file
            // existed.
            if (!c.exists && std::string(line).rfind("Before", 0) == 0) continue;
            EXPECT_NE(content.find(line), std::string::npos) << c.what << ": " << line << content;
        }
        EXPECT_EQ(GetRaw("SOFTWARE\\Linked", "First"), std::string("v\0", 2)) << c.what;
        // Nothing but the links, the store and its lock.
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            std::string name = entry.path().filename().string();
            // A name starting with "." is taken as a temporary file a save left behind.
            EXPECT_NE(name[0], '.') << c.what << ": a temporary file stayed: " << entry.path();
        }
    }
}

TEST(RegistryStore, ALoopOfLinksIsNeverReplaced)
{
    namespace fs = std::filesystem;
    ScopedRegistry store;
    fs::path folder = fs::path(store.File()).parent_path();
    // registry.txt points to loop.txt, and loop.txt back to registry.txt, so the name resolves to
    // no file at all.
    fs::create_symlink("loop.txt", store.File());
    fs::create_symlink("registry.txt", folder / "loop.txt");
    Registry registry;
    RegistryValue value;
    value.type = kRegString;
    value.text = "x";
    // The write fails rather than putting a plain file in place of either link.
    EXPECT_FALSE(registry.WriteValue("HKLM", "SOFTWARE\\Looped", "Name", value));
    EXPECT_TRUE(fs::is_symlink(store.File()));
    EXPECT_TRUE(fs::is_symlink(folder / "loop.txt"));
    // A read through the loop gives "" like a missing value.
    EXPECT_EQ(registry.ReadString("HKLM", "SOFTWARE\\Looped", "Name"), "");
}

TEST(RegistryStore, AKilledWriterLeavesTheStoreReadable)
{
    ScopedRegistry store;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child loops until it is killed and never leaves this block; return values are not
    // checked, since it only has to keep saving.
    if (child == 0) {
        for (DWORD i = 0;; ++i) {
            HKEY key = nullptr;
            RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Busy", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
            // Lengths run from 1000 to 1999 letters; REG_SZ takes the terminator as well, hence
            // size + 1.
            std::string text(1000 + i % 1000, 'v');
            RegSetValueExA(key, ("Value" + std::to_string(i % 50)).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>(text.size() + 1));
            RegSetValueExA(key, "Counter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4);
            RegCloseKey(key);
        }
    }
    // Let the writer get well into its saves (20 rounds: the counter passes 20 between two looks in a
    // fast build, and a sanitizer build on a loaded machine needs seconds), then kill it wherever it is.
    auto savedRounds = [&store] {
        const std::string marker = "Counter=dword:0x";
        std::string content = store.Content();
        std::size_t at = content.find(marker);
        // The counter is saved as hex after "0x", so it is parsed in base 16; before the first
        // save it counts as 0.
        return at == std::string::npos ? 0ul : std::strtoul(content.c_str() + at + marker.size(), nullptr, 16);
    };
    // At most 3000 looks of 10 ms each, about 30 seconds, before the kill.
    for (int tries = 0; tries < 3000 && savedRounds() < 20; ++tries) usleep(10000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    Registry registry;
    RegistryValue counter;
    ASSERT_TRUE(registry.ReadValue("HKLM", "SOFTWARE\\Busy", "Counter", counter));
    // At least 20 means the wait ended by reaching 20 rounds, and that what the store holds is a
    // whole save from then or later.
    EXPECT_GE(counter.dwordValue, 20u);
    // Value1 was last written in some round i with i % 50 == 1, whole: 1000 + i % 1000 letters.
    std::size_t length = registry.ReadString("HKLM", "SOFTWARE\\Busy", "Value1").size();
    EXPECT_GE(length, 1001u);
    // With i = 50k + 1, i % 1000 is 50 * (k % 20) + 1, so the length is 1001 plus a multiple of
    // 50; any other length means a half-written value.
    EXPECT_EQ((length - 1001) % 50, 0u) << length;
    // A new writer goes on from the saved store.
    RegistryValue value;
    value.type = kRegString;
    value.text = "after";
    // Nothing the killed process left behind stops a new writer from saving.
    EXPECT_TRUE(registry.WriteValue("HKLM", "SOFTWARE\\Busy", "After", value));
    EXPECT_EQ(registry.ReadString("HKLM", "SOFTWARE\\Busy", "After"), "after");
}

}  // namespace
