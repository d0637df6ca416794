// FileOp::Copy of a media tree against `cp -r --preserve=mode,timestamps`: synthetic trees of mixed
// file sizes are copied file by file as the launcher's copy thread does (folders made with
// FileOp::DirectoryExists, files copied with flags 12, FileOp::FlushCopies at the end of the
// walk), and by cp; each way runs several times into a fresh destination, with warm caches and
// with caches dropped before each run, and the medians are compared. The walk is timed without
// its flush, as cp's copy is without a sync; the flush is shown beside a `sync` after cp. The
// system calls of one more copy each way are counted with `strace -f -c` when strace is there.
// The trees are made by a child process, so the peak memory that grows during the copies is the
// copy's own.
//
//   bench-fileop-copy [--files N --megabytes N [--per-folder N]] [--runs 3] [--cache warm|cold|both]
//                     [--dir FOLDER] [--quick]
//
// Without --files it runs the three standard trees: 2,000 files / 200 MB, 20,000 files / 20 MB and
// 60,000 files / 60 MB in folders of 500. Dropping caches needs root; without it the cold runs are
// left out.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/commandline.h"
#include "bench/pseudorandom.h"
#include "bench/timings.h"
#include "fileop.h"
#include "platform/win32/drivetable.h"

namespace fs = std::filesystem;

namespace {

constexpr double kTimeTarget = 1.3;
constexpr double kCallTarget = 1.5;

struct Tree {
    std::string name;
    std::size_t files;
    std::uint64_t megabytes;
    std::size_t perFolder;  // 0: spread over 40 folders of 3 subfolders each
};

long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Sizes with many small files, some medium and a few large ones, scaled to the total.
std::vector<std::uint64_t> FileSizes(std::size_t count, std::uint64_t total)
{
    bench::PseudoRandom random(20261214);
    std::vector<double> weights(count);
    for (double& w : weights) {
        std::uint32_t pick = random.Next() % 100;
        if (pick < 70) w = 1 + random.Next() % 16;
        else if (pick < 95) w = 64 + random.Next() % 448;
        else w = 1500 + random.Next() % 2500;
    }
    double sum = 0;
    for (double w : weights) sum += w;
    std::vector<std::uint64_t> sizes(count);
    for (std::size_t i = 0; i < count; ++i) sizes[i] = static_cast<std::uint64_t>(weights[i] / sum * static_cast<double>(total));
    return sizes;
}

void MakeTree(const fs::path& root, const Tree& tree)
{
    std::vector<std::uint64_t> sizes = FileSizes(tree.files, tree.megabytes * 1000 * 1000);
    std::string chunk(1 << 20, '\0');
    bench::PseudoRandom random(7);
    for (char& c : chunk) c = static_cast<char>(random.Next());
    for (std::size_t i = 0; i < tree.files; ++i) {
        fs::path folder = tree.perFolder != 0 ? root / ("Folder" + std::to_string(i / tree.perFolder))
                                              : root / ("Folder" + std::to_string(i % 40)) / ("Sub" + std::to_string(i % 3));
        fs::create_directories(folder);
        std::ofstream out(folder / ("file" + std::to_string(i) + ".bin"), std::ios::binary);
        for (std::uint64_t left = sizes[i]; left > 0;) {
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
            out.write(chunk.data(), static_cast<std::streamsize>(n));
            left -= n;
        }
    }
}

// Runs work in a child process; true when it succeeded.
bool InChild(const std::function<bool()>& work)
{
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) _exit(work() ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs a program; its standard output and errors go to /dev/null.
bool Run(const std::vector<std::string>& command)
{
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every file below root, by its path relative to root, until onFile answers false.
bool WalkFiles(const CStdStr& root, const CStdStr& relative, const std::function<bool(const CStdStr&)>& onFile)
{
    PathObject pattern(root + (relative.empty() ? CStdStr() : "\\" + relative) + "\\*");
    for (DirIterator it(pattern); it.IsValid(); it.Next()) {
        if (it.IsDots()) continue;
        CStdStr entry = relative.empty() ? it.GetFileName() : relative + "\\" + it.GetFileName();
        bool more = (it.GetFindData().dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? WalkFiles(root, entry, onFile) : onFile(entry);
        if (!more) return false;
    }
    return true;
}

// Copies every file of the tree the way the copy thread does; answers false on the first failure.
bool CopyWithFileOp(const CStdStr& source, const CStdStr& destination)
{
    bool ok = true;
    WalkFiles(source, "", [&](const CStdStr& relative) {
        PathObject target(destination + "\\" + relative);
        if (!FileOp::DirectoryExists(target, true) || !FileOp::Copy(PathObject(source + "\\" + relative), target, 12)) ok = false;
        return ok;
    });
    return ok;
}

bool CopyWithCp(const fs::path& source, const fs::path& destination)
{
    return Run({"cp", "-r", "--preserve=mode,timestamps", source.string(), destination.string()});
}

bool DropCaches()
{
    sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    drop << "3\n";
    drop.flush();
    return static_cast<bool>(drop);
}

std::string ThisProgram()
{
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).string();
}

bool HaveStrace() { return Run({"strace", "-V"}); }

// The system calls of a command, from the total line of `strace -f -c`; 0 when not counted.
long CountCalls(const fs::path& work, std::vector<std::string> command)
{
    fs::path report = work / "strace.txt";
    command.insert(command.begin(), {"strace", "-f", "-c", "-o", report.string()});
    if (!Run(command)) return 0;
    std::ifstream in(report);
    long calls = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) words.push_back(word);
        if (words.size() >= 4 && words.back() == "total") calls = std::atol(words[3].c_str());
    }
    fs::remove(report);
    return calls;
}

struct Figures {
    double fileOp = 0, flush = 0, cp = 0, cpSync = 0;
};

struct Outcome {
    bool ok = true;
    bool met = true;
};

Figures TimeCopies(const fs::path& work, std::uint64_t runs, bool cold, bool& ok)
{
    std::vector<double> fileOp, flush, cp, cpSync;
    for (std::uint64_t run = 0; run < runs && ok; ++run) {
        fs::remove_all(work / "byfileop");
        fs::remove_all(work / "bycp");
        sync();
        if (cold) DropCaches();
        auto start = std::chrono::steady_clock::now();
        ok = CopyWithFileOp("C:\\media", "C:\\byfileop");
        fileOp.push_back(Seconds(start));
        start = std::chrono::steady_clock::now();
        ok = FileOp::FlushCopies() && ok;
        flush.push_back(Seconds(start));
        if (!ok) std::fprintf(stderr, "FileOp::Copy failed\n");
        sync();
        if (cold) DropCaches();
        start = std::chrono::steady_clock::now();
        if (ok && !CopyWithCp(work / "media", work / "bycp")) {
            std::fprintf(stderr, "cp failed\n");
            ok = false;
        }
        cp.push_back(Seconds(start));
        start = std::chrono::steady_clock::now();
        sync();
        cpSync.push_back(Seconds(start));
    }
    return {bench::Median(fileOp), bench::Median(flush), bench::Median(cp), bench::Median(cpSync)};
}

Outcome Measure(const fs::path& work, const Tree& tree, std::uint64_t runs, const std::vector<bool>& caches, bool strace)
{
    Outcome outcome;
    fs::remove_all(work / "media");
    std::printf("\n%s: making the tree in %s\n", tree.name.c_str(), work.c_str());
    if (!InChild([&] {
            MakeTree(work / "media", tree);
            return true;
        })) {
        std::fprintf(stderr, "the tree could not be made\n");
        return {false, false};
    }
    long peakBefore = PeakKilobytes();
    for (bool cold : caches) {
        Figures f = TimeCopies(work, runs, cold, outcome.ok);
        if (!outcome.ok) return outcome;
        double ratio = f.fileOp / f.cp;
        outcome.met = outcome.met && ratio <= kTimeTarget;
        std::printf("  %s caches: FileOp::Copy %.3f s, cp -r %.3f s, ratio %.2f (target: at most %.2f); "
                    "flush %.3f s, sync after cp %.3f s (median of %llu)\n",
                    cold ? "cold" : "warm", f.fileOp, f.cp, ratio, kTimeTarget, f.flush, f.cpSync, static_cast<unsigned long long>(runs));
    }
    if (strace) {
        fs::remove_all(work / "byfileop");
        fs::remove_all(work / "bycp");
        long ours = CountCalls(work, {ThisProgram(), "--copy-only"});
        long theirs = CountCalls(work, {"cp", "-r", "--preserve=mode,timestamps", (work / "media").string(), (work / "bycp").string()});
        if (ours > 0 && theirs > 0) {
            double per = static_cast<double>(ours) / static_cast<double>(tree.files);
            double cpPer = static_cast<double>(theirs) / static_cast<double>(tree.files);
            outcome.met = outcome.met && per <= kCallTarget * cpPer;
            std::printf("  system calls per file: FileOp::Copy %.1f, cp -r %.1f, ratio %.2f (target: at most %.2f)\n", per, cpPer,
                        per / cpPer, kCallTarget);
        } else {
            std::printf("  system calls: not counted (strace failed)\n");
        }
    }
    std::printf("  peak memory: %ld KB before the copies, %ld KB after\n", peakBefore, PeakKilobytes());
    fs::remove_all(work / "byfileop");
    fs::remove_all(work / "bycp");
    fs::remove_all(work / "media");
    return outcome;
}

constexpr const char* kUsage =
    "Usage: bench-fileop-copy [--files N --megabytes N [--per-folder N]] [--runs N] [--cache warm|cold|both]\n"
    "                         [--dir FOLDER] [--quick]\n"
    "Copies synthetic media trees file by file with the launcher engine's FileOp::Copy and with\n"
    "`cp -r --preserve=mode,timestamps`, and prints both medians, their ratio (target at most 1.5) and\n"
    "the peak memory before and after the copies.\n"
    "\n"
    "  --files N, --megabytes N  one tree of N files and N MB (default: 2,000 files / 200 MB,\n"
    "                            20,000 / 20 MB and 60,000 / 60 MB)\n"
    "  --per-folder N            files per folder of that tree\n"
    "  --quick                   one tree of 200 files / 20 MB\n"
    "  --runs N                  runs of each copy; medians are compared (default 3)\n"
    "  --cache warm|cold|both    with warm caches, with caches dropped before each run (needs\n"
    "                            root), or both (default)\n"
    "  --dir FOLDER              where the trees are made (default: the temporary folder)\n"
    "  --help                    show this text\n";

}  // namespace

int main(int argc, char** argv)
{
    bench::CommandLine args(argc, argv);
    std::uint64_t files = 0, megabytes = 0, perFolder = 0, runs = 3;
    std::string dir = fs::temp_directory_path().string(), cache = "both", value;
    bool quick = false, copyOnly = false;
    while (!args.Done() && !args.Failed()) {
        if (args.Switch("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (args.Switch("--quick")) {
            quick = true;
        } else if (args.Switch("--copy-only")) {
            copyOnly = true;
        } else if (args.CountOrZeroOption("--files", 1000, files) ||
                   args.CountOrZeroOption("--megabytes", 1000, megabytes) ||
                   args.CountOrZeroOption("--per-folder", 1000, perFolder) ||
                   args.CountOrZeroOption("--runs", 1000, runs)) {
        } else if (args.Option("--cache", value)) {
            cache = value;
        } else if (args.Option("--dir", value)) {
            dir = value;
        } else {
            args.Fail("unknown argument " + args.Peek());
        }
    }
    // The counted copy: run by this program under strace, on the drives it was given.
    if (copyOnly) return CopyWithFileOp("C:\\media", "C:\\byfileop") && FileOp::FlushCopies() ? 0 : 1;

    if (args.Failed() || (files == 0) != (megabytes == 0) || runs == 0 || (cache != "warm" && cache != "cold" && cache != "both")) {
        std::fprintf(stderr, "bench-fileop-copy: %s\nTry 'bench-fileop-copy --help'.\n",
                     args.Failed() ? args.Error().c_str() : "give --files and --megabytes together, --runs above 0, --cache warm, cold or both");
        return 2;
    }
    std::vector<Tree> trees;
    if (quick) trees.push_back({"200 files / 20 MB", 200, 20, 0});
    else if (files != 0) trees.push_back({std::to_string(files) + " files / " + std::to_string(megabytes) + " MB", files, megabytes, perFolder});
    else
        trees = {{"2,000 files / 200 MB", 2000, 200, 0},
                 {"20,000 files / 20 MB", 20000, 20, 0},
                 {"60,000 files / 60 MB, 500 per folder", 60000, 60, 500}};
    std::vector<bool> caches;
    if (cache != "cold") caches.push_back(false);
    if (cache != "warm") {
        if (DropCaches()) caches.push_back(true);
        else std::printf("caches cannot be dropped here: the cold runs are left out\n");
    }
    bool strace = HaveStrace();
    if (!strace) std::printf("strace is not there: system calls are not counted\n");

    fs::path work = fs::path(dir) / ("bench-fileop-copy-" + std::to_string(getpid()));
    fs::create_directories(work);
    std::string drives = "C=" + work.string();
    setenv(platform::win32::kDrivesVariable, drives.c_str(), 1);
    platform::win32::ReloadDrives();

    bool ok = true, met = true;
    for (const Tree& tree : trees) {
        Outcome outcome = Measure(work, tree, runs, caches, strace);
        ok = ok && outcome.ok;
        met = met && outcome.met;
        if (!ok) break;
    }
    fs::remove_all(work);
    if (!ok) return 1;
    std::printf("\n%s\n", met ? "every target met" : "a target was missed");
    return met ? 0 : 1;
}
