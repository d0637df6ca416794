/*
 * Checks SystemPath, which maps an integer code to a folder and optionally a file name, against
 * the folders an EngineScope provides. The default scope gives 64-bit Windows 7, and profile text
 * passed to EngineScope changes the release, architecture or folders, shifting the expected paths.
 * Other cases cover the driver cabinet picked by which files exist, when SetPath keeps a file
 * name, unknown codes, and empty or oversized registry and environment values. The last case
 * checks agreement with the file layer's SystemFolder.
 */
#include <gtest/gtest.h>

#include <string>

#include "enginescope.h"
#include "platform/win32/filemanip.h"
#include "registry.h"
#include "systempath.h"

namespace {

// allUsers picks the shared folder for codes that have one, such as 3 and 18. GetDirectory gives
// the folder without any file name.
std::string Directory(int code, bool allUsers = false) { return SystemPath(code, allUsers).GetDirectory(); }

struct CodeCase {
    int code;
    bool allUsers;
    const char* directory;
};

void ExpectCodes(const std::vector<CodeCase>& cases)
{
    // Names the code and the all-users flag on each failure, since one list holds many cases.
    for (const CodeCase& c : cases) EXPECT_EQ(Directory(c.code, c.allUsers), c.directory) << "code " << c.code << (c.allUsers ? " all users" : "");
}

TEST(SystemPath, EveryCodeOnSixtyFourBitWindows7)
{
    EngineScope scope;
    const std::string roaming = "C:\\Users\\tester\\AppData\\Roaming";
    // The c_str of each concatenated string stays valid because the temporary lives until
    // ExpectCodes returns. Codes 0 and 28 give the media drive D:, and codes 4 to 8 each name an
    // i386, x64 or amd64 Driver Cache folder.
    ExpectCodes({
        {0, false, "D:"},
        {1, false, "C:\\Program Files (x86)\\Common Files"},
        {2, false, "C:"},
        {3, false, "C:\\Users\\tester\\Desktop"},
        {3, true, "C:\\Users\\Public\\Desktop"},
        {4, false, "C:\\Windows\\Driver Cache\\i386"},
        {5, false, "C:\\Windows\\Driver Cache\\x64"},
        {6, false, "C:\\Windows\\Driver Cache\\i386"},
        {7, false, "C:\\Windows\\Driver Cache\\amd64"},
        {8, false, "C:\\Windows\\Driver Cache\\x64"},
        {9, false, "C:\\Windows\\Fonts"},
        {10, false, "D:\\Setup\\Bin"},
        {11, false, "C:\\Windows\\system32\\spool\\drivers\\w32x86"},
        {12, false, "C:\\Windows\\system32\\spool\\drivers\\w32x86\\3"},
        {13, false, "C:\\Windows\\system32\\spool\\prtprocs\\w32x86"},
        {14, false, "C:\\Program Files (x86)"},
        {15, false, (roaming + "\\Microsoft\\Windows\\SendTo").c_str()},
        {16, false, "C:\\Windows\\system32\\spool"},
        {17, false, "C:\\Windows\\system32\\spool\\drivers"},
        {18, false, (roaming + "\\Microsoft\\Windows\\Start Menu\\Programs").c_str()},
        {18, true, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
        {19, false, "C:\\Windows\\system32"},
        {20, false, "C:\\Windows\\Inf"},
        {21, false, "C:"},
        {22, false, "C:\\Temp"},
        {23, false, "C:\\Windows"},
        {24, false, "C:\\Windows\\system32\\spool\\drivers\\Win40\\0"},
        {25, false, "C:\\Windows\\system32\\spool\\drivers\\w32x86\\3"},
        {26, false, "C:\\Windows\\system32\\spool\\drivers\\w32x86\\2"},
        {27, false, "C:\\ProgramData"},
        {28, false, "D:"},
        {29, false, "C:\\Users\\tester\\Documents"},
        {30, false, "C:\\ProgramData"},
    });
}

TEST(SystemPath, OlderWindowsChooseOtherFolders)
{
    {
        // On 9x, codes 11, 12, 16 and 17 all give the system folder, and the all-users desktop and
        // programs folders lie under the Windows folder itself.
        EngineScope scope("platform=9x\nmajor=4\nminor=10\nwindowsfolder=C:\\WIN98\nsystemfolder=C:\\WIN98\\SYSTEM\n");
        ExpectCodes({
            {3, true, "C:\\WIN98\\Desktop"},
            {5, false, "C:\\WIN98\\Driver Cache\\i386"},
            {11, false, "C:\\WIN98\\SYSTEM"},
            {12, false, "C:\\WIN98\\SYSTEM"},
            {16, false, "C:\\WIN98\\SYSTEM"},
            {17, false, "C:\\WIN98\\SYSTEM"},
            {18, true, "C:\\WIN98\\Start Menu\\Programs"},
        });
    }
    {
        // Major 4, minor 0 with architecture 0 makes code 12 end in \2 rather than \3.
        EngineScope scope("major=4\nminor=0\narchitecture=0\nwow64=0\nwindowsfolder=C:\\WINNT\nsystemfolder=C:\\WINNT\\system32\nspoolerfolder=C:\\WINNT\\system32\\spool\n");
        ExpectCodes({
            {12, false, "C:\\WINNT\\system32\\spool\\drivers\\w32x86\\2"},
            {16, false, "C:\\WINNT\\system32\\spool"},
        });
    }
    {
        // 64-bit process on 64-bit Windows: the spooler's own environment.
        EngineScope scope("wow64=0\n");
        // With only wow64 cleared, code 11 moves from w32x86 to x64.
        EXPECT_EQ(Directory(11), "C:\\Windows\\system32\\spool\\drivers\\x64");
    }
}

TEST(SystemPath, DriverCabinetFollowsWhatIsPresent)
{
    EngineScope scope;
    // With no cabinet on disk, code 4 names driver32.CAB under i386.
    SystemPath none(4);
    EXPECT_EQ(none.GetPath(), "C:\\Windows\\Driver Cache\\i386\\driver32.CAB");

    // Once amd64\driver.CAB exists it is chosen, and when x64\driver.CAB also exists, x64 wins.
    // Under a 32-bit scope the name becomes i386\driver.CAB rather than driver32.CAB.
    ScopedDrives::WriteFile(scope.Drives().C() / "Windows" / "Driver Cache" / "amd64" / "driver.CAB");
    EXPECT_EQ(SystemPath(4).GetPath(), "C:\\Windows\\Driver Cache\\amd64\\driver.CAB");
    ScopedDrives::WriteFile(scope.Drives().C() / "Windows" / "Driver Cache" / "x64" / "driver.CAB");
    EXPECT_EQ(SystemPath(4).GetPath(), "C:\\Windows\\Driver Cache\\x64\\driver.CAB");

    EngineScope thirtyTwo("architecture=0\nwow64=0\n");
    EXPECT_EQ(SystemPath(4).GetPath(), "C:\\Windows\\Driver Cache\\i386\\driver.CAB");
}

TEST(SystemPath, FileNameIsKeptExceptByCodesThatSetIt)
{
    EngineScope scope;
    SystemPath path(22);
    // The file name set here survives SetPath to codes 22 and 23, which change only the folder.
    // Code 10 replaces the whole path and drops BxProxy.log.
    path.SetFileName("BxProxy.log");
    EXPECT_EQ(path.GetPath(), "C:\\Temp\\BxProxy.log");
    path.SetPath(23);
    EXPECT_EQ(path.GetPath(), "C:\\Windows\\BxProxy.log");
    path.SetPath(10);
    EXPECT_EQ(path.GetPath(), "D:\\Setup\\Bin");
}

TEST(SystemPath, UnknownCodeKeepsThePathAndIsLogged)
{
    EngineScope scope;
    SystemPath path(23);
    path.SetFileName("x.txt");
    // Code 31 is past every code listed above, so SetPath leaves both folder and file name as they
    // were and logs a line naming the method and the code.
    path.SetPath(31);
    EXPECT_EQ(path.GetPath(), "C:\\Windows\\x.txt");
    EXPECT_NE(scope.Log().find("SystemPath:SystemPath::SetPath("), std::string::npos);
    EXPECT_NE(scope.Log().find("): invalid path code 31\n"), std::string::npos);
}

TEST(SystemPath, MissingRegistryValuesAndOversizedExpansionsGiveEmptyFolders)
{
    EngineScope scope;
    Registry registry;
    RegistryValue empty;
    empty.type = kRegString;
    // An empty ProgramFilesDir string in the registry gives code 14 an empty folder rather than
    // some default.
    ASSERT_TRUE(registry.WriteValue("HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", empty));
    EXPECT_EQ(Directory(14), "");
    // An ALLUSERSPROFILE of about 40000 characters, and likewise an empty one, both leave code 30
    // empty.
    ScopedVariable huge("ALLUSERSPROFILE", "C:\\" + std::string(40000, 'a'));
    EXPECT_EQ(Directory(30), "");
    ScopedVariable unset("ALLUSERSPROFILE", "");
    // An empty variable expands to nothing.
    EXPECT_EQ(Directory(30), "");
}

TEST(SystemPath, SameFoldersAsTheFileLayer)
{
    for (const char* profile : {"", "platform=9x\nmajor=4\nminor=10\nwindowsfolder=C:\\WIN98\nsystemfolder=C:\\WIN98\\SYSTEM\n",
                                "tempfolder=C:\\Users\\tester\\AppData\\Local\\Temp\\\n"}) {
        EngineScope scope(profile);
        // Codes 19, 22 and 23 must match platform::win32::SystemFolder under the default, the 9x
        // and the temp-folder profiles. The temp folder there ends in a backslash, so both layers
        // must handle that trailing backslash the same way.
        for (int code : {19, 22, 23}) EXPECT_EQ(Directory(code), platform::win32::SystemFolder(code)) << code << " " << profile;
    }
}

}  // namespace
