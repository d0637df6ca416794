// The launcher's copy run against the engine copy alone: a tree of small files is copied once by
// the copy thread's copier, with every file handed to a stand-in screen that answers at once from
// its own thread (two thread switches per file, as with the real screen), and once by a plain
// FileOp::Copy loop. The difference per file is the cost of the hand-off. The peak memory of the
// process is reported after a run of a tenth of the files and after the full run, to show that it
// stays flat.
//
//   bench-quenlo-copy [--files 2000] [--dir FOLDER]   (works in a new folder inside FOLDER)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/commandline.h"
#include "fileop.h"
#include "platform/win32/drivetable.h"
#include "quenfilecopier.h"
#include "tests/support/answeringscreen.h"

namespace fs = std::filesystem;

namespace {

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void MakeTree(const fs::path& root, int files) {
  const std::string content(2048, 'q');
  for (int i = 0; i < files; ++i) {
    const fs::path path = root / ("d" + std::to_string(i / 100)) / ("f" + std::to_string(i) + ".txt");
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
}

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

}  // namespace

constexpr const char* kUsage =
    "Usage: bench-quenlo-copy [--files N] [--dir FOLDER]\n"
    "Copies a tree of small files through the launcher's copy run, with a stand-in screen answering\n"
    "each hand-off from its own thread, and with the engine copy alone; prints the hand-off cost per\n"
    "file (target under 1 ms) and the peak memory after a tenth of the files and after all of them\n"
    "(target within 1.2x).\n"
    "\n"
    "  --files N     files in the tree, 10 or more (default 2000)\n"
    "  --dir FOLDER  the run works in a new folder inside FOLDER and removes only that (default:\n"
    "                the temporary folder)\n"
    "  --help        show this text\n";

int main(int argc, char** argv) {
  int files = 2000;
  // The run works in a folder of its own inside the one given (the system's temporary folder by
  // default) and removes only that folder: the given one may hold anything.
  fs::path parent = fs::temp_directory_path();
  bench::CommandLine args(argc, argv);
  std::string value;
  while (!args.Done() && !args.Failed()) {
    if (args.Switch("--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (args.Option("--files", value)) {
      files = std::atoi(value.c_str());
    } else if (args.Option("--dir", value)) {
      parent = value;
    } else {
      args.Fail("unknown argument " + args.Take());
    }
  }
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
