// bench-expansion: whether %NAME% expansion costs time in proportion to the text it is given.
// Each case is a set of values that an expanding resolver answers (as the language strings do),
// expanded at a base size and at ten times it, both below the expansion's ceiling of what it
// produces; the program prints the median time, the work the
// expansion counted and the ratio of the two times, which stays near 10 when the cost is linear:
//   repeated   one value that says %A% over and over (A a single letter);
//   dollars    one value of "$%A%$" pairs, each piece of text between references holding dollars;
//   distinct   one value that names as many distinct names, each a short text;
//   cycle      names that all refer to each other, each value naming every one of them;
//   chains     chains of fifty names, each naming the next, the first of each named by one value.
// Then the repeated reference alone at 480 KB, 1.9 MB and 8 MB.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "bench/commandline.h"
#include "bench/timings.h"
#include "expandstring.h"

namespace {

constexpr double kLinearLimit = 15.0;  // "near 10": ten times the text against the base

constexpr const char* kUsage =
    "Usage: bench-expansion [options]\n"
    "Expands synthetic texts of %NAME% references at a base size and at ten times it, and reports\n"
    "how the time grows, then the repeated reference at 480 KB, 1.9 MB and 8 MB.\n"
    "\n"
    "  --size N     base size of each case's text in bytes (default 480k; k = 1024)\n"
    "  --runs N     runs of each expansion; the median time is reported (default 3)\n"
    "  --only NAME  only one case (repeated, dollars, distinct, cycle, chains)\n"
    "  --help       show this text\n"
    "\n"
    "Exit status: 0 when every ratio stays within 15, 1 when one does not, 2 for a usage error.\n";

using Values = std::map<CStdStr, CStdStr>;

// Answers each name's value expanded, as the language strings do.
class ExpandingResolver : public Resolver {
public:
    explicit ExpandingResolver(const Values& values) : values_(values) {}
    CStdStr Lookup(const CStdStr& name) override
    {
        auto it = values_.find(name);
        return it == values_.end() ? CStdStr() : ExpandStringWithResolver(it->second, *this);
    }

private:
    const Values& values_;
};

struct Case {
    Values values;
    CStdStr text;  // what is expanded
};

std::string Repeat(const std::string& piece, std::size_t bytes)
{
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() + piece.size() <= bytes) text += piece;
    return text;
}

Case Repeated(std::size_t bytes) { return {{{"A", "a"}, {"X", Repeat("%A%", bytes)}}, "%X%"}; }

Case Dollars(std::size_t bytes) { return {{{"A", "a"}, {"X", Repeat("$%A%$ ", bytes)}}, "%X%"}; }

Case Distinct(std::size_t bytes)
{
    Case c;
    std::string all;
    for (int i = 0; all.size() < bytes; ++i) {
        const std::string name = "K" + std::to_string(i);
        c.values[name] = "<" + std::to_string(i) + ">";
        all += "%" + name + "%";
    }
    c.values["X"] = all;
    c.text = "%X%";
    return c;
}

Case Cycle(std::size_t bytes)
{
    // k names of k references each, about 6 bytes a reference: k * k * 6 bytes in all.
    std::size_t names = 1;
    while ((names + 1) * (names + 1) * 6 <= bytes) ++names;
    std::string all;
    for (std::size_t i = 0; i < names; ++i) all += "%N" + std::to_string(i) + "%";
    Case c;
    for (std::size_t i = 0; i < names; ++i) c.values["N" + std::to_string(i)] = all;
    c.text = "[%N0%]";
    return c;
}

Case Chains(std::size_t bytes)
{
    constexpr int kLength = 50;
    Case c;
    std::string heads;
    std::size_t size = 0;
    for (int chain = 0; size < bytes; ++chain) {
        const std::string prefix = "C" + std::to_string(chain) + "_";
        for (int i = 0; i < kLength; ++i) {
            std::string value = "." + (i + 1 < kLength ? "%" + prefix + std::to_string(i + 1) + "%" : std::string("end"));
            size += value.size();
            c.values[prefix + std::to_string(i)] = value;
        }
        heads += "%" + prefix + "0%";
    }
    c.values["X"] = heads;
    c.text = "%X%";
    return c;
}

struct Run {
    double seconds = 0;
    ExpansionWork work;
    std::size_t output = 0;
};

Run Measure(const Case& c, int runs)
{
    Run run;
    // The resolver keeps nothing between expansions: one serves every run.
    ExpandingResolver resolver(c.values);
    run.seconds = bench::Median(bench::TimeRuns(runs, [&] { run.output = ExpandStringWithResolver(c.text, resolver).size(); }));
    run.work = LastExpansionWork();
    return run;
}

std::size_t TextBytes(const Case& c)
{
    std::size_t bytes = c.text.size();
    for (const auto& [name, value] : c.values) bytes += value.size();
    return bytes;
}

void Print(const char* label, const Case& c, const Run& run)
{
    std::printf("  %-10s %10zu bytes  %9.4f s  lookups %8zu  read %9zu  produced %9zu  output %9zu\n", label, TextBytes(c),
                run.seconds, run.work.lookups, run.work.read, run.work.produced, run.output);
}

}  // namespace

int main(int argc, char** argv)
{
    // Each line as it is measured: a slow case shows how far the others got.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bench::CommandLine args(argc, argv);
    std::uint64_t size = 480 * 1024, runs = 3;
    std::string only, value;
    while (!args.Done() && !args.Failed()) {
        if (args.Switch("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (args.CountOrZeroOption("--size", 1024, size) || args.CountOrZeroOption("--runs", 1000, runs)) {
        } else if (args.Option("--only", value)) {
            only = value;
        } else {
            args.Fail("unknown argument " + args.Peek());
        }
    }
    // Each case's base is the size given, divided so that ten times it produces less than the
    // expansion's ceiling: a case stopped there would do less work than its text asks for.
    struct Kind {
        const char* name;
        Case (*make)(std::size_t);
        std::size_t divisor;
    };
    const Kind kinds[] = {{"repeated", Repeated, 1}, {"dollars", Dollars, 1}, {"distinct", Distinct, 2}, {"cycle", Cycle, 1}, {"chains", Chains, 4}};
    const bool known = only.empty() || std::any_of(std::begin(kinds), std::end(kinds), [&](const Kind& k) { return only == k.name; });
    if (args.Failed() || size == 0 || runs == 0 || !known) {
        std::fprintf(stderr, "bench-expansion: %s\nTry 'bench-expansion --help'.\n",
                     args.Failed() ? args.Error().c_str() : "give --size and --runs above 0 and --only one of the cases");
        return 2;
    }

    bool linear = true;
    for (const Kind& kind : kinds) {
        if (!only.empty() && only != kind.name) continue;
        std::printf("%s\n", kind.name);
        const Case base = kind.make(size / kind.divisor), tenfold = kind.make(size / kind.divisor * 10);
        const Run small = Measure(base, static_cast<int>(runs)), large = Measure(tenfold, static_cast<int>(runs));
        Print("base", base, small);
        Print("10x", tenfold, large);
        const double ratio = large.seconds / std::max(small.seconds, 1e-6);
        std::printf("  time ratio %.1f (%s)\n", ratio, ratio <= kLinearLimit ? "linear" : "grows faster than the text");
        linear = linear && ratio <= kLinearLimit;
    }
    if (only.empty() || only == "repeated") {
        std::printf("repeated, at the sizes of the report\n");
        for (const auto& [label, bytes] : {std::pair{"480 KB", 480u * 1024}, {"1.9 MB", 1900u * 1024}, {"8 MB", 8u << 20}}) {
            const Case c = Repeated(bytes);
            Print(label, c, Measure(c, static_cast<int>(runs)));
        }
    }
    std::printf("\n%s\n", linear ? "every case grows linearly" : "a case grows faster than its text");
    return linear ? 0 : 1;
}
