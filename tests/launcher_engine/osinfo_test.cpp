/*
 * Checks how OSInfo turns the fields of a ScopedProfile into an OS code and its flags (64-bit, NT,
 * Windows 2000 or later, 9x, service pack, WOW64). Every OSInfo is built while its profile is in
 * scope, so each case sees only that profile's values. An empty profile stands for the default
 * machine: Windows 7, 64-bit, NT. The last test turns logging on and checks the lines that failed
 * or rejected version queries write.
 */
#include <gtest/gtest.h>

#include <string>

#include "debuglog.h"
#include "osinfo.h"
#include "scopeddrives.h"
#include "scopedprofile.h"

namespace {

TEST(OSInfo, CodesFollowTheProfile)
{
    struct Case {
        const char* profile;
        int code;
        bool is64;
        bool nt;
        bool win2000OrLater;
    };
    // Major 5, minor 2 is XP only with product type 1 and architecture 9; with architecture 0 or
    // product type 3 it is Server 2003. csdversion "A" and "a" both give 98 SE, while the quoted "
    // A " gives plain 98, so the letter is compared without case but is not trimmed.
    const Case cases[] = {
        {"", kOsWin7, true, true, true},
        {"major=6\nminor=2\n", kOsUnknown, true, false, false},
        {"major=6\nminor=1\nproducttype=3\n", kOsNT6Server, true, true, true},
        {"major=6\nminor=0\narchitecture=0\n", kOsVista, false, true, true},
        {"major=5\nminor=2\nproducttype=1\narchitecture=9\n", kOsWinXP, true, true, true},
        {"major=5\nminor=2\nproducttype=1\narchitecture=0\n", kOsServer2003, false, true, true},
        {"major=5\nminor=2\nproducttype=3\narchitecture=9\n", kOsServer2003, true, true, true},
        {"major=5\nminor=1\narchitecture=0\n", kOsWinXP, false, true, true},
        {"major=5\nminor=0\narchitecture=0\n", kOsWin2000, false, true, true},
        {"major=5\nminor=3\n", kOsUnknown, true, false, false},
        {"major=4\nminor=0\narchitecture=0\n", kOsNT4, false, true, false},
        {"platform=9x\nmajor=4\nminor=0\n", kOsWin95, false, false, false},
        {"platform=9x\nmajor=4\nminor=10\ncsdversion=A\n", kOsWin98SE, false, false, false},
        {"platform=9x\nmajor=4\nminor=10\ncsdversion=a\n", kOsWin98SE, false, false, false},
        {"platform=9x\nmajor=4\nminor=10\ncsdversion=\" A \"\n", kOsWin98, false, false, false},
        {"platform=9x\nmajor=4\nminor=90\n", kOsWinME, false, false, false},
        {"platform=9x\nmajor=4\nminor=3\n", kOsUnknown, false, false, false},
    };
    for (const Case& c : cases) {
        ScopedProfile profile(c.profile);
        OSInfo info;
        EXPECT_EQ(info.GetOSCode(), c.code) << c.profile;
        EXPECT_EQ(info.Is64Bit(), c.is64) << c.profile;
        EXPECT_EQ(info.IsNT(), c.nt) << c.profile;
        EXPECT_EQ(info.IsWin2000OrLater(), c.win2000OrLater) << c.profile;
        // Is9x is expected to be true exactly when the code lies from 0 through 3.
        EXPECT_EQ(info.Is9x(), c.code >= 0 && c.code <= 3) << c.profile;
    }
}

TEST(OSInfo, BasicRecordHasNoProductTypeOrServicePack)
{
    struct Case {
        const char* profile;
        int code;
    };
    // A basic version query has no product type, so major 5, minor 2 with architecture 9 is Server
    // 2003 here and not XP, and 6.1 is NT6Server and not Windows 7.
    for (Case c : {Case{"versionquery=basic\nmajor=5\nminor=2\narchitecture=9\n", kOsServer2003},
                   Case{"versionquery=basic\nmajor=6\nminor=1\n", kOsNT6Server}}) {
        ScopedProfile profile(c.profile);
        OSInfo info;
        EXPECT_EQ(info.GetOSCode(), c.code) << c.profile;
        EXPECT_EQ(info.GetServicePackMajor(), 0u) << c.profile;
    }
    ScopedProfile extended("");
    // The default extended record reports service pack 1, unlike the basic record's 0.
    EXPECT_EQ(OSInfo().GetServicePackMajor(), 1u);
}

TEST(OSInfo, ReservedCodeCountsAs64BitButNotNT)
{
    ScopedProfile profile("architecture=0\n");
    OSInfo copy;
    // SetOSCode overrides the code taken from the profile, so the reserved code alone makes
    // Is64Bit true even though the profile gives architecture 0.
    copy.SetOSCode(kOs64BitReserved);
    EXPECT_TRUE(copy.Is64Bit());
    EXPECT_FALSE(copy.IsNT());
    EXPECT_FALSE(copy.IsWin2000OrLater());
}

TEST(OSInfo, Wow64IsAskedThroughKernel32)
{
    {
        ScopedProfile profile("");
        EXPECT_TRUE(OSInfo().RunsUnderWow64());
    }
    {
        ScopedProfile profile("wow64=0\n");
        EXPECT_FALSE(OSInfo().RunsUnderWow64());
    }
    {
        // A profile without the WOW64 query function gives false, the same result as a WOW64
        // answer of 0.
        ScopedProfile profile("wow64function=0\n");
        EXPECT_FALSE(OSInfo().RunsUnderWow64());
    }
}

TEST(OSInfo, FailingVersionQueriesAreLoggedAndLeaveTheCodeUnknown)
{
    ScopedDrives drives;
    // The log goes to a file on the scoped C drive, and mask 1 turns logging on so the rejections
    // below are written.
    GetDebugLog().SetLogFile("C:\\os.log");
    int savedMask = GetDebugLogger().GetMask();
    GetDebugLogger().ReloadMask([] { return 1; });
    {
        ScopedProfile profile("versionquery=fail\nversionerror=1150\n");
        OSInfo info;
        EXPECT_EQ(info.GetOSCode(), kOsUnknown);
        EXPECT_EQ(info.GetMajorVersion(), 0u);
        EXPECT_FALSE(info.Is64Bit());
    }
    {
        // Only major is given, so minor keeps its default of 1, as the expected log line shows.
        ScopedProfile profile("major=7\n");
        EXPECT_EQ(OSInfo().GetOSCode(), kOsUnknown);
    }
    {
        ScopedProfile profile("platform=9x\nmajor=5\nminor=1\n");
        EXPECT_EQ(OSInfo().GetOSCode(), kOsUnknown);
    }
    GetDebugLog().SetLogFile("");
    // The mask saved before the test is put back so that later tests log as they did before.
    GetDebugLogger().ReloadMask([savedMask] { return savedMask; });
    std::string log = ScopedDrives::ReadFile(drives.C() / "os.log");
    EXPECT_NE(log.find("OSInfo:OSInfo::initialize("), std::string::npos) << log;
    EXPECT_NE(log.find("): Unable to get the OS Version info with error code: 1150, error\n"), std::string::npos) << log;
    EXPECT_NE(log.find("): invalid NT version (major: 7, minor: 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("): Invalid 9X version (major: 5, minor: 1)\n"), std::string::npos) << log;
    // The failed query is summed up as code -1 and 64-bit 0.
    EXPECT_NE(log.find("): OS is -1 and 64-Bit is 0\n"), std::string::npos) << log;
}

}  // namespace
