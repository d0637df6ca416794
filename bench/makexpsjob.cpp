// make-xps-job: writes a synthetic XPS print job for tests, samples and the benchmark.
#include <cstdio>
#include <string>
#include <type_traits>

#include "bench/allocatortuning.h"
#include "bench/commandline.h"
#include "bench/xpsjobwriter.h"

namespace {

constexpr const char* kUsage =
    "Usage: make-xps-job [options] OUT.xps\n"
    "Writes a synthetic XPS print job: one fixed document whose pages each show an image and text\n"
    "in a font, with their resources as required-resource relationships.\n"
    "\n"
    "  --pages N           number of pages (default 1; 10k means 10000)\n"
    "  --shared            all pages use one image and one font (default)\n"
    "  --unique            every page has an image and a font of its own\n"
    "  --markup-bytes B    size of each page's markup (default 8k; k = 1024)\n"
    "  --image-bytes B     size of each PNG image (default 16k)\n"
    "  --font-bytes B      size of each font (default 4k; an opaque stand-in, not a usable font)\n"
    "  --tickets           add a job, a document and a per-page print ticket\n"
    "  --dictionaries      every page takes a brush on its image from a remote resource dictionary\n"
    "                      of its own\n"
    "  --level L           deflate level 1-9 (default: zlib's default)\n"
    "  --help              show this text\n";

int UsageError(const std::string& message)
{
    // Usage errors exit with 2, while a failed write exits with 1.
    std::fprintf(stderr, "make-xps-job: %s\n%s", message.c_str(), "Try 'make-xps-job --help'.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    bench::CommandLine line(argc, argv);
    bench::XpsJobOptions options;
    std::string output;
    std::string value;

    // Reads the `value` most recently filled by line.Option and refuses anything above `max`. It
    // casts the result to the target's own type, for example "--markup-bytes 8k" gives 8 * 1024 =
    // 8192. For --level, a thousand of 1000 makes "1k" equal 1000, which exceeds 9 and is refused.
    const auto number = [&](const std::string& name, std::uint64_t thousand, std::uint64_t max, auto& target) {
        const auto parsed = bench::ParseCount(value, thousand);
        if (!parsed || *parsed > max) {
            line.Fail("bad value for " + name + ": '" + value + "'");
            return;
        }
        target = static_cast<std::remove_reference_t<decltype(target)>>(*parsed);
    };

    while (!line.Done() && !line.Failed()) {
        if (line.Switch("--help") || line.Switch("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (line.Switch("--shared")) {
            options.sharedResources = true;
        } else if (line.Switch("--unique")) {
            options.sharedResources = false;
        } else if (line.Switch("--tickets")) {
            options.printTickets = true;
        } else if (line.Switch("--dictionaries")) {
            options.remoteDictionaries = true;
        } else if (line.Option("--pages", value)) {
            number("--pages", 1000, bench::kMaxPages, options.pages);
        } else if (line.Option("--markup-bytes", value)) {
            number("--markup-bytes", 1024, bench::kMaxPartBytes, options.markupBytes);
        } else if (line.Option("--image-bytes", value)) {
            number("--image-bytes", 1024, bench::kMaxPartBytes, options.imageBytes);
        } else if (line.Option("--font-bytes", value)) {
            number("--font-bytes", 1024, bench::kMaxPartBytes, options.fontBytes);
        } else if (line.Option("--level", value)) {
            number("--level", 1000, 9, options.compressionLevel);
        } else if (line.Failed()) {
            break;
        } else if (line.Peek().size() > 1 && line.Peek()[0] == '-') {
            line.Fail("unknown option " + line.Peek());
        } else if (output.empty()) {
            // The first argument that is not an option becomes the output; a second one fails the
            // line.
            output = line.Take();
        } else {
            line.Fail("more than one output file given");
        }
    }
    if (line.Failed()) {
        return UsageError(line.Error());
    }
    if (output.empty()) {
        return UsageError("no output file given");
    }
    // The parser accepts 0 for --pages, so the lower bound is checked here.
    if (options.pages < 1) {
        return UsageError("--pages must be at least 1");
    }

    bench::KeepFreedMemoryInProcess();
    std::string error;
    if (!bench::WriteXpsJob(output, options, error)) {
        std::fprintf(stderr, "make-xps-job: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
