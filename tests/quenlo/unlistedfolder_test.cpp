// A folder of the media that the copy cannot list (no read permission, or a name without a
// Windows form) leaves its files out of the copy: the run counts it as a file that could not be
// copied, so that the installer is not started from an incomplete copy. The copy thread runs
// whole here, against a stand-in for the screen that needs no windows.
#include "../launcher_engine/enginelog.h"
#include "../launcher_engine/scopeddrives.h"

#include "appsettings.h"
#include "copyhandoff.h"
#include "quenlothread.h"
#include "tests/support/answeringscreen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The media's tree "D:\Files" with files beside and below the folder that cannot be listed.
class UnlistedFolderTest : public ::testing::Test {
 protected:
  UnlistedFolderTest() : m_log(m_drives), m_saved(Settings()) {
    AppSettings& s = Settings();
    s.SourceDir = "D:\\Files";
    s.Nav_Foot = "Copying %s";
    // Not there: a run that got as far as the start would start nothing.
    s.InstallPath = "%DestPath%\\Files\\absent.exe";
    for (const char* name : {"a.txt", "Driver/b.inf", "Driver/x64/c.cat"}) {
      ScopedDrives::WriteFile(Source() / name, name);
    }
  }
  ~UnlistedFolderTest() override { Settings() = m_saved; }

  fs::path Source() const { return m_drives.D() / "Files"; }
  fs::path Copy() const { return m_drives.C() / "Copies" / "Files"; }

  // The whole copy run; the files beside and below the unlisted folder are copied all the same.
  void RunCopyAndExpectOneFailure() {
    AnsweringScreen screen;
    {
      QuenloThread thread;
      thread.SetParameters(screen.HandOff(), "D:\\Files", "C:\\Copies\\");
      ASSERT_TRUE(thread.Run());
      thread.Wait();
    }
    EXPECT_EQ(screen.End(), kRunFilesFailed) << "the installer was started from an incomplete copy";
    EXPECT_EQ(screen.Failed(), 1) << "the folder counts as one file that could not be copied";
    for (const char* name : {"a.txt", "Driver/b.inf", "Driver/x64/c.cat"}) {
      EXPECT_EQ(ScopedDrives::ReadFile(Copy() / name), name);
    }
    EXPECT_TRUE(m_log.HasMessage("Quenlo::Copy incomplete, installer not started: 1 file(s) could not be copied.")) << m_log.Text();
    EXPECT_NE(m_log.Text().find("Quenlo::Folder could not be listed, counted as one file not copied: D:\\Files\\Driver\\"),
              std::string::npos) << m_log.Text();
  }

  ScopedDrives m_drives;
  EngineLog m_log;
  AppSettings m_saved;
};

TEST_F(UnlistedFolderTest, AFolderWhoseNameHasNoWindowsFormStopsTheInstaller) {
  ScopedDrives::WriteFile(Source() / "Driver" / std::string("d\xe9") / "lost.dll");
  RunCopyAndExpectOneFailure();
}

TEST_F(UnlistedFolderTest, AFolderWithoutReadPermissionStopsTheInstaller) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads a folder without read permission";
  const fs::path locked = Source() / "Driver" / "locked";
  ScopedDrives::WriteFile(locked / "lost.dll");
  // The drives go at the end of the test, the folder's content too.
  struct Unlock {
    fs::path folder;
    ~Unlock() {
      std::error_code error;
      fs::permissions(folder, fs::perms::owner_all, error);
    }
  } unlock{locked};
  fs::permissions(locked, fs::perms::none);
  RunCopyAndExpectOneFailure();
}

}  // namespace
