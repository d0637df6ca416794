// bench-discardmanager: the stream-optimizing filter's discard bookkeeping over a long job. Pages
// go through the discard manager exactly as the filter drives it (a look-ahead of five pages, the
// discards of the oldest page asked for before the new page is analysed); each page has an image
// of its own besides two shared resources, and every 50th page uses an image of an early page
// again, so resources are announced and sent again all through the job. The time per page is
// printed for each tenth of the job: the cost of a page must not grow with its page number.
#include <atlbase.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "bench/commandline.h"
#include "discardmanager.h"
#include "platform/pipeline/channelwriter.h"
#include "platform/pipeline/jobbuilder.h"

namespace {

namespace pp = platform::pipeline;

constexpr double kGrowthLimit = 1.5;  // last tenth's time per page over the first tenth's

constexpr const char* kUsage =
    "Usage: bench-discardmanager [--pages N] [--help]\n"
    "Runs N pages (default 10k) with N distinct images through the discard manager and prints\n"
    "the time per page for each tenth of the job, and whether it stays flat (the last tenth\n"
    "within 1.5x the first).\n"
    "Exit status: 0 when every page was analysed, 1 on a failure, 2 for a usage error.\n";

std::u16string Name(const char* format, int number)
{
    char text[64];
    std::snprintf(text, sizeof text, format, number);
    return platform::text::FromUtf8(text);
}

}  // namespace

int main(int argc, char** argv)
{
    bench::CommandLine line(argc, argv);
    int pageCount = 10000;
    while (!line.Done() && !line.Failed()) {
        std::string value;
        if (line.Switch("--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (line.Option("--pages", value)) {
            auto count = bench::ParseCount(value, 1000);
            if (!count || *count < 10 || *count > 10000000) line.Fail("--pages takes a count from 10");
            else pageCount = static_cast<int>(*count);
        } else {
            line.Fail("unknown argument " + line.Peek());
        }
    }
    if (line.Failed()) {
        std::fprintf(stderr, "bench-discardmanager: %s\n%s", line.Error().c_str(), kUsage);
        return 2;
    }

    pp::JobBuilder job;
    CComPtr<IXpsDocumentConsumer> writer;
    writer.Attach(new pp::ChannelWriter(std::make_shared<pp::PartChannel>(1), job.Factory()));
    DiscardManager* created = nullptr;
    if (FAILED(DiscardManager::Create(&created))) return 1;
    CComPtr<DiscardManager> manager;
    manager.Attach(created);
    manager->SetDiscardCountDefault(5);

    auto font = job.MakeResource(pp::PartKind::Font, u"/Resources/shared.ttf", std::string(4096, 'f'));
    auto logo = job.MakeResource(pp::PartKind::Image, u"/Resources/logo.png", std::string(1024, 'l'));
    std::vector<CComPtr<pp::Part>> images;
    images.reserve(static_cast<size_t>(pageCount));
    for (int i = 1; i <= pageCount; ++i) {
        images.push_back(job.MakeResource(pp::PartKind::Image, Name("/Resources/Images/%d.png", i), std::string(256, 'i')));
    }

    std::deque<CComPtr<IFixedPage>> queue;
    std::vector<CHeapWString> discards;
    size_t announced = 0;
    const int tenth = pageCount / 10;
    std::vector<double> tenths;
    auto started = std::chrono::steady_clock::now();
    for (int number = 1; number <= pageCount; ++number) {
        std::vector<pp::Part*> resources{font, logo, images[static_cast<size_t>(number - 1)]};
        if (number % 50 == 0) resources.push_back(images[static_cast<size_t>(number / 50 - 1)]);
        CComPtr<pp::Part> part = job.AddPage(Name("/Documents/1/Pages/%d.fpage", number), "<FixedPage/>", resources);
        CComQIPtr<IFixedPage> page(part ? part->Unknown() : nullptr);
        if (!page) {
            std::fprintf(stderr, "bench-discardmanager: page %d could not be made\n", number);
            return 1;
        }
        queue.push_back(page);
        if (queue.size() > 5) {
            CComBSTR uri;
            queue.front()->GetUri(&uri);
            queue.pop_front();
            if (FAILED(manager->GetPriorPageDiscards(CHeapWString(uri.m_str), discards))) return 1;
            announced += discards.size();
        }
        HRESULT hr = manager->FindFixedPageDiscardableResources(page, writer);
        if (FAILED(hr)) {
            std::fprintf(stderr, "bench-discardmanager: page %d failed with 0x%08X\n", number, static_cast<unsigned>(hr));
            return 1;
        }
        if (number % tenth == 0 && static_cast<int>(tenths.size()) < 10) {
            const auto now = std::chrono::steady_clock::now();
            tenths.push_back(std::chrono::duration<double, std::micro>(now - started).count() / tenth);
            started = now;
        }
    }

    std::printf("%d pages, %d distinct images, %zu discards announced\n", pageCount, pageCount, announced);
    std::printf("time per page (microseconds) by tenth of the job:");
    for (double micro : tenths) std::printf(" %.1f", micro);
    std::printf("\n");
    // The first tenth is the fastest in practice (nothing announced yet); compare the last with it.
    const double growth = tenths.back() / tenths.front();
    std::printf("last tenth / first tenth: %.2f (limit %.1f): %s\n", growth, kGrowthLimit,
                growth <= kGrowthLimit ? "flat" : "GROWS with the page number");
    return 0;
}
