// The launcher's checks on names and paths, each at a size and at ten times it; the time per unit
// (a name, a byte) must stay flat, which a check that grows faster than its input would not:
//   - the destination names a copy run gives to media files (case twins among them);
//   - the Windows form of names of this system that have none in the code page (cp1252);
//   - paths and command lines in code page 932 split and joined by character, with 表 (whose
//     second byte is that of "\") as every name, and a folder that ends in a run of separators;
//   - a list of folders (a registry value such as DevicePath) split into its folders;
//   - a folder of many levels that do not exist mapped to this system, and the folder the chooser
//     opens at for it.
// The sizes are about ten and a hundred times those of the tests.
//
//   bench-path-names [--runs 5]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/commandline.h"
#include "bench/timings.h"
#include "chooserfolder.h"
#include "destinationnames.h"
#include "installerlaunch.h"
#include "pathobject.h"
#include "stringtokenizer.h"
#include "platform/text/dbcs.h"
#include "platform/win32/drivetable.h"
#include "platform/win32/osprofile.h"
#include "platform/win32/process.h"
#include "platform/win32/windowsname.h"

namespace {

// The fastest of `runs` runs of `work`, in seconds: on a machine shared with other work, the
// run that was least disturbed tells the check's own cost.
double Fastest(int runs, const std::function<void()>& work) {
  const std::vector<double> times = bench::TimeRuns(runs, work);
  return *std::min_element(times.begin(), times.end());
}

// Runs one check at `size` units and at ten times it and prints the time per unit of both and
// their ratio. False when the larger costs more than twice as much per unit.
bool Compare(const char* what, const char* unit, std::size_t size, int runs,
             const std::function<void(std::size_t)>& check) {
  const double small = Fastest(runs, [&] { check(size); }) / static_cast<double>(size);
  const double large = Fastest(runs, [&] { check(10 * size); }) / static_cast<double>(10 * size);
  const double ratio = large / small;
  std::printf("%-52s %9zu %-5s %9.1f ns   %9zu %-5s %9.1f ns   ratio %.2f%s\n", what, size, unit, small * 1e9,
              10 * size, unit, large * 1e9, ratio, ratio > 2 ? "  (not linear)" : "");
  return ratio <= 2;
}

// Keeps the optimiser from dropping a result.
volatile std::size_t gSink = 0;

// The OS-facts profile that sets the code page; removed at the end.
std::string gProfile;

void SetCodePage(const char* codePage) {
  std::string& profile = gProfile;
  profile = std::string("/tmp/bench-path-names-") + std::to_string(::getpid()) + ".profile";
  std::FILE* file = std::fopen(profile.c_str(), "w");
  std::fprintf(file, "codepage=%s\n", codePage);
  std::fclose(file);
  setenv(platform::win32::kProfileVariable, profile.c_str(), 1);
  platform::win32::ReloadProfile();
}

}  // namespace

constexpr const char* kUsage =
    "Usage: bench-path-names [--runs N]\n"
    "Times the launcher's checks on names and paths at a size and at ten times it and prints the\n"
    "time per name or byte of both; exits with 1 when one costs more than twice as much per unit.\n"
    "  --runs N      runs of each, the fastest counts (default 5)\n"
    "  --help        show this text\n";

int main(int argc, char** argv) {
  bench::CommandLine args(argc, argv);
  int runs = 5;
  std::string value;
  while (!args.Done() && !args.Failed()) {
    if (args.Switch("--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (args.Option("--runs", value)) {
      const auto count = bench::ParseCount(value, 1000);
      if (!count || *count == 0 || *count > 1000) args.Fail("--runs takes 1 to 1000");
      else runs = static_cast<int>(*count);
    } else {
      args.Fail("unknown argument " + args.Take());
    }
  }
  if (args.Failed()) {
    std::fprintf(stderr, "bench-path-names: %s\nTry 'bench-path-names --help'.\n", args.Error().c_str());
    return 2;
  }
  bool linear = true;

  SetCodePage("1252");
  // Media files in folders of a hundred, every tenth a case twin of the one before it.
  linear &= Compare("destination names of a copy run", "names", 10000, runs, [](std::size_t files) {
    DestinationNames names;
    std::size_t refused = 0;
    for (std::size_t i = 0; i < files; ++i) {
      const std::string name = i % 10 == 9 ? "F" + std::to_string(i - 1) + ".TXT" : "f" + std::to_string(i) + ".txt";
      refused += names.Claim("C:\\Copies\\Files\\d" + std::to_string(i / 100) + "\\sub\\" + name) ? 0 : 1;
    }
    gSink = gSink + refused;
  });
  // 日 over and over: no character of it has a form in code page 1252.
  linear &= Compare("Windows form of a name without one (1252)", "chars", 1000, runs, [](std::size_t length) {
    std::string name;
    for (std::size_t i = 0; i < length; ++i) name += "\xE6\x97\xA5";
    gSink = gSink + platform::win32::WindowsFormOfName(name).size();
  });

  SetCodePage("932");
  const std::string hyo = "\x95\x5C";
  linear &= Compare("path of 表 folders split and its parent (932)", "names", 5000, runs, [&](std::size_t levels) {
    std::string path = "C:";
    for (std::size_t i = 0; i < levels; ++i) path += "\\" + hyo;
    path += "\\x.txt";
    // The path splitter's bound is per part: long paths are split with short names.
    CStdStr drive, directory, base, extension;
    SplitPath(path, drive, directory, base, extension);
    PathObject folder;
    folder.SetDirectory(path);
    gSink = gSink + directory.size() + folder.GetParent().GetDirectory().size();
  });
  linear &= Compare("folder ending in separators trimmed (932)", "bytes", 100000, runs, [&](std::size_t count) {
    const std::string folder = "C:\\" + hyo + std::string(count, '\\');
    gSink = gSink + platform::text::LengthWithoutTrailingAnsiChar(folder, '\\');
  });
  linear &= Compare("command line through a folder of 表 (932)", "names", 5000, runs, [&](std::size_t levels) {
    std::string folder = "C:\\My Copies";
    for (std::size_t i = 0; i < levels; ++i) folder += "\\" + hyo;
    folder += "\\";
    const CStdStr line = CommandLineWithFolder("%DestPath%\\Setup.exe /dest:%DestPath%\\", folder);
    gSink = gSink + platform::win32::SplitCommandLine(line).size();
  });

  linear &= Compare("list of folders split at \";\" (932)", "names", 20000, runs, [&](std::size_t folders) {
    std::string list;
    for (std::size_t i = 0; i < folders; ++i) list += "C:\\" + hyo + ";";
    std::vector<CStdStr> entries;
    StringTokenizer(list, ';', StringTokenizer::kTrimLeading).Split(entries);
    gSink = gSink + entries.size();
  });

  linear &= Compare("folder of missing levels mapped (932)", "names", 20000, runs, [&](std::size_t levels) {
    std::string folder = "C:\\Missing";
    for (std::size_t i = 0; i < levels; ++i) folder += "\\" + hyo;
    gSink = gSink + platform::win32::NativeFileName(folder).size();
  });
  linear &= Compare("chooser's folder for one of missing levels (932)", "names", 20000, runs, [&](std::size_t levels) {
    std::string folder = "C:\\Missing";
    for (std::size_t i = 0; i < levels; ++i) folder += "\\" + hyo;
    gSink = gSink + ChooserStartFolder(folder).size();
  });

  std::remove(gProfile.c_str());
  std::printf("%s\n", linear ? "every check stays linear" : "a check grows faster than its input");
  return linear ? 0 : 1;
}
