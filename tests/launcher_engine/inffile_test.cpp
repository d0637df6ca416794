/*
 * Tests how InfFile builds its string table and final path from an INF inside an EngineScope. Each
 * test first loads a language file through UseLanguage, because the IS_LANG value in its Global
 * section decides which language-suffixed Strings sections are merged. It then constructs an
 * InfFile and checks GetStrings, GetValue and GetResolvedPath. Path resolution is covered in three
 * ways: redirection to a component folder named in the registry, folding of ".." segments, and a
 * search of the DevicePath folders when the file is missing. String keys are looked up in lower
 * case, for example "name" for "Name".
 */
#include <gtest/gtest.h>

#include <string>

#include "enginescope.h"
#include "inffile.h"
#include "nlsfile.h"
#include "registry.h"
#include "scopedprofile.h"

namespace {

// The shared INF holds a plain Strings section and sections suffixed with four hex digits.
// "Primary" exists only in Strings.0009 and "OnlyPlain" only in the plain section, so the expected
// values reveal which sections were merged and which one overrode another.
const char* const kStringsInf =
    "[Version]\nClass=Printer\n"
    "[Strings]\nName=plain\nOnlyPlain=p\n"
    "[Strings.0009]\nName=english\nPrimary=yes\n"
    "[Strings.0409]\nName=english us\n"
    "[Strings.000c]\nName=french\n"
    "[Strings.040c]\nName=french france\n"
    "[Strings.0000]\nName=neutral\n";

class InfFileTest : public ::testing::Test {
protected:
    // Rewrites D:\Lang\en.nls with a Global section holding the given lines and loads it as "en".
    // An ASSERT failure inside this void helper only returns from the helper, not from the calling
    // test.
    void UseLanguage(const std::string& globalLines)
    {
        ScopedDrives::WriteFile(scope_.Drives().D() / "Lang" / "en.nls", "[Global]\n" + globalLines);
        ASSERT_TRUE(NlsFile::LoadFile("D:\\Lang\\en.nls", "en"));
    }
    void Write(const std::filesystem::path& path, const std::string& content = kStringsInf) { ScopedDrives::WriteFile(path, content); }
    static CStdStr Value(const InfFile& inf, const char* key)
    {
        auto it = inf.GetStrings().find(key);
        return it == inf.GetStrings().end() ? CStdStr("<none>") : it->second;
    }

    EngineScope scope_;
};

TEST_F(InfFileTest, LanguageSectionsLoadInOrder)
{
    Write(scope_.Drives().C() / "drv" / "oem.inf");
    struct Case {
        const char* isLang;
        const char* name;
        const char* primary;
    };
    // 1033 is 0x409, so Strings.0409 overrides Name while Primary still comes from Strings.0009.
    // 1036 is 0x40c, and neither 040c nor 000c has Primary. 2057 is 0x809: with no 0809 section,
    // the primary-language 0009 section supplies "english", and the trailing "(UK)" is ignored. A
    // missing or non-numeric IS_LANG falls back to Strings.0000.
    const Case cases[] = {
        {"IS_LANG=1033\n", "english us", "yes"},
        {"IS_LANG=1036\n", "french france", "<none>"},
        {"IS_LANG=2057 (UK)\n", "english", "yes"},
        {"", "neutral", "<none>"},
        {"IS_LANG=fr\n", "neutral", "<none>"},
    };
    for (const Case& c : cases) {
        UseLanguage(c.isLang);
        InfFile inf("C:\\drv\\oem.inf", false);
        EXPECT_EQ(Value(inf, "name"), c.name) << c.isLang;
        EXPECT_EQ(Value(inf, "primary"), c.primary) << c.isLang;
        EXPECT_EQ(Value(inf, "onlyplain"), "p") << c.isLang;
        EXPECT_EQ(inf.GetValue("Version", "Class"), "Printer");
    }
    // FormatHex4 pads to four lowercase hex digits but never cuts a wider value, so 0x12345 keeps
    // all five digits.
    EXPECT_EQ(FormatHex4(0x9), "0009");
    EXPECT_EQ(FormatHex4(0x40c), "040c");
    EXPECT_EQ(FormatHex4(0x12345), "12345");
}

TEST_F(InfFileTest, ComponentFolderFromTheRegistry)
{
    // The WEB_UPDATE ComponentsRegistry value names the HKLM key that holds the component folders.
    UseLanguage("IS_LANG=1033\n[WEB_UPDATE]\nComponentsRegistry=Software\\Tavon\\Components\n");
    Write(scope_.Drives().C() / "oem.inf");
    Write(scope_.Drives().D() / "Comp" / "install" / "x86" / "oem.inf", "[Version]\nClass=Printer\n[Strings]\nName=component\n");
    Write(scope_.Drives().D() / "Scan" / "install" / "x86" / "oem.inf", "[Strings]\nName=scanner\n");
    Registry registry;
    RegistryValue folder;
    folder.type = kRegString;
    folder.text = "D:\\Comp";
    // This value carries the Version Class as a suffix, so it applies only to INFs of class
    // Printer. The plain "Drivers" value written next is used for every other class.
    ASSERT_TRUE(registry.WriteValue("HKLM", "Software\\Tavon\\Components", "Drivers_Printer", folder));
    folder.text = "D:\\Scan\\";
    ASSERT_TRUE(registry.WriteValue("HKLM", "Software\\Tavon\\Components", "Drivers", folder));

    // The relative name must find C:\oem.inf, whose Class=Printer selects Drivers_Printer. The
    // resolved path is then that folder plus install\x86 plus the file name.
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
    InfFile printer("oem.inf", true);
    EXPECT_EQ(printer.GetResolvedPath(), "D:\\Comp\\install\\x86\\oem.inf");
    EXPECT_EQ(Value(printer, "name"), "component");

    // Another class reads the general value.
    Write(scope_.Drives().C() / "scan.inf", "[Version]\nClass=Image\n");
    // The trailing backslash in "D:\Scan\" is not doubled when install\x86 is appended.
    Write(scope_.Drives().D() / "Scan" / "install" / "x86" / "scan.inf", "[Strings]\nName=scanner\n");
    EXPECT_EQ(InfFile("scan.inf", true).GetResolvedPath(), "D:\\Scan\\install\\x86\\scan.inf");

    // Without the flag, or for a path with its own drive, the INF stays where it is.
    EXPECT_EQ(InfFile("C:\\oem.inf", false).GetResolvedPath(), "C:\\oem.inf");
    // A drive-qualified path is not redirected even when the flag is set.
    EXPECT_EQ(InfFile("C:\\oem.inf", true).GetResolvedPath(), "C:\\oem.inf");
}

TEST_F(InfFileTest, ParentFoldersResolveAgainstTheProgramFolder)
{
    // The first two cases imply a program folder two levels below D:\, inside D:\Setup.
    UseLanguage("IS_LANG=1033\n");
    Write(scope_.Drives().D() / "Setup" / "drv" / "a.inf");
    Write(scope_.Drives().D() / "top.inf");
    Write(scope_.Drives().D() / "x" / "c.inf");
    Write(scope_.Drives().D() / "x" / "a..b" / "d.inf");
    struct Case {
        const char* path;
        const char* resolved;
    };
    // Folding is textual: D:\x\y and D:\x\y\z never exist on disk, yet they cancel against their
    // "..".
    const Case cases[] = {
        {"..\\drv\\a.inf", "D:\\Setup\\drv\\a.inf"},
        {"..\\..\\top.inf", "D:\\top.inf"},
        {"D:\\x\\y\\..\\c.inf", "D:\\x\\c.inf"},
        {"D:\\x\\y\\z\\..\\..\\c.inf", "D:\\x\\c.inf"},
        // ".." only counts as a whole folder name.
        {"D:\\x\\a..b\\d.inf", "D:\\x\\a..b\\d.inf"},
    };
    for (const Case& c : cases) {
        InfFile inf(c.path, false);
        EXPECT_EQ(inf.GetResolvedPath(), c.resolved) << c.path;
        EXPECT_EQ(Value(inf, "name"), "english us") << c.path;
    }
    // In code page 932 the second byte of 表 (0x95 0x5C) ends no folder name: "表.." is a name.
    ScopedProfile japanese("codepage=932\n");
    Write(scope_.Drives().D() / "x" / "\xE8\xA1\xA8.." / "d.inf");
    EXPECT_EQ(InfFile("D:\\x\\\x95\x5C..\\d.inf", false).GetResolvedPath(), "D:\\x\\\x95\x5C..\\d.inf");
    // Here a real separator follows the two-byte character, so ".." removes that whole folder.
    EXPECT_EQ(InfFile("D:\\x\\\x95\x5C\\..\\c.inf", false).GetResolvedPath(), "D:\\x\\c.inf");
}

TEST_F(InfFileTest, MissingFileIsLookedForInTheDevicePathFolders)
{
    UseLanguage("IS_LANG=1033\n");
    Write(scope_.Drives().C() / "Windows" / "inf" / "found.inf", "[Strings]\nName=from inf\n");
    Write(scope_.Drives().D() / "Drivers" / "second.inf", "[Strings]\nName=from drivers\n");
    Registry registry;
    RegistryValue devicePath;
    devicePath.type = kRegExpandString;
    // DevicePath entries are split on ";", and blanks and quotes around an entry are trimmed. As a
    // REG_EXPAND value, %SystemRoot% expands to C:\Windows here.
    devicePath.text = "%SystemRoot%\\inf; \"D:\\Drivers\"";
    ASSERT_TRUE(registry.WriteValue("HKLM", "Software\\Microsoft\\Windows\\CurrentVersion", "DevicePath", devicePath));

    // C:\gone does not exist, so the file name is tried in each DevicePath folder in turn. The
    // miss at the installer location is logged.
    InfFile second("C:\\gone\\second.inf", false);
    EXPECT_EQ(second.GetResolvedPath(), "D:\\Drivers\\second.inf");
    EXPECT_EQ(Value(second, "name"), "from drivers");
    EXPECT_NE(scope_.Log().find("IniFile:InfFile::stripRelativePath(1506): Driver files were not found at the installer location <C:\\gone\\second.inf>"),
              std::string::npos);

    // Environment names in DevicePath are expanded.
    EXPECT_EQ(InfFile("C:\\gone\\found.inf", false).GetResolvedPath(), "C:\\Windows\\inf\\found.inf");

    // Found nowhere: the best path so far, read and logged as missing.
    InfFile none("C:\\gone\\none.inf", false);
    // When no folder holds the file, the path stays as given, the string table is empty, and the
    // failed open is logged.
    EXPECT_EQ(none.GetResolvedPath(), "C:\\gone\\none.inf");
    EXPECT_TRUE(none.GetStrings().empty());
    EXPECT_NE(scope_.Log().find("C:\\gone\\none.inf could not be opened for read."), std::string::npos);
}

}  // namespace
