// bench-log-escape: whether the debug log's escaping of control characters costs time in
// proportion to the text it is given. A text of ordinary words with a control character every few
// bytes (a line feed, an escape, DEL, and C1 in the code pages that have it) is escaped at a base
// size and at ten times it, in the code pages of a western, a UTF-8, a Latin-1 and a Big5 system;
// the program prints the median times and their ratio, which stays near 10 when the cost is linear.
#include <algorithm>
#include <cstdio>
#include <string>

#include "bench/commandline.h"
#include "bench/timings.h"
#include "logescape.h"

namespace {

constexpr double kLinearLimit = 15.0;  // "near 10": ten times the text against the base

constexpr const char* kUsage =
    "Usage: bench-log-escape [options]\n"
    "Escapes the control characters of synthetic log texts at a base size and at ten times it in\n"
    "four code pages, and reports how the time grows.\n"
    "\n"
    "  --size N   base size of the text in bytes (default 1M; k = 1024)\n"
    "  --runs N   runs of each escape; the median time is reported (default 5)\n"
    "  --help     show this text\n"
    "\n"
    "Exit status: 0 when every ratio stays within 15, 1 when one does not, 2 for a usage error.\n";

std::string Text(std::size_t bytes)
{
    const std::string piece = "D:\\Files\\caf\xC3\xA9 \xE6\x97\xA5.txt\nQuenlo::\x1B[2J\x7F\xC2\x85\x85\x80 ";
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes) text += piece;
    return text;
}

double Median(const std::string& text, UINT codePage, int runs, std::size_t& written)
{
    return bench::Median(bench::TimeRuns(runs, [&] { written = LogSafeText(text, codePage).size(); }));
}

}  // namespace

int main(int argc, char** argv)
{
    bench::CommandLine args(argc, argv);
    std::uint64_t size = 1 << 20, runs = 5;
    while (!args.Done() && !args.Failed()) {
        if (args.Switch("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (args.CountOrZeroOption("--size", 1024, size) || args.CountOrZeroOption("--runs", 1000, runs)) {
        } else {
            args.Fail("unknown argument " + args.Peek());
        }
    }
    if (args.Failed() || size == 0 || runs == 0) {
        std::fprintf(stderr, "bench-log-escape: %s\nTry 'bench-log-escape --help'.\n",
                     args.Failed() ? args.Error().c_str() : "give --size and --runs above 0");
        return 2;
    }
    const std::string base = Text(size), tenfold = Text(size * 10);
    bool linear = true;
    for (UINT codePage : {1252u, 65001u, 28591u, 950u}) {
        std::size_t writtenBase = 0, writtenTenfold = 0;
        const double small = Median(base, codePage, static_cast<int>(runs), writtenBase);
        const double large = Median(tenfold, codePage, static_cast<int>(runs), writtenTenfold);
        const double ratio = large / std::max(small, 1e-9);
        std::printf("code page %5u  %9zu bytes %8.4f s (%9zu written)  %9zu bytes %8.4f s (%9zu written)  ratio %.1f (%s)\n",
                    codePage, base.size(), small, writtenBase, tenfold.size(), large, writtenTenfold, ratio,
                    ratio <= kLinearLimit ? "linear" : "grows faster than the text");
        linear = linear && ratio <= kLinearLimit;
    }
    std::printf("\n%s\n", linear ? "every code page grows linearly" : "a code page grows faster than its text");
    return linear ? 0 : 1;
}
