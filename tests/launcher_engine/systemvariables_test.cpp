/*
 * Checks GetSystemVariable, which answers named facts about the machine, the engine and the loaded
 * language file. It also checks ExpandSystemVariables, which replaces $NAME$ pairs in text with
 * those answers. Some facts are cached across calls, so the fixture and the tests that change them
 * call ForgetCachedSystemFacts before and after. The fixture writes and loads a de language file,
 * which makes LANGUAGE answer de. MakerLanguageCode and GetCpuMHz are checked on their own.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "enginescope.h"
#include "nlsfile.h"
#include "registry.h"
#include "systemvariables.h"

namespace {

class SystemVariablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears facts cached by earlier tests. The language file is then written onto the scope's
        // D: drive before LoadFile reads it, and a failed load stops the test.
        ForgetCachedSystemFacts();
        ScopedDrives::WriteFile(scope_.Drives().D() / "Lang" / "de.nls", "[Global]\nX=y\n");
        ASSERT_TRUE(NlsFile::LoadFile("D:\\Lang\\de.nls", "de"));
    }
    void TearDown() override { ForgetCachedSystemFacts(); }
    // Members are built before SetUp runs, so the scope's drives already exist when the file is
    // written.
    EngineScope scope_;
};

TEST_F(SystemVariablesTest, EveryNameOverTheTestProfile)
{
    const std::string roaming = "C:\\Users\\tester\\AppData\\Roaming";
    struct Case {
        const char* name;
        std::string value;
    };
    // Names match without regard to case, as sYsTeM_cPu shows, and unknown or empty names give an
    // empty string. GUESSED_ROOT_DIR stays empty until the marker file exists.
    const Case cases[] = {
        {"CD_ROOT_DIR", "D:"},
        {"CURRENT_DIR", "C:"},
        {"COMMONFILES_DIR", "C:\\Program Files (x86)\\Common Files"},
        {"DRIVER_DIR", "C:\\Windows\\system32\\spool\\drivers\\w32x86"},
        {"DRIVER_MULTI_OS_DIR", "C:\\Windows\\system32\\spool\\drivers\\w32x86\\3"},
        {"DRIVER_CAB", "C:\\Windows\\Driver Cache\\i386\\driver32.CAB"},
        {"PROGRAMFILES_DIR", "C:\\Program Files (x86)"},
        {"CURRENTUSER_DOCUMENTS_DIR", "C:\\Users\\tester\\Documents"},
        {"SENDTO_DIR", roaming + "\\Microsoft\\Windows\\SendTo"},
        {"CURRENTUSER_DESKTOP_DIR", "C:\\Users\\tester\\Desktop"},
        {"ALLUSERS_DESKTOP_DIR", "C:\\Users\\Public\\Desktop"},
        {"ALLUSERS_PROFILE_DIR", "C:\\ProgramData"},
        {"SYSTEM_DIR", "C:\\Windows\\system32"},
        {"SYSTEMFONTS_DIR", "C:\\Windows\\Fonts"},
        {"TEMP_DIR", "C:\\Temp"},
        {"WINDOWS_DIR", "C:\\Windows"},
        {"WINDOWS_DRIVE", "C:"},
        {"COMMONAPPDATA_DIR", "C:\\ProgramData"},
        {"GUESSED_ROOT_DIR", ""},
        {"LANGUAGE", "de"},
        {"CODEPAGE", "1252"},
        {"OS_LANG", "en_US"},
        {"OS_CODEPAGE", "1252"},
        {"OS_ISOLANG", "en_US"},
        {"OS_ARCH", "x64"},
        {"IS_OS_NT", "FALSE"},
        {"COMPUTER_NAME", "build-pc7"},
        {"HEX_LANG", "0x409"},
        {"BDX_LANG_CODE", "0"},
        {"USERNAME", "tester"},
        {"SYSTEM_CPU", "2400"},
        {"sYsTeM_cPu", "2400"},
        {"NOPE", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(GetSystemVariable(c.name), c.value) << c.name;

    // Memory, free space and date vary from one run to the next, so only their shape is checked.
    // Memory must be a number with no leading zero, free space any digits, and the date MMDDYYYY
    // with a year from 2000 to 2099.
    const std::regex number("[1-9][0-9]*");
    EXPECT_TRUE(std::regex_match(std::string(GetSystemVariable("SYSTEM_MEMORY")), number));
    EXPECT_TRUE(std::regex_match(std::string(GetSystemVariable("SYSTEM_SPACE")), std::regex("[0-9]+")));
    EXPECT_TRUE(std::regex_match(std::string(GetSystemVariable("CURRENT_DATE")), std::regex("(0[1-9]|1[0-2])(0[1-9]|[12][0-9]|3[01])20[0-9][0-9]")));

    // The media marker two levels above the program makes the guessed root.
    ScopedDrives::WriteFile(scope_.Drives().D() / "install" / "config" / "product.ini", "[CoinstallerData]\nPrefix=\n");
    // The earlier empty answer was not kept, so creating the marker changes the result to D:.
    EXPECT_EQ(GetSystemVariable("GUESSED_ROOT_DIR"), "D:");
}

TEST_F(SystemVariablesTest, ExpansionOfDollarPairs)
{
    struct Case {
        const char* text;
        const char* expanded;
    };
    // Unknown names vanish, while $$ is an empty name that expands to nothing, so "$$$LANGUAGE$"
    // gives de. A dollar sign with no closing partner stays as written, as in "cost $5" and "$".
    const Case cases[] = {
        {"$temp_dir$\\x", "C:\\Temp\\x"},
        {"$TEMP_DIR$\\x", "C:\\Temp\\x"},
        {"cost $5", "cost $5"},
        {"$NOPE$gone", "gone"},
        {"a$$b", "ab"},
        {"$LANGUAGE$-$LANGUAGE$", "de-de"},
        {"$$$LANGUAGE$", "de"},
        {"$", "$"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandSystemVariables(c.text), c.expanded) << c.text;
}

TEST_F(SystemVariablesTest, ValuesWithDollarSignsAreInsertedOnce)
{
    // Inserted values are not scanned again. The temp folder's own $LANGUAGE$ stays literal while
    // the later pair still expands.
    EngineScope scope("tempfolder=C:\\a$LANGUAGE$b\n");
    EXPECT_EQ(ExpandSystemVariables("$TEMP_DIR$\\$LANGUAGE$"), "C:\\a$LANGUAGE$b\\de");
    // A lone $ inside an inserted value does not pair with the $ that follows it in the text.
    EngineScope single("tempfolder=C:\\a$b\n");
    EXPECT_EQ(ExpandSystemVariables("[$TEMP_DIR$]$x"), "[C:\\a$b]$x");
}

TEST_F(SystemVariablesTest, LanguageFactsOfOtherLocales)
{
    struct Case {
        const char* profile;
        const char* hex;
        const char* code;
        const char* osLang;
    };
    // Each locale gives HEX_LANG in lowercase hex without leading zeros, so decimal 1033 shows as
    // 0x409. It also gives the code from MakerLanguageCode and a language_COUNTRY name.
    const Case cases[] = {
        {"locale=0x0c07\n", "0xc07", "2", "de_AT"},
        {"locale=1033\n", "0x409", "0", "en_US"},
        {"locale=0x040c\n", "0x40c", "1", "fr_FR"},
        {"locale=0x2c0a\n", "0x2c0a", "28", "es_AR"},
        {"locale=0x0411\n", "0x411", "12", "ja_JP"},
    };
    for (const Case& c : cases) {
        EngineScope scope(c.profile);
        EXPECT_EQ(GetSystemVariable("HEX_LANG"), c.hex) << c.profile;
        EXPECT_EQ(GetSystemVariable("BDX_LANG_CODE"), c.code) << c.profile;
        EXPECT_EQ(GetSystemVariable("OS_LANG"), c.osLang) << c.profile;
    }
    EngineScope japanese("locale=0x0411\n");
    // OS_CODEPAGE follows the locale, giving 932 for 0x0411.
    EXPECT_EQ(GetSystemVariable("OS_CODEPAGE"), "932");
}

// The computer's name is lowered by character: in code page 932 the second byte of ェ (0x83 0x46)
// is no letter, and lowered it would make デ (0x83 0x66).
TEST(SystemVariables, TheComputerNameIsLoweredByCharacter)
{
    // Cleared on both sides so the cached name neither comes from nor leaks into another test.
    // Only the letters outside the double-byte character are lowered.
    ForgetCachedSystemFacts();
    EngineScope japanese("codepage=932\ncomputername=PC-\x83\x46X\n");
    EXPECT_EQ(GetSystemVariable("COMPUTER_NAME"), "pc-\x83\x46x");
    ForgetCachedSystemFacts();
}

TEST(MakerLanguageCode, MapsTheListedIdsOnly)
{
    struct Case {
        DWORD id;
        int code;
    };
    // 0x540a and 0x000a give 0 although 0x040a, 0x080a and 0x500a give 28, so whole ids are
    // matched. Id 0 also gives 0.
    const Case cases[] = {
        {0x0c07, 2}, {0x0409, 0}, {0x0809, 0}, {0x0401, 0}, {0x040c, 1}, {0x140c, 1}, {0x0410, 3}, {0x0406, 5},
        {0x0414, 6}, {0x0813, 7}, {0x081d, 8}, {0x040b, 9}, {0x0816, 10}, {0x0411, 12}, {0x1004, 13}, {0x0c04, 14},
        {0x040a, 28}, {0x080a, 28}, {0x500a, 28}, {0x540a, 0}, {0x000a, 0}, {0x0c1a, 31}, {0x081a, 30},
        {0x041a, 38}, {0x0814, 45}, {0x040d, 46}, {0x0436, 44}, {0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(MakerLanguageCode(c.id), c.code) << std::hex << c.id;
}

TEST(SystemVariables, OsFactsOfOtherReleases)
{
    struct Case {
        const char* profile;
        const char* isNt;
        const char* arch;
    };
    // IS_OS_NT is TRUE only for major 4, minor 0 among these cases. OS_ARCH follows the processor
    // architecture, not whether the process runs under WOW64.
    const Case cases[] = {
        {"major=4\nminor=0\narchitecture=0\nwow64=0\n", "TRUE", "x86"},
        {"major=5\nminor=0\narchitecture=0\nwow64=0\n", "FALSE", "x86"},
        {"major=5\nminor=1\narchitecture=0\nwow64=0\n", "FALSE", "x86"},
        // A 64-bit process on 64-bit Windows is not under WOW64 and still on x64.
        {"wow64=0\n", "FALSE", "x64"},
        {"wow64=1\n", "FALSE", "x64"},
        {"platform=9x\nmajor=4\nminor=10\narchitecture=0\nwow64=0\n", "FALSE", "x86"},
    };
    for (const Case& c : cases) {
        EngineScope scope(c.profile);
        EXPECT_EQ(GetSystemVariable("IS_OS_NT"), c.isNt) << c.profile;
        EXPECT_EQ(GetSystemVariable("OS_ARCH"), c.arch) << c.profile;
    }
}

TEST(SystemVariables, ProcessorClockFallsBackOnlyWhenTheServiceAnswersZero)
{
    ForgetCachedSystemFacts();
    {
        // A negative clock value is returned unchanged; only 0 makes GetCpuMHz read ~MHz from the
        // registry.
        EngineScope scope("cpumhz=-1\n");
        EXPECT_EQ(GetCpuMHz(), -1);
        EXPECT_EQ(GetSystemVariable("SYSTEM_CPU"), "-1");
    }
    {
        // Not cached while unknown: the next call asks again.
        EngineScope scope("cpumhz=0\n");
        Registry registry;
        RegistryValue speed;
        speed.type = kRegDword;
        speed.dwordValue = 1800;
        ASSERT_TRUE(registry.WriteValue("HKLM", "Hardware\\Description\\System\\CentralProcessor\\0", "~MHz", speed));
        // The 1800 read from the registry is kept. The next scope's 3000 therefore stays hidden
        // until the cached facts are forgotten.
        EXPECT_EQ(GetCpuMHz(), 1800);
    }
    {
        // Once known the clock is kept.
        EngineScope scope("cpumhz=3000\n");
        EXPECT_EQ(GetCpuMHz(), 1800);
        ForgetCachedSystemFacts();
        EXPECT_EQ(GetCpuMHz(), 3000);
    }
    // Drops the cached clock so later tests read their own value.
    ForgetCachedSystemFacts();
}

}  // namespace
