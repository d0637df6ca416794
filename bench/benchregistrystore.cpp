// bench-registry-store: whether one access of the launcher's registry store costs time in
// proportion to the store. Every access reads the whole store file; each shape of store is written
// at a base size and at ten times it, and one value is read from it; the program prints the median
// time of a read and the ratio of the two, which stays near 10 when the cost is linear:
//   values    one key of many values (each name set twice, the later line counting);
//   keys      many keys of a few values each;
//   roots     many sections under roots of no known name, kept but never read;
//   abbreviated  many keys in sections that spell their root "HKLM";
//   doublebyte   many keys and values named in code page 932 (表, ソ, ェ), read in that code page,
//                where names are split and compared by character.
//   deep      one key as many levels deep as the store's size allows;
//   deep-saved   the same store, with one value written to it (the whole store is saved).
// First a store at the largest size read (16 MiB, many keys): the time of a read and the peak
// memory it takes.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/commandline.h"
#include "bench/timings.h"
#include "platform/win32/osprofile.h"
#include "platform/win32/registry.h"
#include "platform/win32/registrystore.h"

namespace {

namespace fs = std::filesystem;

constexpr double kLinearLimit = 15.0;  // "near 10": ten times the store against the base
constexpr std::size_t kLargestStore = std::size_t{16} << 20;

constexpr const char* kUsage =
    "Usage: bench-registry-store [options]\n"
    "Reads one value from a registry store at the largest size read (16 MiB), then writes stores\n"
    "of several shapes at a base size and at ten times it, reads one value from each (or saves one),\n"
    "and reports\n"
    "how the time of a read grows.\n"
    "\n"
    "  --size N     base size of each store in bytes (default 1M, at most 1.6M; k = 1024)\n"
    "  --runs N     reads of each store; the median time is reported (default 3)\n"
    "  --only NAME  only one shape (values, keys, roots, abbreviated, doublebyte, deep, deep-saved)\n"
    "  --no-bound   leave out the store at the largest size\n"
    "  --dir DIR    where the stores are written (default: the temporary folder)\n"
    "  --help       show this text\n"
    "\n"
    "Exit status: 0 when every ratio stays within 15, 1 when one does not or a read fails, 2 for a\n"
    "usage error.\n";

const std::string kHeader = "; registry store of the launcher's platform layer\n";

std::string Values(std::size_t bytes)
{
    std::string text = kHeader + "[HKEY_LOCAL_MACHINE\\Software\\Bench]\n";
    for (int i = 0; text.size() < bytes; ++i) {
        text += "Value" + std::to_string(i) + "=sz:first\n";
        text += "VALUE" + std::to_string(i) + "=sz:second\n";
    }
    return text + "[HKEY_LOCAL_MACHINE\\Software\\Tavon]\nLog=dword:0x1\n";
}

std::string Keys(std::size_t bytes)
{
    std::string text = kHeader;
    for (int i = 0; text.size() < bytes; ++i)
        text += "[HKEY_LOCAL_MACHINE\\Software\\Bench\\Key" + std::to_string(i) + "]\nA=sz:a\nB=dword:0x2\nC=binary:0102\n";
    return text + "[HKEY_LOCAL_MACHINE\\Software\\Tavon]\nLog=dword:0x1\n";
}

std::string Roots(std::size_t bytes)
{
    std::string text = kHeader;
    for (int i = 0; text.size() < bytes; ++i) text += "[Root" + std::to_string(i) + "\\Key]\nA=sz:a\n";
    return text + "[HKEY_LOCAL_MACHINE\\Software\\Tavon]\nLog=dword:0x1\n";
}

std::string Abbreviated(std::size_t bytes)
{
    std::string text = kHeader;
    for (int i = 0; text.size() < bytes; ++i) text += "[HKLM\\Software\\Bench\\Key" + std::to_string(i) + "]\nA=sz:a\n";
    return text + "[HKLM\\Software\\Tavon]\nLog=dword:0x1\n";
}

// Names in code page 932: 表 (0x95 0x5C) and ソ (0x83 0x5C) end in the byte of "\", ェ (0x83 0x46)
// in that of "F".
std::string DoubleByte(std::size_t bytes)
{
    std::string text = kHeader;
    for (int i = 0; text.size() < bytes; ++i)
        text += "[HKEY_LOCAL_MACHINE\\Software\\\x95\x5C\\\x83\x5C" + std::to_string(i) + "\x83\x46]\n\x95\x5C=sz:a\n\x83\x46" "F=sz:b\n";
    return text + "[HKEY_LOCAL_MACHINE\\Software\\Tavon]\nLog=dword:0x1\n";
}

std::string Deep(std::size_t bytes)
{
    std::string text = kHeader + "[HKEY_LOCAL_MACHINE\\Software\\Bench";
    while (text.size() < bytes) text += "\\k";
    return text + "]\nA=sz:a\n[HKEY_LOCAL_MACHINE\\Software\\Tavon]\nLog=dword:0x1\n";
}

// One read of the value that every shape ends with: the whole store is read for it.
bool ReadOnce(double& seconds)
{
    const auto start = std::chrono::steady_clock::now();
    HKEY key = nullptr;
    bool ok = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tavon", 0, KEY_READ, &key) == ERROR_SUCCESS;
    DWORD value = 0, size = sizeof value, type = 0;
    ok = ok && RegQueryValueExA(key, "Log", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS && value == 1;
    if (key != nullptr) RegCloseKey(key);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok;
}

// One value written beside the one that every shape ends with: the whole store is read and saved.
bool SaveOnce(double& seconds)
{
    const auto start = std::chrono::steady_clock::now();
    HKEY key = nullptr;
    bool ok = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tavon", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS;
    const DWORD value = 2;
    ok = ok && RegSetValueExA(key, "Saved", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) == ERROR_SUCCESS;
    if (key != nullptr) RegCloseKey(key);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok;
}

struct Measured {
    bool ok = true;
    double seconds = 0;  // median of the reads
};

Measured Measure(const std::string& file, const std::string& content, int runs, bool (*access)(double&) = ReadOnce)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    std::vector<double> times;
    Measured m;
    for (int i = 0; i < runs; ++i) {
        double seconds = 0;
        if (!access(seconds)) {
            m.ok = false;
            std::printf("  an access failed: %s\n", platform::win32::RegistryStoreProblem().c_str());
            return m;
        }
        times.push_back(seconds);
    }
    m.seconds = bench::Median(std::move(times));
    return m;
}

long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bench::CommandLine args(argc, argv);
    std::uint64_t size = 1 << 20, runs = 3;
    std::string only, value, dir = fs::temp_directory_path().string();
    bool bound = true;
    while (!args.Done() && !args.Failed()) {
        if (args.Switch("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (args.Switch("--no-bound")) {
            bound = false;
        } else if (args.CountOrZeroOption("--size", 1024, size) || args.CountOrZeroOption("--runs", 1000, runs)) {
        } else if (args.Option("--only", value)) {
            only = value;
        } else if (args.Option("--dir", value)) {
            dir = value;
        } else {
            args.Fail("unknown argument " + args.Peek());
        }
    }
    struct Shape {
        const char* name;
        std::string (*make)(std::size_t);
        const char* profile;  // the OS-facts profile it is read under, when it needs one
        bool (*access)(double&) = ReadOnce;
    };
    const Shape shapes[] = {{"values", Values, nullptr},
                            {"keys", Keys, nullptr},
                            {"roots", Roots, nullptr},
                            {"abbreviated", Abbreviated, nullptr},
                            {"doublebyte", DoubleByte, "codepage=932\n"},
                            {"deep", Deep, nullptr},
                            {"deep-saved", Deep, nullptr, SaveOnce}};
    const bool known = only.empty() || std::any_of(std::begin(shapes), std::end(shapes), [&](const Shape& s) { return only == s.name; });
    if (args.Failed() || size == 0 || size * 10 > kLargestStore || runs == 0 || !known) {
        std::fprintf(stderr, "bench-registry-store: %s\nTry 'bench-registry-store --help'.\n",
                     args.Failed() ? args.Error().c_str()
                                   : "give --size above 0 and at most 1.6M, --runs above 0 and --only one of the shapes");
        return 2;
    }
    const fs::path folder = fs::path(dir) / ("bench-registry-store-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string file = (folder / "registry.txt").string();
    setenv(platform::win32::kRegistryVariable, file.c_str(), 1);

    bool linear = true, ok = true;
    // The store at the bound first, so that the peak memory before it is the program's own.
    if (bound) {
        const long before = PeakKiB();
        const Measured read = Measure(file, Keys(kLargestStore - 4096), 1);
        if (read.ok)
            std::printf("at the bound (%zu bytes): a read in %.4f s, peak memory %ld MiB (%ld MiB before)\n", kLargestStore - 4096,
                        read.seconds, PeakKiB() / 1024, before / 1024);
        ok = read.ok;
    }
    for (const Shape& shape : shapes) {
        if (!only.empty() && only != shape.name) continue;
        const std::string profile = (folder / "profile.txt").string();
        const char* earlierProfile = std::getenv(platform::win32::kProfileVariable);
        const std::string earlier = earlierProfile != nullptr ? earlierProfile : "";
        if (shape.profile != nullptr) {
            std::ofstream(profile) << shape.profile;
            setenv(platform::win32::kProfileVariable, profile.c_str(), 1);
            platform::win32::ReloadProfile();
        }
        const std::string base = shape.make(size), tenfold = shape.make(size * 10);
        const Measured small = Measure(file, base, static_cast<int>(runs), shape.access);
        const Measured large = small.ok ? Measure(file, tenfold, static_cast<int>(runs), shape.access) : Measured{false, 0};
        if (shape.profile != nullptr) {
            if (earlierProfile != nullptr) setenv(platform::win32::kProfileVariable, earlier.c_str(), 1);
            else unsetenv(platform::win32::kProfileVariable);
            platform::win32::ReloadProfile();
        }
        if (!small.ok || !large.ok) {
            ok = false;
            continue;
        }
        const double ratio = large.seconds / std::max(small.seconds, 1e-6);
        std::printf("%-12s %10zu bytes %8.4f s   %10zu bytes %8.4f s   ratio %.1f (%s)\n", shape.name, base.size(), small.seconds,
                    tenfold.size(), large.seconds, ratio, ratio <= kLinearLimit ? "linear" : "grows faster than the store");
        linear = linear && ratio <= kLinearLimit;
    }
    std::error_code error;
    fs::remove_all(folder, error);
    std::printf("\n%s\n", !ok ? "a read failed" : linear ? "every shape grows linearly" : "a shape grows faster than its store");
    return ok && linear ? 0 : 1;
}
