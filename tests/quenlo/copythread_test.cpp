// The copy thread's whole run against a stand-in for the screen that needs no windows: what it
// counts as copied, what it asks, and whether and how it starts the installer. No copy is reported
// whole that is not: two media files that name one destination file, a name without a Windows form,
// a source that changes while it is read; and a start that fails is told.
#include "../launcher_engine/enginelog.h"
#include "../launcher_engine/scopeddrives.h"
#include "../launcher_engine/scopedprofile.h"

#include "appsettings.h"
#include "copyhandoff.h"
#include "installerlaunch.h"
#include "quenlothread.h"
#include "tests/support/answeringscreen.h"

#include "platform/win32/copyreadseam.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Names in code page 932 and, on the disk, in UTF-8: characters whose second byte is the byte of
// "\" (表, ソ) and of an ASCII letter (ト: 0x67 "g", ェ: 0x47 "G").
const std::string kHyo932 = "\x95\x5C";
const std::string kHyo = "\xE8\xA1\xA8";
const std::string kIchiranHyo932 = "\x88\xEA\x97\x97\x95\x5C";
const std::string kIchiranHyo = "\xE4\xB8\x80\xE8\xA6\xA7\xE8\xA1\xA8";
const std::string kSofuto = "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88";
const std::string kTo = "\xE3\x83\x88";
const std::string kSmallE = "\xE3\x82\xA7";

// A file's mode bits.
mode_t ModeOf(const fs::path& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

bool WaitForFile(const fs::path& path) {
  // Bounded only so that a program that never starts fails the test instead of holding it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(path) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return fs::exists(path);
}

class CopyThreadTest : public ::testing::Test {
 protected:
  CopyThreadTest() : m_saved(Settings()) {}
  ~CopyThreadTest() override { Settings() = m_saved; }

  void SetUp() override { Use(std::nullopt); }

  // Fresh drives (and a code page) for the case at hand; the installer named is none.
  void Use(const std::optional<std::string>& codePage) {
    m_log.reset();
    m_drives.reset();
    m_profile.reset();
    if (codePage) m_profile = std::make_unique<ScopedProfile>("codepage=" + *codePage + "\n");
    m_drives = std::make_unique<ScopedDrives>();
    m_log = std::make_unique<EngineLog>(*m_drives);
    AppSettings& s = Settings();
    s.SourceDir = "D:\\Files";
    s.Nav_Foot = "Copying %s";
    s.InstallPath = "";
  }

  fs::path Source() const { return m_drives->D() / "Files"; }
  fs::path Copies() const { return m_drives->C() / "Copies"; }

  struct Outcome {
    CopyRunEnd end;
    int failed;
    int questions;
    CStdStr text;
  };
  Outcome Run(const CStdStr& destination = "C:\\Copies\\") {
    AnsweringScreen screen;
    {
      QuenloThread thread;
      thread.SetParameters(screen.HandOff(), Settings().SourceDir, destination);
      EXPECT_TRUE(thread.Run());
      thread.Wait();
    }
    return {screen.End(), screen.Failed(), screen.Questions(), screen.HandOff()->EndText()};
  }

  // The regular files below a folder, by their path relative to it, with their content.
  static std::map<std::string, std::string> Tree(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file()) {
        files[fs::relative(entry.path(), folder).string()] = ScopedDrives::ReadFile(entry.path());
      }
    }
    return files;
  }

  AppSettings m_saved;
  std::unique_ptr<ScopedProfile> m_profile;
  std::unique_ptr<ScopedDrives> m_drives;
  std::unique_ptr<EngineLog> m_log;
};

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Media that name one destination file twice, in letters of either case: the first copied, the
// second counted as not copied, and nobody asked about a file that this copy has just written.
// Names that the drive table tells apart are both copied.
TEST_F(CopyThreadTest, TwoMediaFilesForOneDestinationNameCopyOneAndCountTheOther) {
  struct Case {
    const char* what;
    std::optional<std::string> codePage;
    std::vector<std::string> files;  // below the media's "Files", with their own path as content
    std::vector<std::string> before;  // already in the destination's "Files"
    int failed;
    int questions;
  };
  const Case cases[] = {
      {"files A.txt and a.txt", std::nullopt, {"A.txt", "a.txt"}, {}, 1, 0},
      {"folders Sub and sub with one name", std::nullopt, {"Sub/x.txt", "sub/X.TXT"}, {}, 1, 0},
      {"folders Sub and sub with other names", std::nullopt, {"Sub/x.txt", "sub/y.txt"}, {}, 0, 0},
      {"a file and a folder of one name", std::nullopt, {"x", "X/y.txt"}, {}, 1, 0},
      {"a file and a folder deeper down", std::nullopt, {"d", "D/e/f.txt"}, {}, 1, 0},
      {"A.txt already there: one question for the first only", std::nullopt, {"A.txt", "a.txt"}, {"a.TXT"}, 1, 1},
      {"letters beyond ASCII are other names to the drive table", std::string("1252"), {"\xC3\xA9.txt", "\xC3\x89.txt"}, {}, 0, 0},
      {"second bytes that are ASCII letters of either case (932)", std::string("932"), {kTo + ".txt", kSmallE + ".txt"}, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use(c.codePage);
    for (const std::string& file : c.files) ScopedDrives::WriteFile(Source() / file, file);
    for (const std::string& file : c.before) {
      // Older than the media's, so that a yes replaces it.
      ScopedDrives::WriteFile(Copies() / "Files" / file, "before");
      fs::last_write_time(Copies() / "Files" / file, fs::last_write_time(Copies() / "Files" / file) - std::chrono::hours(24));
    }
    const Outcome outcome = Run();
    EXPECT_EQ(outcome.failed, c.failed);
    EXPECT_EQ(outcome.questions, c.questions);
    EXPECT_EQ(outcome.end, c.failed > 0 ? kRunFilesFailed : kRunInstallerStarted);
    // Each file of the copy holds the media file of its own name, whichever came first.
    const auto copied = Tree(Copies() / "Files");
    EXPECT_EQ(copied.size(), c.files.size() - c.failed) << m_log->Text();
    for (const auto& [path, content] : copied) {
      EXPECT_EQ(Upper(path), Upper(content)) << path;
      EXPECT_NE(content, "before") << path;
    }
    if (c.failed > 0) {
      EXPECT_NE(m_log->Text().find("Quenlo::Not copied, another media file has its name in the destination: D:\\Files\\"),
                std::string::npos)
          << m_log->Text();
    }
  }
}

// A stand-in screen that, when the first file's progress reaches it, gives the copy of that file
// the other media file's name too, as a file system gives a file more names than the drive table
// tells apart (FAT: "Readme." is "Readme", and letters beyond ASCII ignore their case).
class FoldingScreen : public AnsweringScreen {
 public:
  FoldingScreen(fs::path folder, std::vector<std::string> names) : m_folder(std::move(folder)), m_names(std::move(names)) {}
  void QueueEvent(wxEvent* event) override {
    if (!m_folded && event->GetEventType() == CopyProgressEventType) {
      m_folded = true;
      const bool firstWritten = fs::exists(m_folder / m_names[0]);
      fs::create_hard_link(m_folder / m_names[firstWritten ? 0 : 1], m_folder / m_names[firstWritten ? 1 : 0]);
    }
    AnsweringScreen::QueueEvent(event);
  }

 private:
  fs::path m_folder;
  std::vector<std::string> m_names;
  bool m_folded = false;
};

// A destination name that leads to the file this run has just written for another media file is
// that file's: the second counts as not copied and nobody is asked, whichever came first. Files
// of the destination that were there before are asked about as ever, however many names they have.
TEST_F(CopyThreadTest, ANameTheDestinationGivesToAFileJustWrittenCountsAsNotCopied) {
  ScopedDrives::WriteFile(Source() / "Readme", "Readme");
  ScopedDrives::WriteFile(Source() / "Readme.", "Readme.");
  Settings().InstallPath = "%DestPath%\\Files\\absent.exe";
  {
    FoldingScreen screen(Copies() / "Files", {"Readme", "Readme."});
    {
      QuenloThread thread;
      thread.SetParameters(screen.HandOff(), Settings().SourceDir, "C:\\Copies\\");
      ASSERT_TRUE(thread.Run());
      thread.Wait();
    }
    EXPECT_EQ(screen.End(), kRunFilesFailed);
    EXPECT_EQ(screen.Failed(), 1);
    EXPECT_EQ(screen.Questions(), 0);
  }
  // Both names hold the copy of the first, untouched by the second.
  const std::string first = ScopedDrives::ReadFile(Copies() / "Files" / "Readme");
  EXPECT_TRUE(first == "Readme" || first == "Readme.") << first;
  EXPECT_EQ(ScopedDrives::ReadFile(Copies() / "Files" / "Readme."), first);
  EXPECT_NE(m_log->Text().find("Quenlo::Not copied, the destination gives its name to another media file's copy: D:\\Files\\Readme"),
            std::string::npos)
      << m_log->Text();

  // Two names of one file that the destination held before: each is asked about and replaced.
  Use(std::nullopt);
  ScopedDrives::WriteFile(Source() / "a.txt", "a");
  ScopedDrives::WriteFile(Source() / "b.txt", "b");
  ScopedDrives::WriteFile(Copies() / "Files" / "a.txt", "before");
  fs::last_write_time(Copies() / "Files" / "a.txt", fs::last_write_time(Copies() / "Files" / "a.txt") - std::chrono::hours(24));
  fs::create_hard_link(Copies() / "Files" / "a.txt", Copies() / "Files" / "b.txt");
  const Outcome outcome = Run();
  EXPECT_EQ(outcome.failed, 0) << m_log->Text();
  EXPECT_EQ(outcome.questions, 2);
  EXPECT_EQ(Tree(Copies() / "Files"), (std::map<std::string, std::string>{{"a.txt", "a"}, {"b.txt", "b"}}));
}

// A name without an exact Windows form is listed with "?" where it has none, and that name opens
// no file: not the media file that holds "?" itself, and not, for a name with a "\", the file in
// the folder of that name. Each counts as not copied; so does a media file whose own name holds "?".
TEST_F(CopyThreadTest, ANameWithoutAWindowsFormStandsForNoOtherFile) {
  struct Case {
    const char* what;
    std::optional<std::string> codePage;
    std::vector<std::string> files;
    std::map<std::string, std::string> copied;
    int failed;
  };
  const Case cases[] = {
      {"Japanese beside ??.txt", std::string("1252"), {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "??.txt", "a.txt"}, {{"a.txt", "a.txt"}}, 2},
      {"Japanese alone", std::string("1252"), {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "a.txt"}, {{"a.txt", "a.txt"}}, 1},
      {"a backslash beside the folder", std::string("1252"), {"x\\y.txt", "x/y.txt"}, {{"x/y.txt", "x/y.txt"}}, 1},
      {"Japanese in 932 has its form", std::string("932"), {"\xE6\x97\xA5\xE6\x9C\xAC.txt"},
       {{"\xE6\x97\xA5\xE6\x9C\xAC.txt", "\xE6\x97\xA5\xE6\x9C\xAC.txt"}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use(c.codePage);
    for (const std::string& file : c.files) ScopedDrives::WriteFile(Source() / file, file);
    const Outcome outcome = Run();
    EXPECT_EQ(outcome.failed, c.failed) << m_log->Text();
    EXPECT_EQ(outcome.questions, 0);
    EXPECT_EQ(Tree(Copies() / "Files"), c.copied);
  }
}

// A media file that changes while it is copied (here: cut short after its first read) is not
// copied, and the installer does not start from a copy without it.
TEST_F(CopyThreadTest, AFileThatChangesWhileItIsCopiedKeepsTheInstallerFromStarting) {
  ScopedDrives::WriteFile(Source() / "a.txt", "a");
  ScopedDrives::WriteFile(Source() / "media.bin", std::string(256 << 10, 'm'));
  Settings().InstallPath = "%DestPath%\\Files\\absent.exe";
  static fs::path media;
  static bool cut;
  media = Source() / "media.bin";
  cut = false;
  platform::win32::ReplaceCopyReadForTests([](int fd, void* buffer, std::size_t size) -> ssize_t {
    const ssize_t got = ::read(fd, buffer, size);
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    std::error_code error;
    if (!cut && fs::read_symlink(self, error) == fs::canonical(media, error)) {
      cut = true;
      fs::resize_file(media, 10 << 10);
    }
    return got;
  });
  const Outcome outcome = Run();
  platform::win32::ReplaceCopyReadForTests(nullptr);
  EXPECT_TRUE(cut);
  EXPECT_EQ(outcome.end, kRunFilesFailed);
  EXPECT_EQ(outcome.failed, 1);
  EXPECT_EQ(Tree(Copies() / "Files"), (std::map<std::string, std::string>{{"a.txt", "a"}}));
  EXPECT_NE(m_log->Text().find("FileOp::Copy(): reading D:\\Files\\media.bin failed: the file ended after 65536 of its 262144 bytes"),
            std::string::npos)
      << m_log->Text();
}

// In code page 932 a folder 表 keeps its separator before its files, a destination 一覧表 keeps
// its own name, and the installer starts from its folder in the copy.
TEST_F(CopyThreadTest, DoubleByteNamesEndingInTheSeparatorsByteAreJoinedWhole) {
  Use(std::string("932"));
  const fs::path marker = m_drives->C() / "started.txt";
  ScopedDrives::WriteFile(Source() / kHyo / "x.txt", "x");
  ScopedDrives::WriteFile(Source() / kSofuto / "y.txt", "y");
  ScopedDrives::WriteFile(Source() / (kHyo + ".txt"), "hyo");
  ScopedDrives::WriteFile(Source() / kHyo / "setup.sh", "pwd -P > '" + marker.string() + "'\n");
  Settings().InstallPath = "%DestPath%\\Files\\" + kHyo932 + "\\setup.sh";
  const Outcome outcome = Run("C:\\" + kIchiranHyo932 + "\\");
  EXPECT_EQ(outcome.failed, 0) << m_log->Text();
  EXPECT_EQ(outcome.end, kRunInstallerStarted) << outcome.text;
  const fs::path copy = m_drives->C() / kIchiranHyo / "Files";
  EXPECT_EQ(Tree(copy), (std::map<std::string, std::string>{
                            {kHyo + "/x.txt", "x"},
                            {kSofuto + "/y.txt", "y"},
                            {kHyo + ".txt", "hyo"},
                            {kHyo + "/setup.sh", ScopedDrives::ReadFile(Source() / kHyo / "setup.sh")}}));
  EXPECT_EQ(ScopedDrives::ReadFile(marker), fs::canonical(copy / kHyo).string() + "\n");
}

// The installer that cannot start from the copy is told: the run ends with its own end, the user's
// text names the program and the reason, and the log says it.
TEST_F(CopyThreadTest, AnInstallerThatCannotStartIsTold) {
  struct Case {
    const char* what;
    const char* installPath;
    const char* destination;
    const char* text;
  };
  const Case cases[] = {
      {"a program that is not in the copy", "%DestPath%\\Files\\absent.exe", "C:\\Copies\\",
       "The installer C:\\Copies\\Files\\absent.exe could not be started: the file is not there."},
      {"a script that is not in the copy", "%DestPath%\\Files\\absent.sh /s", "C:\\Copies\\",
       "The installer C:\\Copies\\Files\\absent.sh could not be started: the file is not there."},
      {"a destination with a double quote", "%DestPath%\\Files\\setup.sh", "C:\\a\"b\\",
       "The installer C:\\a\"b\\Files\\setup.sh could not be started: its name holds a character that file names cannot hold."},
      {"a folder", "%DestPath%\\Files\\Driver", "C:\\Copies\\",
       "The installer C:\\Copies\\Files\\Driver could not be started: it may not be run."},
      {"a file that is no program", "%DestPath%\\Files\\readme.txt", "C:\\Copies\\",
       "The installer C:\\Copies\\Files\\readme.txt could not be started: it is not a program that this computer can run."},
      {"a program waited for that is not there", "D:\\absent.exe", "C:\\Copies\\",
       "The installer D:\\absent.exe could not be started: the file is not there."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use(std::nullopt);
    ScopedDrives::WriteFile(Source() / "setup.sh", "exit 0\n");
    ScopedDrives::WriteFile(Source() / "readme.txt", "read me");
    ScopedDrives::WriteFile(Source() / "Driver" / "x.inf", "[Version]");
    Settings().InstallPath = c.installPath;
    const Outcome outcome = Run(c.destination);
    EXPECT_EQ(outcome.failed, 0);
    EXPECT_EQ(outcome.end, kRunInstallerFailed);
    EXPECT_EQ(outcome.text, c.text);
    EXPECT_NE(m_log->Text().find(std::string("Quenlo::Failed: the installer could not be started: ") + c.text + " (error "),
              std::string::npos)
        << m_log->Text();
  }
}

// A disc without Unix permissions gives its files none to execute: the installer it names starts
// from the copy all the same, as on Windows; the media keeps its modes, and a start from the media
// that the system refuses is told.
TEST_F(CopyThreadTest, AnInstallerWithoutAnExecuteBitStartsFromTheCopy) {
  const fs::path marker = m_drives->C() / "started.txt";
  const fs::path installer = Source() / "Setup.exe";
  ScopedDrives::WriteFile(installer, "#!/bin/sh\necho started > '" + marker.string() + "'\n");
  ScopedDrives::WriteFile(Source() / "readme.txt", "read me");
  fs::permissions(installer, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(Source() / "readme.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Settings().InstallPath = "%DestPath%\\Files\\Setup.exe";
  const Outcome outcome = Run();
  EXPECT_EQ(outcome.end, kRunInstallerStarted) << outcome.text;
  EXPECT_TRUE(WaitForFile(marker)) << "the installer did not start";
  // Runnable by whoever may read it; only the program the media names: its other files get none.
  EXPECT_EQ(ModeOf(Copies() / "Files" / "Setup.exe") & 0111, 0111u);
  EXPECT_EQ(ModeOf(Copies() / "Files" / "readme.txt") & 0111, 0u);
  EXPECT_EQ(ModeOf(installer), 0444u);

  const InstallerStart fromMedia = StartInstaller("%DestPath%\\Files\\Setup.exe", "D:\\", InstallerSource::kMedia);
  EXPECT_EQ(fromMedia.error, ERROR_ACCESS_DENIED);
  EXPECT_EQ(ModeOf(installer), 0444u);
}

}  // namespace
