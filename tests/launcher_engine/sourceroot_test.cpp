/*
 * Tests how the engine finds the product's media, a folder holding install\config\product.ini
 * whose [CoinstallerData] section has a Prefix line. Each test builds drives and a program path
 * through EngineScope, then places markers and HKLM values. Candidates come from the program's own
 * path, from registry values, from a co-installer folder below Program Files, and from a CD-ROM
 * drive. Prefixes match regardless of case, and some sources are taken without a prefix match.
 */
#include <gtest/gtest.h>

#include <string>

#include "enginescope.h"
#include "registry.h"
#include "sourceroot.h"

namespace {

// Writes the marker below root with prefixLine as its only entry, so "Prefix=" gives a present but
// empty prefix.
void WriteMarker(const std::filesystem::path& root, const std::string& prefixLine)
{
    ScopedDrives::WriteFile(root / "install" / "config" / "product.ini", "[CoinstallerData]\n" + prefixLine + "\n");
}

// A failed write ends the calling test through ASSERT; string types go through
// Registry::WriteValue.
void SetValue(const char* key, const char* name, int type, const CStdStr& text, std::vector<CStdStr> strings = {})
{
    Registry registry;
    RegistryValue value;
    value.type = type;
    value.text = text;
    value.strings = std::move(strings);
    if (type == kRegMultiString) {
        // Multi-strings cannot be written through the engine; the layer takes them raw.
        std::string raw;
        // Each string ends in a NUL and one more NUL ends the list: {"a","b"} gives "a\0b\0\0", 5
        // bytes.
        for (const CStdStr& s : value.strings) raw += s + std::string(1, '\0');
        raw += '\0';
        HKEY opened = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr), 0);
        ASSERT_EQ(RegSetValueExA(opened, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(raw.data()), static_cast<DWORD>(raw.size())), 0);
        RegCloseKey(opened);
        return;
    }
    ASSERT_TRUE(registry.WriteValue("HKLM", key, name, value));
}

TEST(SourceRoot, MediaTwoLevelsAboveTheProgram)
{
    EngineScope scope("", "E:\\Setup\\Bin\\setup.exe");
    // Extends the drive table so E: is a folder below D:'s, and ReloadDrives makes the new table
    // take effect.
    ScopedVariable drives(platform::win32::kDrivesVariable,
                          "C=" + scope.Drives().C().string() + ";D=" + scope.Drives().D().string() + "|cdrom;E=" +
                              (scope.Drives().D() / "e").string());
    platform::win32::ReloadDrives();
    // The marker says BXAB while the query asks for VNXX, yet E: is returned.
    WriteMarker(scope.Drives().D() / "e", "Prefix=BXAB");
    // No prefix check here.
    EXPECT_EQ(FindSourceRoot("", "VNXX"), "E:");
}

TEST(SourceRoot, RegistryValuesNameTheMedia)
{
    EngineScope scope("", "C:\\a\\b\\c\\setup.exe");
    WriteMarker(scope.Drives().C() / "Media", "Prefix=bxab");
    ScopedDrives::WriteFile(scope.Drives().C() / "Media" / "Drivers" / "x" / "keep.txt");

    // DevicePath: the first entry lies on a drive root without the marker, the second below the media.
    SetValue("Software\\Microsoft\\Windows\\CurrentVersion", "DevicePath", kRegExpandString, "%SystemRoot%\\inf;C:\\Media\\Drivers\\x");
    EXPECT_EQ(FindSourceRoot("", "BXAB"), "C:\\Media");
    EXPECT_EQ(checkSourceFromRegistry("Software\\Microsoft\\Windows\\CurrentVersion", "DevicePath", "BXAB"), "C:\\Media");
    // Another product's media does not count, and the walk stops at the first marker.
    EXPECT_EQ(FindSourceRoot("", "VNXX"), "");
    EXPECT_EQ(FindSourceRoot("", ""), "");

    // A value named by the prefix under the product keys; multi-strings too.
    SetValue("Software\\Microsoft\\Windows\\CurrentVersion", "DevicePath", kRegExpandString, "%SystemRoot%\\inf");
    WriteMarker(scope.Drives().D() / "Vorn", "Prefix=VNXX");
    // D:\nowhere has no folder; D:\Vorn\Sub exists and its parent holds the VNXX marker, giving
    // D:\Vorn.
    SetValue("Software\\Vorn\\PrinterKV", "VNXX", kRegMultiString, "", {"D:\\nowhere", "D:\\Vorn\\Sub"});
    ScopedDrives::WriteFile(scope.Drives().D() / "Vorn" / "Sub" / "keep.txt");
    EXPECT_EQ(FindSourceRoot("", "VNXX"), "D:\\Vorn");
    // The trailing backslash is dropped in the result, and a lower-case query matches the BXAB
    // marker.
    SetValue("Software\\BrondalInkjet\\PrinterKV", "BXAB", kRegString, "C:\\Media\\");
    EXPECT_EQ(FindSourceRoot("", "bxab"), "C:\\Media");

    // The installation sources come first.
    WriteMarker(scope.Drives().D() / "Src", "Prefix=BXAB");
    // D:\Src is returned though C:\Media still matches, so Installation Sources are tried first.
    SetValue("Software\\Microsoft\\Windows\\CurrentVersion\\Setup", "Installation Sources", kRegString, "D:\\Src");
    EXPECT_EQ(FindSourceRoot("", "BXAB"), "D:\\Src");
    // The guessed root wants a marker whose prefix is present and empty.
    WriteMarker(scope.Drives().D() / "Src", "Prefix=");
    // An empty query matches this marker only now that its Prefix is empty.
    EXPECT_EQ(FindSourceRoot("", ""), "D:\\Src");
}

TEST(SourceRoot, CoInstallerFolderBelowProgramFiles)
{
    EngineScope scope("", "C:\\a\\b\\c\\setup.exe");
    ScopedDrives::WriteFile(scope.Drives().C() / "drv.inf", "[CoInstallers_Files]\nBXAB_co.dll=1\nVNother=2\n");
    const auto programFiles = scope.Drives().C() / "Program Files (x86)";
    ScopedDrives::WriteFile(programFiles / "Other" / "Install" / "x64" / "BXABsoft.dll");
    ScopedDrives::WriteFile(programFiles / "BrondalOld" / "Install" / "x86" / "BXABsoft.dll");
    EXPECT_EQ(FindCoInstallerFolder("C:\\drv.inf"), "");
    ScopedDrives::WriteFile(programFiles / "BrondalJet" / "Install" / "x64" / "BXABsoft.dll");
    EXPECT_EQ(FindCoInstallerFolder("C:\\drv.inf"), "C:\\Program Files (x86)\\BrondalJet");
    // Given the INF, the co-installer folder is returned even though it holds no marker.
    EXPECT_EQ(FindSourceRoot("C:\\drv.inf", "BXAB"), "C:\\Program Files (x86)\\BrondalJet");

    ScopedDrives::WriteFile(scope.Drives().C() / "none.inf", "[CoInstallers_Files]\n");
    EXPECT_EQ(FindCoInstallerFolder("C:\\none.inf"), "");
    EXPECT_EQ(FindCoInstallerFolder(""), "");
}

TEST(SourceRoot, ProductCdDrive)
{
    EngineScope scope("", "C:\\a\\b\\c\\setup.exe");
    EXPECT_EQ(FindProductCdDrive(), "");
    // A fixed drive with the marker does not count.
    WriteMarker(scope.Drives().C(), "Prefix=BXAB");
    EXPECT_EQ(FindProductCdDrive(), "");
    // D: is the table's CD-ROM, so its marker counts where C:'s did not.
    WriteMarker(scope.Drives().D(), "Prefix=BXAB");
    EXPECT_EQ(FindProductCdDrive(), "D:");
    // The CD drive answers a VNXX query although its marker says BXAB.
    EXPECT_EQ(FindSourceRoot("", "VNXX"), "D:");
}

}  // namespace
