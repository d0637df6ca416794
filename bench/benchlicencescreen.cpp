// The time from the launcher's start to its licence screen, and the launcher's peak memory by
// then, for licences of many sizes and shapes. Each run starts the program (this build's, or the
// one given, so that an older build can be measured the same way) from media made for it, on a
// private X server (Xvfb), and waits for its control probe to show the licence screen: the probe
// is written once the toolkit is idle, when the screen is laid out and takes input. The program
// is then ended; its peak memory is what the kernel reports for it just before.
//
// With --linear it times instead, in this process, what the launcher does with a licence before
// the toolkit sees it (lines broken, the layout budget counted) at a size and at ten times it, in
// the shapes that cost most, to show that the time grows with the size and no faster.
//
//   bench-licence-screen [--quenlo PROGRAM] [--shapes a,b,...] [--timeout SECONDS] [--dir FOLDER]
//   bench-licence-screen --linear
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/childprocess.h"
#include "bench/commandline.h"
#include "licencebudget.h"
#include "licencelines.h"
#include "tests/quenlo/xvfbserver.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A licence: `lines` lines, each `unit` repeated to `length` UTF-16 units, ended by CR LF.
struct Shape {
  const char* name;
  const char* what;
  std::u16string unit;
  std::size_t lines;
  std::size_t length;
};

const std::u16string kProse = u"Licensee may use the software only as this agreement permits. ";

const Shape kShapes[] = {
    {"2mb", "1,000 lines of 1,999 characters of prose (2 MB)", kProse, 1000, 1999},
    {"2mb-run", "1,000 lines of 1,999 letters without a blank (2 MB)", u"x", 1000, 1999},
    {"20k", "20,000 lines of 1,999 characters of prose (40 MB)", kProse, 20000, 1999},
    {"100k", "100,000 lines of 1,999 characters of prose (200 MB)", kProse, 100000, 1999},
    {"real", "a licence of real size: 4,000 lines of 80 characters of prose (320 KB)", kProse, 4000, 80},
    {"japanese", "1,000 lines of 1,999 characters of Japanese prose",
     u"本ソフトウェアの使用許諾契約書をお読みください。", 1000, 1999},
    {"scripts", "1,000 lines of Latin and Chinese letter by letter", u"a日", 1000, 1999},
    {"short", "200,000 lines of 5 letters", u"x", 200000, 5},
    {"marks", "1,000 lines of 1,999 units of e with a combining acute", u"e\u0301", 1000, 1999},
    {"piled", "1,000 lines of one letter under 1,998 combining marks", u"e" + std::u16string(1998, u'\u0301'), 1000, 1999},
    {"zwj", "1,000 lines of 1,999 units of one emoji joiner sequence", u"\U0001F468\u200D", 1000, 1999},
};

// Written line by line: the largest licence is 200 MB, which this process does not hold.
void WriteUtf16Licence(const fs::path& path, const Shape& shape) {
  std::u16string line;
  while (line.size() < shape.length) line += shape.unit;
  line.resize(shape.length);
  line += u"\r\n";
  std::string encoded;
  for (const char16_t unit : line) {
    encoded += static_cast<char>(unit & 0xFF);
    encoded += static_cast<char>(unit >> 8);
  }
  fs::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  file << "\xFF\xFE";
  for (std::size_t i = 0; i < shape.lines; ++i) file << encoded;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Media for the program: Setup.ini naming the licence, an English language file, the licence.
void MakeMedia(const fs::path& root, const fs::path& program, const Shape& shape) {
  fs::remove_all(root);
  const fs::path media = root / "media";
  WriteFile(media / "Setup.ini",
            "[Setup]\r\nLanguage=en\r\nApp_Title=Licence\r\nApp_Head=Please read\r\nApp_Foot=Accept?\r\n"
            "App_File=.\\Licenses\\eula.txt\r\nApp_Button1=Accept\r\nApp_Button2=Decline\r\n"
            "Nav_Title=Destination\r\nInstallPath=%ExtrPath%\\Setup.exe\r\n");
  WriteFile(media / "Install" / "Config" / "NLS" / "en.nls", "[Global]\nDirBrowse=Choose\n");
  WriteUtf16Licence(media / "Licenses" / "eula.txt", shape);
  WriteFile(root / "profile.txt", "tempfolder=C:\\Temp\narchitecture=0\nwow64=0\n");
  fs::create_directories(root / "windows");
  fs::create_directories(root / "temp");
  // A copy, not a link: the program finds its media through the kernel, which resolves links.
  fs::copy_file(program, media / "Quenlo");
}

// The program's peak resident memory so far, from the kernel; the peak that wait4 reports would
// count this process's memory at the spawn as well.
long PeakKiBOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

bool ShowsLicenceScreen(const fs::path& probe) {
  std::ifstream file(probe);
  std::stringstream text;
  text << file.rdbuf();
  return text.str().find("\tLicenseDialog\t") != std::string::npos;
}

struct ScreenRun {
  bool shown = false;
  double seconds = 0;
  long peakKiB = 0;
  std::string failure;
};

ScreenRun RunOnce(const fs::path& root, const std::string& display, double timeout) {
  ScreenRun run;
  const fs::path probe = root / "probe.txt";
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  for (const std::string& setting :
       {"DISPLAY=" + display, std::string("GDK_BACKEND=x11"), std::string("NO_AT_BRIDGE=1"),
        "QUENLO_PROBE=" + probe.string(), "XPSDRV_WINDOWS_ROOT=" + (root / "windows").string(),
        "XPSDRV_REGISTRY=" + (root / "windows" / "registry.txt").string(),
        "XPSDRV_PROFILE=" + (root / "profile.txt").string(), "TEMP=" + (root / "temp").string(),
        "TMP=" + (root / "temp").string()}) {
    environment.push_back(setting);
  }
  std::vector<char*> envp;
  for (std::string& setting : environment) envp.push_back(setting.data());
  envp.push_back(nullptr);
  std::string program = (root / "media" / "Quenlo").string();
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const auto start = Clock::now();
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    run.failure = "the program did not start";
    return run;
  }
  const auto limit = start + std::chrono::duration<double>(timeout);
  bool ended = false;
  int status = 0;
  rusage usage{};
  while (Clock::now() < limit) {
    if (ShowsLicenceScreen(probe)) {
      run.shown = true;
      run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
      break;
    }
    if (wait4(pid, &status, WNOHANG, &usage) == pid) {
      ended = true;
      run.failure = "the program ended without a licence screen";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!run.shown && !ended) run.seconds = timeout;
  if (!ended) {
    run.peakKiB = PeakKiBOf(pid);
    kill(pid, SIGKILL);
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
  }
  return run;
}

int MeasureScreens(const fs::path& program, const std::vector<std::string>& names, double timeout,
                   const fs::path& dir, int runs) {
  std::string reason;
  const std::unique_ptr<XvfbServer> server = XvfbServer::Start(&reason);
  if (!server) {
    std::fprintf(stderr, "bench-licence-screen: no X server: %s\n", reason.c_str());
    return 2;
  }
  // A first start fills the font caches; no shape should pay for it.
  const Shape warmUp{"warm-up", "", kProse, 10, 80};
  MakeMedia(dir / "run", program, warmUp);
  RunOnce(dir / "run", server->Display(), timeout);
  std::printf("program: %s\n", program.c_str());
  std::printf("%-10s %12s %12s  %s\n", "shape", "screen (s)", "peak (MiB)", "licence");
  int result = 0;
  for (const Shape& shape : kShapes) {
    if (!names.empty() && std::find(names.begin(), names.end(), shape.name) == names.end()) continue;
    MakeMedia(dir / "run", program, shape);
    std::vector<double> times;
    long peak = 0;
    std::string outcome;
    for (int i = 0; i < runs; ++i) {
      fs::remove(dir / "run" / "probe.txt");
      const ScreenRun run = RunOnce(dir / "run", server->Display(), timeout);
      peak = std::max(peak, run.peakKiB);
      if (!run.failure.empty()) outcome = run.failure;
      if (!run.shown) {
        if (outcome.empty()) outcome = "no screen after " + std::to_string(static_cast<int>(timeout)) + " s";
        result = 1;
        break;
      }
      times.push_back(run.seconds);
    }
    std::sort(times.begin(), times.end());
    if (outcome.empty()) {
      std::printf("%-10s %12.2f %12.0f  %s\n", shape.name, times[times.size() / 2], peak / 1024.0, shape.what);
    } else {
      std::printf("%-10s %12s %12.0f  %s (%s)\n", shape.name, "-", peak / 1024.0, shape.what, outcome.c_str());
    }
    std::fflush(stdout);
  }
  fs::remove_all(dir / "run");
  return result;
}

double SecondsOf(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The launcher's own work on a licence before the toolkit sees it, at a size and ten times it.
int MeasureLinear() {
  struct Case {
    const char* what;
    std::u16string unit;
  };
  const Case cases[] = {
      {"prose", kProse + u"\n"},
      {"letters without a blank", std::u16string(1999, u'x') + u"\n"},
      {"one letter with a line's worth of marks and more", u"e" + std::u16string(3000, u'\u0301')},
      {"Latin and Chinese letter by letter", u"a日"},
      {"emoji with skin tones", u"\U0001F44D\U0001F3FD"},
      {"one emoji joiner sequence", u"\U0001F468\u200D"},
      {"lines ended by a carriage return alone", u"Licensee may use the software.\r"},
  };
  constexpr std::size_t kSize = 1'000'000;
  std::printf("%-50s %10s %10s %6s\n", "shape (UTF-16 units)", "1M (s)", "10M (s)", "ratio");
  int result = 0;
  for (const Case& c : cases) {
    double seconds[2] = {};
    for (int i = 0; i < 2; ++i) {
      const std::size_t size = i == 0 ? kSize : 10 * kSize;
      std::u16string text;
      text.reserve(size + c.unit.size());
      while (text.size() < size) text += c.unit;
      // The fastest of five runs: the machine's other work only ever adds time.
      seconds[i] = 1e9;
      for (int run = 0; run < 5; ++run) {
        seconds[i] = std::min(seconds[i], SecondsOf([&] {
          const std::u16string broken = BreakLongLines(text);
          // Counted to the end: a budget no text reaches.
          if (LicenceLengthWithinBudget(broken, static_cast<std::size_t>(-1)) != broken.size()) std::abort();
        }));
      }
    }
    const double ratio = seconds[1] / seconds[0];
    std::printf("%-50s %10.3f %10.3f %6.1f\n", c.what, seconds[0], seconds[1], ratio);
    // Linear: ten times the text in about ten times the time (with room for the machine's noise).
    if (ratio > 13) result = 1;
  }
  return result;
}

constexpr const char* kUsage =
    "Usage: bench-licence-screen [--quenlo PROGRAM] [--shapes NAME,...] [--runs N] [--timeout SECONDS]\n"
    "                            [--dir FOLDER]\n"
    "       bench-licence-screen --linear\n"
    "Starts the launcher from media with a licence of each shape on a private X server (Xvfb) and\n"
    "prints the time to its licence screen (the median of the runs) and its peak memory. The target:\n"
    "every shape within about 2 s.\n"
    "\n"
    "  --quenlo PROGRAM  the launcher to measure (default: the Quenlo beside this program)\n"
    "  --shapes NAMES    only these shapes: 2mb, 2mb-run, 20k, 100k, real, japanese, scripts, short,\n"
    "                    marks, piled, zwj (default: all)\n"
    "  --runs N          runs of each shape (default 3)\n"
    "  --timeout SECONDS a run without a screen by then is ended (default 130)\n"
    "  --dir FOLDER      the runs work in a new folder inside FOLDER (default: the temporary folder)\n"
    "  --linear          time the launcher's own work on a licence (lines broken, budget counted) at 1M\n"
    "                    and 10M UTF-16 units instead; the ratio must stay near 10\n"
    "  --help            show this text\n";

}  // namespace

int main(int argc, char** argv) {
  bench::CommandLine args(argc, argv);
  fs::path program = bench::ProgramBeside(argv[0], "Quenlo");
  fs::path parent = fs::temp_directory_path();
  std::vector<std::string> names;
  double timeout = 130;
  int runs = 3;
  bool linear = false;
  std::string value;
  while (!args.Done() && !args.Failed()) {
    if (args.Switch("--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (args.Switch("--linear")) {
      linear = true;
    } else if (args.Option("--quenlo", value)) {
      program = value;
    } else if (args.Option("--shapes", value)) {
      std::stringstream list(value);
      for (std::string name; std::getline(list, name, ',');) names.push_back(name);
    } else if (args.Option("--runs", value)) {
      runs = std::atoi(value.c_str());
    } else if (args.Option("--timeout", value)) {
      timeout = std::atof(value.c_str());
    } else if (args.Option("--dir", value)) {
      parent = value;
    } else {
      args.Fail("unknown argument " + args.Take());
    }
  }
  if (args.Failed() || runs < 1 || timeout <= 0) {
    std::fprintf(stderr, "bench-licence-screen: %s\nTry 'bench-licence-screen --help'.\n",
                 args.Failed() ? args.Error().c_str() : "--runs and --timeout take a positive number");
    return 2;
  }
  if (linear) return MeasureLinear();
  if (!fs::exists(program)) {
    std::fprintf(stderr, "bench-licence-screen: no launcher at %s\n", program.c_str());
    return 2;
  }
  const fs::path dir = parent / ("bench-licence-screen-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const int result = MeasureScreens(program, names, timeout, dir, runs);
  fs::remove_all(dir);
  return result;
}
