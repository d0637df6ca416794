// The launcher's screens against hostile page texts and labels: the time from the start of the
// program to its first screen, and its peak memory, for each shape that crashed or stalled the
// toolkit, with any number of launcher programs side by side (a build of before and one of after).
// Each run copies the program into a media folder of its own with a Setup.ini that holds the
// shape, starts it on a private X server (Xvfb) with the screens' probe, and waits until the probe
// shows the licence screen, the program ends (a crash) or the time runs out.
//
// With --rewrite it times the rewriting of the screens' HTML alone instead, in this process, for
// each shape at a size, ten times it and a hundred times it: linear when each tenfold size takes
// about ten times as long.
//
//   bench-quenlo-markup PROGRAM... [--shape NAME] [--timeout SECONDS] [--limit-mb MB] [--dir FOLDER]
//   bench-quenlo-markup --rewrite [--shape NAME]
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/commandline.h"
#include "markuprewriter.h"
#include "screenmarkup.h"
#include "tests/quenlo/runlengthbmp.h"
#include "tests/quenlo/xvfbserver.h"

namespace fs = std::filesystem;

namespace {

// Joins `times` copies of `text`; the single reservation keeps the 80,000-tag texts of the shapes
// to one allocation, and zero times gives an empty string.
std::string Repeat(const std::string& text, std::size_t times) {
  std::string all;
  all.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) all += text;
  return all;
}

using quenlotest::LittleEndian;
using quenlotest::RunLengthBmp;

// What a shape puts into the media: Setup.ini's keys, a language text and files beside them.
struct Media {
  // The sample media's texts: a shape replaces only the field it attacks and leaves the others as
  // here.
  std::string head = "<b>Please read the licence agreement.</b>";
  std::string foot = "Do you accept all the terms of the agreement?";
  std::string decline = "<center>Decline</center>";
  // Written after the "DirBrowse=Choose" line of en.nls, so each line must bring its own "\r\n",
  // as Expanded's does.
  std::string languageTexts;  // lines of en.nls's [Global] section
  // Name and bytes of each extra file, written into the media folder beside Setup.ini by
  // WriteMedia.
  std::vector<std::pair<std::string, std::string>> files;
};

// One hostile case. `name` is matched against --shape, `what` is printed as the heading of its
// rows, and `media` builds the texts only when the shape is run.
struct Shape {
  const char* name;
  const char* what;
  std::function<Media()> media;
};

// The sample media with App_Head replaced.
Media Head(const std::string& head) {
  Media media;
  media.head = head;
  return media;
}

// Forty thousand openings, an X, forty thousand closings; for "<br>" and "</br>" that is 160,000 +
// 1 + 200,000 = 360,001 bytes in App_Head.
Media Closed(const std::string& start, const std::string& end) {
  return Head(Repeat(start, 40000) + "X" + Repeat(end, 40000));
}

// The sample media with the decline button's label (App_Button2) replaced.
Media Label(const std::string& label) {
  Media media;
  media.decline = label;
  return media;
}

// The picture is written into the media folder under the name the tags refer to, so each of the
// `references` tags points at the same file.
Media Pictures(int references) {
  Media media = Head(Repeat("<img src=\"bomb.bmp\">", static_cast<std::size_t>(references)));
  media.files.emplace_back("bomb.bmp", RunLengthBmp(20000, 20000));
  return media;
}

// App_Head refers to Ten a thousand times, and Ten is 1,024 copies of "ten bytes ", 10,240 bytes.
// With `both`, App_Foot holds the same references.
Media Expanded(bool both) {
  Media media = Head(Repeat("%Ten%", 1000));
  if (both) media.foot = media.head;
  media.languageTexts = "Ten=" + Repeat("ten bytes ", 1024) + "\r\n";
  return media;
}

// Built once on the first call. The order is the order of the table, with the sample first as the
// baseline the others are read against.
const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes = {
      {"sample", "the sample media's texts", [] { return Media{}; }},
      {"br", "App_Head: <br> x 40,000, X, </br> x 40,000", [] { return Closed("<br>", "</br>"); }},
      {"p", "App_Head: <p> x 40,000, X, </p> x 40,000", [] { return Closed("<p>", "</p>"); }},
      {"tr", "App_Head: <tr> x 40,000, X, </tr> x 40,000", [] { return Closed("<tr>", "</tr>"); }},
      {"b/", "App_Head: <b/> x 40,000, X, </b> x 40,000", [] { return Closed("<b/>", "</b>"); }},
      {"img", "App_Head: <img> x 40,000, X, </img> x 40,000", [] { return Closed("<img>", "</img>"); }},
      {"hr", "App_Head: <hr> x 40,000, X, </hr> x 40,000", [] { return Closed("<hr>", "</hr>"); }},
      {"meta", "App_Head: <meta> x 40,000, X, </meta> x 40,000", [] { return Closed("<meta>", "</meta>"); }},
      {"col", "App_Head: <col> x 40,000, X, </col> x 40,000", [] { return Closed("<col>", "</col>"); }},
      {"font", "App_Head: <font color=/> x 40,000, X, </font> x 40,000",
       [] { return Closed("<font color=/>", "</font>"); }},
      {"_x", "App_Head: <_x> x 40,000, X, </_x> x 40,000", [] { return Closed("<_x>", "</_x>"); }},
      {"1", "App_Head: <1> x 40,000, X, </1> x 40,000", [] { return Closed("<1>", "</1>"); }},
      {"colspan-label", "decline label: <table><tr><td colspan=1000000000 rowspan=2>x</td></tr></table>",
       [] { return Label("<table><tr><td colspan=1000000000 rowspan=2>x</td></tr></table>"); }},
      {"colspan-head", "App_Head: a table cell of colspan=1000000",
       [] { return Head("<table><tr><td colspan=1000000>x</td></tr></table>"); }},
      {"bmp", "App_Head: <img> of a 64-byte BMP that declares 20000 x 20000", [] { return Pictures(1); }},
      {"bmp6", "App_Head: six <img> of that BMP", [] { return Pictures(6); }},
      {"ulli24", "App_Head: <ul><li> nested 24 deep",
       [] { return Head(Repeat("<ul><li>", 24) + "x" + Repeat("</li></ul>", 24)); }},
      {"ulli28", "App_Head: <ul><li> nested 28 deep",
       [] { return Head(Repeat("<ul><li>", 28) + "x" + Repeat("</li></ul>", 28)); }},
      {"olli28", "App_Head: <ol><li> nested 28 deep",
       [] { return Head(Repeat("<ol><li>", 28) + "x" + Repeat("</li></ol>", 28)); }},
      {"ulli32-label", "decline label: <ul><li> nested 32 deep (577 characters)",
       [] { return Label(Repeat("<ul><li>", 32) + "x" + Repeat("</li></ul>", 32)); }},
      {"pre-value", "App_Head: <pre><font face=\"a><pre>\">x</font></pre> x 40",
       [] { return Head(Repeat("<pre><font face=\"a><pre>\">x</font></pre>", 40)); }},
      {"text8mb", "App_Head: a 10 KB text referenced 1,000 times (8 MB once expanded)", [] { return Expanded(false); }},
      {"text8mb-both", "App_Head and App_Foot: the same", [] { return Expanded(true); }},
  };
  return shapes;
}

// The outcome of one start. `seconds` runs to the screen, to the program's end or to the timeout,
// whichever came first.
struct Run {
  bool shown = false;
  double seconds = 0;
  std::string ending;  // how it ended when it showed nothing
  // The child's maximum resident size from wait4, in KiB on Linux.
  long peakKb = 0;
};

// Starts `program` from a copy in `folder` and waits for its first screen.
Run RunLauncher(const fs::path& program, const fs::path& folder, const std::string& display, double timeout,
                long limitMb) {
  // The child's working folder; WriteMedia must have filled it first.
  const fs::path media = folder / "media";
  // A name of its own each run: a program that was killed may hold its file a moment longer.
  static int runs = 0;
  // The counter is shared by every call in this process, so the warm-up gets 1 and the first
  // counted run 2. copy_file fails on an existing target, so a reused name would stop the run.
  const fs::path copy = media / ("Quenlo" + std::to_string(++runs));
  fs::copy_file(program, copy);
  const fs::path probe = folder / "probe.txt";
  // Removed so that a screen named in an earlier run's probe cannot be read as this run's.
  fs::remove(probe);
  // The same fixed facts for every run, so programs and shapes differ only in the media.
  std::ofstream(folder / "profile.txt") << "tempfolder=C:\\Temp\narchitecture=0\nwow64=0\n";
  const auto start = std::chrono::steady_clock::now();
  // The child sets its environment and limit and then runs the copy; the parent polls the probe.
  const pid_t pid = fork();
  if (pid == 0) {
    // Set in the child only, so this process's own environment stays the same for every program.
    setenv("DISPLAY", display.c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("QUENLO_PROBE", probe.c_str(), 1);
    setenv("XPSDRV_WINDOWS_ROOT", (folder / "windows").c_str(), 1);
    setenv("XPSDRV_REGISTRY", (folder / "windows" / "registry.txt").c_str(), 1);
    setenv("XPSDRV_PROFILE", (folder / "profile.txt").c_str(), 1);
    setenv("TEMP", (folder / "temp").c_str(), 1);
    // Megabytes shifted by 20 give bytes, e.g. 512 gives 536,870,912. Soft and hard limits are
    // both set, so the program cannot raise its own, and allocations beyond it fail.
    if (limitMb > 0) {
      const rlimit limit{static_cast<rlim_t>(limitMb) << 20, static_cast<rlim_t>(limitMb) << 20};
      setrlimit(RLIMIT_AS, &limit);
    }
    // Exit codes 126 and 127 tell a failed change of folder from a failed start in the "ended
    // with" text.
    if (chdir(media.c_str()) != 0) _exit(126);
    // The program's output would mix into the table. If /dev/null cannot be opened, it goes to the
    // terminal.
    const int devNull = open("/dev/null", O_RDWR);
    if (devNull >= 0) {
      dup2(devNull, STDOUT_FILENO);
      dup2(devNull, STDERR_FILENO);
    }
    // Returns only when the program could not be started.
    execl(copy.c_str(), copy.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  Run run;
  int status = 0;
  bool ended = false;
  // Checks every 20 ms, the probe first: a screen shown just before the program ended still counts
  // as shown.
  for (;;) {
    std::ifstream file(probe);
    // The whole probe is read on each pass; while it does not exist the stream fails and the text
    // is empty.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (text.find("LicenseDialog") != std::string::npos) {
      run.shown = true;
      run.seconds = elapsed;
      // The peak of a screen on view: its pages painted.
      std::this_thread::sleep_for(std::chrono::seconds(1));
      break;
    }
    rusage usage{};
    // With WNOHANG this answers 0 while the child runs. Once it answers the pid, the child is
    // reaped and `usage` holds its peak.
    if (wait4(pid, &status, WNOHANG, &usage) == pid) {
      ended = true;
      run.peakKb = usage.ru_maxrss;
      run.seconds = elapsed;
      // A death by signal 11 reads "crashed (signal 11)"; a normal end gives its exit status.
      run.ending = WIFSIGNALED(status) ? "crashed (signal " + std::to_string(WTERMSIG(status)) + ")"
                                        : "ended with " + std::to_string(WEXITSTATUS(status));
      break;
    }
    // Measured from just before fork, so the program's start is inside the timeout.
    if (elapsed > timeout) {
      run.seconds = elapsed;
      run.ending = "no screen";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A child that showed its screen or timed out is still running: it is killed and then reaped
  // with a blocking wait, which also gives its peak, including the second on view.
  if (!ended) {
    kill(pid, SIGKILL);
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.peakKb = usage.ru_maxrss;
  }
  // The overload with an error code, so a copy that cannot be removed does not throw.
  std::error_code ignored;
  fs::remove(copy, ignored);
  return run;
}

// The folder is emptied first, so files of an earlier shape, such as its picture, do not carry
// into the next. Binary mode keeps the "\r\n" line ends as written.
void WriteMedia(const fs::path& folder, const Media& media) {
  fs::remove_all(folder);
  fs::create_directories(folder / "media" / "Install" / "Config" / "NLS");
  fs::create_directories(folder / "media" / "Licenses");
  fs::create_directories(folder / "windows");
  fs::create_directories(folder / "temp");
  // Only App_Head, App_Foot and App_Button2 take the shape's texts; every other key is fixed.
  std::ofstream(folder / "media" / "Setup.ini", std::ios::binary)
      << "[Setup]\r\nLanguage=en\r\nApp_Title=Licence\r\nApp_Head=" << media.head << "\r\nApp_Foot=" << media.foot
      << "\r\nApp_File=.\\Licenses\\eula.txt\r\nApp_Button1=<center>Accept</center>\r\nApp_Button2="
      << media.decline << "\r\nNav_Title=Destination\r\nInstallPath=%ExtrPath%\\Setup.exe\r\n";
  std::ofstream(folder / "media" / "Install" / "Config" / "NLS" / "en.nls", std::ios::binary)
      << "[Global]\r\nDirBrowse=Choose\r\n" << media.languageTexts;
  std::ofstream(folder / "media" / "Licenses" / "eula.txt", std::ios::binary) << "Sample licence agreement.\r\n";
  for (const auto& [name, bytes] : media.files) std::ofstream(folder / "media" / name, std::ios::binary) << bytes;
}

// One X server serves every run. The media is rewritten once per shape, and every program runs
// against that same media.
int RunScreens(const std::vector<std::string>& programs, const std::string& only, double timeout, long limitMb,
               const fs::path& parent) {
  std::string reason;
  const std::unique_ptr<XvfbServer> server = XvfbServer::Start(&reason);
  if (!server) {
    std::fprintf(stderr, "bench-quenlo-markup: no X server: %s\n", reason.c_str());
    return 2;
  }
  // The process id in the name keeps two benches in the same parent from sharing a folder.
  const fs::path folder = parent / ("bench-quenlo-markup-" + std::to_string(getpid()));
  // A first run that is not counted: the server's and the font caches' first client pays more.
  WriteMedia(folder, Media{});
  // Uses the first program, and its result is dropped.
  RunLauncher(programs.front(), folder, server->Display(), timeout, limitMb);
  std::printf("%-14s %-10s %-22s %s\n", "shape", "program", "first screen", "peak memory");
  for (const Shape& shape : Shapes()) {
    // Empty means every shape; a name that matches none prints only the header and still answers
    // 0.
    if (!only.empty() && only != shape.name) continue;
    WriteMedia(folder, shape.media());
    std::printf("# %s: %s\n", shape.name, shape.what);
    for (std::size_t i = 0; i < programs.size(); ++i) {
      const Run run = RunLauncher(programs[i], folder, server->Display(), timeout, limitMb);
      char result[64];
      if (run.shown) {
        std::snprintf(result, sizeof result, "%.2f s", run.seconds);
      } else {
        std::snprintf(result, sizeof result, "%s after %.1f s", run.ending.c_str(), run.seconds);
      }
      // Integer division rounds down to whole megabytes, e.g. 150,000 KiB prints 146 MB.
      std::printf("%-14s %-10s %-22s %ld MB\n", shape.name, ("#" + std::to_string(i + 1)).c_str(), result,
                  run.peakKb / 1024);
      std::fflush(stdout);
    }
  }
  fs::remove_all(folder);
  return 0;
}

// The rewriting alone, at a size and ten and a hundred times it.
struct TextShape {
  const char* name;
  std::function<std::string(std::size_t)> text;  // the text at a scale
  std::size_t size;                               // the scale of the tests
};

// For each shape, three sizes and two bounds, and the best of three rounds for each.
int RunRewrites(const std::string& only) {
  const std::vector<TextShape> shapes = {
      {"br", [](std::size_t n) { return Repeat("<br>", n) + "X" + Repeat("</br>", n); }, 200},
      {"b/", [](std::size_t n) { return Repeat("<b/>", n) + "X" + Repeat("</b>", n); }, 200},
      {"font", [](std::size_t n) { return Repeat("<font color=/>", n) + "X" + Repeat("</font>", n); }, 200},
      {"unclosed", [](std::size_t n) { return Repeat("<b>", n) + "X"; }, 200},
      {"_x", [](std::size_t n) { return Repeat("<_x>", n) + "X" + Repeat("</_x>", n); }, 200},
      {"distinct", [](std::size_t n) {
         std::string text;
         for (std::size_t i = 0; i < n; ++i) text += "<t" + std::to_string(i) + ">";
         return text + Repeat("</i>", n);
       }, 2000},
      {"ulli", [](std::size_t n) { return Repeat("<ul><li>", n) + "X"; }, 32},
      {"elements", [](std::size_t n) { return Repeat("<b>x</b>", n); }, 6000},
      {"grid", [](std::size_t n) {
         return "<table>" + Repeat("<tr><td>x</td></tr>", n) + "<tr>" + Repeat("<td>y</td>", n) + "</tr></table>";
       }, 300},
      {"comments", [](std::size_t n) { return Repeat("<!-- x", n); }, 2000},
      {"dashes", [](std::size_t n) { return Repeat("<!-- -- - -", n); }, 2000},
      {"values", [](std::size_t n) { return Repeat("<font face=\"a><b>\">x</font>", n); }, 2000},
      {"end-tags", [](std::size_t n) { return Repeat("</b title=\">\">", n); }, 2000},
      {"past-ends", [](std::size_t n) { return Repeat("<p><font face=\"a></p>", n) + "\""; }, 2000},
      {"open-value", [](std::size_t n) { return Repeat("<b>k<font face=\"</b>x</b>", n); }, 2000},
      {"own-end", [](std::size_t n) { return Repeat("<font face=\"a></font>b", n) + "\""; }, 2000},
      {"scripts", [](std::size_t n) { return Repeat("<script>x", n) + Repeat("<style>x", n); }, 2000},
      {"script-ends", [](std::size_t n) { return Repeat("<script>x</y", n) + ">" + Repeat("</x>", n); }, 2000},
      {"references", [](std::size_t n) { return Repeat("&#x110000;&#12354;&", n); }, 2000},
      {"amp-pieces", [](std::size_t n) { return Repeat("a & b &<b>c &<br>&</b>", n); }, 2000},
      {"amp-piece", [](std::size_t n) { return Repeat("a & b ", n) + "&<span>" + Repeat("c &", n) + "</span>"; }, 2000},
      {"attributes", [](std::size_t n) { return "<td" + Repeat(" colspan=\"99999999999\"", n) + ">"; }, 2000},
      {"text", [](std::size_t n) { return Repeat("ten bytes ", n); }, 20000},
  };
  // The page's limits with the character bound lifted to the largest size_t, so the whole text is
  // rewritten; the other limits stay.
  MarkupLimits whole = PageTextLimits();
  whole.maxCharacters = static_cast<std::size_t>(-1);
  std::printf("%-11s %10s %12s %12s   %s\n", "shape", "bytes", "whole (ms)", "page (ms)", "each tenfold size: time x");
  for (const TextShape& shape : shapes) {
    if (!only.empty() && only != shape.name) continue;
    double previous = 0;
    std::string ratios;
    // With "br" at 200: 200, 2,000 and 20,000 tags of each kind.
    for (const std::size_t scale : {shape.size, shape.size * 10, shape.size * 100}) {
      const std::string text = shape.text(scale);
      // A start no time can exceed, so the first round always replaces it.
      double best[2] = {1e9, 1e9};
      for (int round = 0; round < 3; ++round) {
        for (int limits = 0; limits < 2; ++limits) {
          const auto start = std::chrono::steady_clock::now();
          const MarkupRewrite rewrite = RewriteMarkup(text, limits == 0 ? whole : PageTextLimits(), nullptr);
          const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
          // A rewrite that adds more than 65,536 bytes to its input stops the whole run, rather
          // than being printed as a time.
          if (rewrite.text.size() > text.size() + 65536) std::abort();
          best[limits] = std::min(best[limits], ms);
        }
      }
      std::printf("%-11s %10zu %12.3f %12.3f\n", shape.name, text.size(), best[0], best[1]);
      // Only the whole column is compared. to_string gives six decimals and four characters are
      // kept, e.g. 10.3125 prints "10.3". Linear shows as about 10.
      if (previous > 0) ratios += " " + std::to_string(best[0] / previous).substr(0, 4);
      previous = best[0];
    }
    std::printf("%-11s %36s  %s\n", "", "", ratios.c_str());
  }
  return 0;
}

constexpr const char* kUsage =
    "Usage: bench-quenlo-markup PROGRAM... [--shape NAME] [--timeout SECONDS] [--limit-mb MB] [--dir FOLDER]\n"
    "       bench-quenlo-markup --rewrite [--shape NAME]\n"
    "Starts each launcher PROGRAM (a build of Quenlo) from a media folder whose Setup.ini holds a hostile\n"
    "page text or label, on a private X server, and prints the time to its first screen and its peak\n"
    "memory; a run that shows nothing says how it ended (a crash, or no screen within the time).\n"
    "\n"
    "  --shape NAME       only this shape (default: all of them, with the sample media's texts first)\n"
    "  --timeout SECONDS  how long to wait for a screen (default 60)\n"
    "  --limit-mb MB      the programs' address space (default: no limit)\n"
    "  --dir FOLDER       the runs work in a new folder inside FOLDER (default: the temporary folder)\n"
    "  --rewrite          time the rewriting of each shape's text in this process instead, at a size,\n"
    "                     ten and a hundred times it, whole and with a page's bound on its size\n"
    "  --help             show this text\n";

}  // namespace

int main(int argc, char** argv) {
  bench::CommandLine args(argc, argv);
  std::vector<std::string> programs;
  std::string only;
  std::string value;
  double timeout = 60;
  long limitMb = 0;
  bool rewrite = false;
  fs::path parent = fs::temp_directory_path();
  while (!args.Done() && !args.Failed()) {
    if (args.Switch("--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (args.Switch("--rewrite")) {
      rewrite = true;
    } else if (args.Option("--shape", value)) {
      only = value;
    } else if (args.Option("--timeout", value)) {
      // Text that is not a number gives 0, so the first poll without a screen ends the run as "no
      // screen".
      timeout = std::atof(value.c_str());
    } else if (args.Option("--limit-mb", value)) {
      // Zero or less means no limit, as the child sets one only above zero.
      limitMb = std::atol(value.c_str());
    } else if (args.Option("--dir", value)) {
      parent = value;
    } else if (!args.Peek().empty() && args.Peek()[0] == '-') {
      args.Fail("unknown argument " + args.Take());
    } else {
      programs.push_back(args.Take());
    }
  }
  // Programs are needed only without --rewrite; with it, any given are ignored.
  if (!args.Failed() && !rewrite && programs.empty()) args.Fail("no launcher program to run");
  if (args.Failed()) {
    std::fprintf(stderr, "bench-quenlo-markup: %s\nTry 'bench-quenlo-markup --help'.\n", args.Error().c_str());
    return 2;
  }
  if (rewrite) return RunRewrites(only);
  return RunScreens(programs, only, timeout, limitMb, parent);
}
