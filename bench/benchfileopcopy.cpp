// FileOp::Copy of a media tree against `cp -r --preserve=mode,timestamps`: a synthetic tree of
// mixed file sizes is copied file by file as the launcher's copy thread does (folders made with
// FileOp::MakePath, files copied with flags 12), and by cp; each way runs several times into a
// fresh destination and the medians are compared. The peak memory of the process is reported
// before and after the FileOp copies, to show that it stays flat.
//
//   bench-fileop-copy [--files 2000] [--megabytes 200] [--runs 3] [--dir FOLDER] [--quick]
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
#include <string>
#include <vector>

#include "bench/commandline.h"
#include "bench/pseudorandom.h"
#include "fileop.h"
#include "platform/win32/drivetable.h"

namespace fs = std::filesystem;

namespace {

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

void MakeTree(const fs::path& root, std::size_t count, std::uint64_t total)
{
    std::vector<std::uint64_t> sizes = FileSizes(count, total);
    std::string chunk(1 << 20, '\0');
    bench::PseudoRandom random(7);
    for (char& c : chunk) c = static_cast<char>(random.Next());
    for (std::size_t i = 0; i < count; ++i) {
        fs::path folder = root / ("Folder" + std::to_string(i % 40)) / ("Sub" + std::to_string(i % 3));
        fs::create_directories(folder);
        std::ofstream out(folder / ("file" + std::to_string(i) + ".bin"), std::ios::binary);
        for (std::uint64_t left = sizes[i]; left > 0;) {
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
            out.write(chunk.data(), static_cast<std::streamsize>(n));
            left -= n;
        }
    }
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
    pid_t child = fork();
    if (child == 0) {
        execlp("cp", "cp", "-r", "--preserve=mode,timestamps", source.c_str(), destination.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    bench::CommandLine args(argc, argv);
    std::uint64_t files = 2000, megabytes = 200, runs = 3;
    std::string dir = fs::temp_directory_path().string(), value;
    while (!args.Done() && !args.Failed()) {
        if (args.Switch("--quick")) {
            files = 200;
            megabytes = 20;
        } else if (args.Option("--files", value)) {
            files = bench::ParseCount(value, 1000).value_or(0);
        } else if (args.Option("--megabytes", value)) {
            megabytes = bench::ParseCount(value, 1000).value_or(0);
        } else if (args.Option("--runs", value)) {
            runs = bench::ParseCount(value, 1000).value_or(0);
        } else if (args.Option("--dir", value)) {
            dir = value;
        } else {
            args.Fail("unknown argument " + args.Peek());
        }
    }
    if (args.Failed() || files == 0 || megabytes == 0 || runs == 0) {
        std::fprintf(stderr, "usage: bench-fileop-copy [--files N] [--megabytes N] [--runs N] [--dir FOLDER] [--quick]\n%s\n",
                     args.Error().c_str());
        return 2;
    }

    fs::path work = fs::path(dir) / ("bench-fileop-copy-" + std::to_string(getpid()));
    fs::create_directories(work);
    std::string drives = "C=" + work.string();
    setenv(platform::win32::kDrivesVariable, drives.c_str(), 1);
    platform::win32::ReloadDrives();

    std::printf("making %llu files, %llu MB in %s\n", static_cast<unsigned long long>(files), static_cast<unsigned long long>(megabytes),
                work.c_str());
    MakeTree(work / "media", static_cast<std::size_t>(files), megabytes * 1000 * 1000);
    long peakBefore = PeakKilobytes();

    std::vector<double> fileOpTimes, cpTimes;
    for (std::uint64_t run = 0; run < runs; ++run) {
        fs::remove_all(work / "byfileop");
        fs::remove_all(work / "bycp");
        sync();
        auto start = std::chrono::steady_clock::now();
        if (!CopyWithFileOp("C:\\media", "C:\\byfileop")) {
            std::fprintf(stderr, "FileOp::Copy failed\n");
            return 1;
        }
        fileOpTimes.push_back(Seconds(start));
        sync();
        start = std::chrono::steady_clock::now();
        if (!CopyWithCp(work / "media", work / "bycp")) {
            std::fprintf(stderr, "cp failed\n");
            return 1;
        }
        cpTimes.push_back(Seconds(start));
    }
    long peakAfter = PeakKilobytes();
    double fileOp = Median(fileOpTimes), cp = Median(cpTimes);
    std::printf("FileOp::Copy  %.3f s (median of %llu)\n", fileOp, static_cast<unsigned long long>(runs));
    std::printf("cp -r         %.3f s (median of %llu)\n", cp, static_cast<unsigned long long>(runs));
    std::printf("ratio         %.2f (target: at most 1.50)\n", fileOp / cp);
    std::printf("peak memory   %ld KB before the copies, %ld KB after\n", peakBefore, peakAfter);
    fs::remove_all(work);
    return fileOp / cp <= 1.5 ? 0 : 1;
}
