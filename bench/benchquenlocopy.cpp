// The launcher's copy run against the engine copy alone: a tree of small files is copied once by
// the copy thread's copier, with every file handed to a stand-in screen that answers at once from
// its own thread (two thread switches per file, as with the real screen), and once by a plain
// FileOp::Copy loop. The difference per file is the cost of the hand-off. The peak memory of the
// process is reported after a run of a tenth of the files and after the full run, to show that it
// stays flat.
//
// With --screen the run goes through the real copy-progress screen instead, on a private X server
// (Xvfb): a tree of tiny files (7 bytes each), the time from the screen's start to its end, beside
// the engine copy alone. That is what the user waits for, repaints included.
//
//   bench-quenlo-copy [--files 2000] [--dir FOLDER]   (works in a new folder inside FOLDER)
//   bench-quenlo-copy --screen [--files 5000] [--dir FOLDER]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "appsettings.h"
#include "bench/commandline.h"
#include "copyhandoff.h"
#include "copyprogressdialog.h"
#include "debuglog.h"
#include "dirdialog.h"
#include "fileop.h"
#include "platform/win32/drivetable.h"
#include "quenfilecopier.h"
#include "screenids.h"
#include "tests/quenlo/xvfbserver.h"
#include "tests/support/answeringscreen.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/log.h>

namespace fs = std::filesystem;

namespace {

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// GCC 12 takes the strings built here from short literals for overlapping copies: a false -Wrestrict.
#pragma GCC diagnostic push
#if defined(__GNUC__) && !defined(__clang__)  // Clang has no such warning, and warns of the name
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
void MakeTree(const fs::path& root, int files, std::size_t size = 2048) {
  const std::string content(size, 'q');
  for (int i = 0; i < files; ++i) {
    const fs::path path = root / ("d" + std::to_string(i / 100)) / ("f" + std::to_string(i) + ".txt");
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
}
#pragma GCC diagnostic pop

double CopyThroughTheApp(const std::string& source, const std::string& target) {
  AnsweringScreen screen;
  QuenFileCopier copier(*screen.HandOff(), "Copying %s");
  const auto start = std::chrono::steady_clock::now();
  copier.recursivelyCopyAllFiles(source, target);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same walk with FileOp alone: folders made, files copied with the copier's flags.
void CopyTree(const std::string& source, const std::string& target) {
  DirIterator entry{PathObject(source)};
  for (bool more = entry.IsValid(); more; more = entry.Next()) {
    if (entry.IsDots()) continue;
    const CStdStr path = entry.GetEntry().GetPath();
    if (entry.GetFindData().dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      CopyTree(path + "\\*", target + entry.GetFileName() + "\\");
    } else {
      const CStdStr to = target + entry.GetFileName();
      FileOp::DirectoryExists(PathObject(to), true);
      FileOp::Copy(PathObject(path), PathObject(to), kCopySharingIsLock | kCopyRecheckWhenLocked);
    }
  }
}

double CopyWithTheEngine(const std::string& source, const std::string& target) {
  const auto start = std::chrono::steady_clock::now();
  CopyTree(source, target);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class BenchApp : public wxApp {
 public:
  bool OnInit() override {
    // A message box would wait for a click that never comes.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    return true;
  }
};

// The real copy-progress screen copies `source` into `target` (a folder ending with a backslash);
// answers the seconds from its start to its end, or a negative number when it did not finish.
double CopyThroughTheScreen(const std::string& source, const std::string& target, int files) {
  AppSettings& settings = Settings();
  settings.Language = "en";
  settings.SourceDir = source;
  settings.Nav_Foot = "Copying %s";
  // No installer: the run ends as after a launch, and nothing is started.
  settings.InstallPath = "%DestPath%\\absent.exe";
  auto* owner = new wxFrame(nullptr, wxID_ANY, "owner");
  // Over the destination screen, as in the program.
  auto* destination = new DirDialog(owner, "Destination", "Copying");
  destination->Show();
  const auto start = std::chrono::steady_clock::now();
  int end = 0;
  int shown = 0;
  {
    CopyProgressDialog screen(destination, "Copying", *wxBLACK, *wxWHITE, target);
    end = screen.ShowModal();
    shown = screen.GetCopiedCount();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  owner->Destroy();
  if (end != kCopyFinished || shown != files) {
    std::fprintf(stderr, "bench-quenlo-copy: the screen ended with %d after showing %d of %d files\n", end,
                 shown, files);
    return -1;
  }
  return seconds;
}

int RunWithTheScreen(const fs::path& dir, int files, int argc, char** argv) {
  std::string reason;
  const std::unique_ptr<XvfbServer> server = XvfbServer::Start(&reason);
  if (!server) {
    std::fprintf(stderr, "bench-quenlo-copy: no X server for the screen: %s\n", reason.c_str());
    return 2;
  }
  setenv("DISPLAY", server->Display().c_str(), 1);
  setenv("GDK_BACKEND", "x11", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  wxApp::SetInstance(new BenchApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "bench-quenlo-copy: the GUI toolkit did not start on %s\n", server->Display().c_str());
    return 2;
  }
  // The program logs every copied file, as here.
  GetDebugLog().SetLogFile("C:\\BxProxy.log");
  constexpr std::size_t kTinyFile = 7;
  MakeTree(dir / "d" / "Tiny", files, kTinyFile);
  const double engine = CopyWithTheEngine("D:\\Tiny", "C:\\engine\\");
  const double screen = CopyThroughTheScreen("D:\\Tiny", "C:\\screen\\", files);
  wxEntryCleanup();
  if (screen < 0) return 1;
  // The target: 5,000 files within 5 s, so 1 ms a file.
  const double target = files / 1000.0;
  std::printf("files: %d of %zu bytes\nengine copy: %.3f s\ncopy with the real screen: %.3f s (%.3f ms a file; "
              "target within %.1f s)\n",
              files, kTinyFile, engine, screen, screen / files * 1000.0, target);
  return screen <= target ? 0 : 1;
}

}  // namespace

constexpr const char* kUsage =
    "Usage: bench-quenlo-copy [--screen] [--files N] [--dir FOLDER]\n"
    "Copies a tree of small files through the launcher's copy run, with a stand-in screen answering\n"
    "each hand-off from its own thread, and with the engine copy alone; prints the hand-off cost per\n"
    "file (target under 1 ms) and the peak memory after a tenth of the files and after all of them\n"
    "(target within 1.2x).\n"
    "\n"
    "  --screen      copy a tree of 7-byte files through the real copy-progress screen on a private\n"
    "                X server (Xvfb) instead; prints the time (target: 1 ms a file, so 5,000 files\n"
    "                within 5 s)\n"
    "  --files N     files in the tree, 10 or more (default 2000; 5000 with --screen)\n"
    "  --dir FOLDER  the run works in a new folder inside FOLDER and removes only that (default:\n"
    "                the temporary folder)\n"
    "  --help        show this text\n";

int main(int argc, char** argv) {
  int files = 0;
  bool realScreen = false;
  // The run works in a folder of its own inside the one given (the system's temporary folder by
  // default) and removes only that folder: the given one may hold anything.
  fs::path parent = fs::temp_directory_path();
  bench::CommandLine args(argc, argv);
  std::string value;
  while (!args.Done() && !args.Failed()) {
    if (args.Switch("--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (args.Switch("--screen")) {
      realScreen = true;
    } else if (args.Option("--files", value)) {
      files = std::atoi(value.c_str());
    } else if (args.Option("--dir", value)) {
      parent = value;
    } else {
      args.Fail("unknown argument " + args.Take());
    }
  }
  if (files == 0) files = realScreen ? 5000 : 2000;
  if (args.Failed() || files < 10) {
    std::fprintf(stderr, "bench-quenlo-copy: %s\nTry 'bench-quenlo-copy --help'.\n",
                 args.Failed() ? args.Error().c_str() : "--files takes 10 or more");
    return 2;
  }
  const fs::path dir = parent / ("bench-quenlo-copy-" + std::to_string(getpid()));
  std::error_code error;
  if (!fs::create_directory(dir, error)) {
    std::fprintf(stderr, "bench-quenlo-copy: cannot create the run's folder %s: %s\n", dir.c_str(),
                 error ? error.message().c_str() : "it exists already");
    return 2;
  }
  fs::create_directories(dir / "c");
  fs::create_directories(dir / "d");
  const std::string drives = "C=" + (dir / "c").string() + ";D=" + (dir / "d").string();
  setenv(platform::win32::kDrivesVariable, drives.c_str(), 1);
  platform::win32::ReloadDrives();
  if (realScreen) {
    const int result = RunWithTheScreen(dir, files, argc, argv);
    fs::remove_all(dir);
    return result;
  }
  MakeTree(dir / "d" / "Small", files / 10);
  MakeTree(dir / "d" / "Files", files);

  CopyThroughTheApp("D:\\Small", "C:\\warm\\");
  const long peakSmall = PeakKilobytes();
  const double engine = CopyWithTheEngine("D:\\Files", "C:\\engine\\");
  const double app = CopyThroughTheApp("D:\\Files", "C:\\app\\");
  const long peakLarge = PeakKilobytes();

  const double perFileMs = (app - engine) / files * 1000.0;
  std::printf("files: %d\nengine copy: %.3f s\napp copy with hand-offs: %.3f s\n", files, engine, app);
  std::printf("hand-off per file: %.4f ms (target under 1 ms)\n", perFileMs);
  std::printf("peak memory: %ld KiB after %d files, %ld KiB after %d files (ratio %.2f, target 1.2)\n",
              peakSmall, files / 10, peakLarge, files, static_cast<double>(peakLarge) / peakSmall);
  fs::remove_all(dir);
  return perFileMs < 1.0 && peakLarge <= peakSmall * 1.2 ? 0 : 1;
}
