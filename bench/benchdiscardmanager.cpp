// bench-discardmanager: the stream-optimizing filter's discard bookkeeping over a long job. Pages
// go through the discard manager exactly as the filter drives it (a look-ahead of five pages, the
// discards of the oldest page asked for before the new page is analysed); each page has an image
// of its own besides two shared resources, and every 50th page uses an image of an early page
// again, so resources are announced and sent again all through the job. The time per page is
// printed for each tenth of the job: the cost of a page must not grow with its page number; and
// the memory that the manager itself holds at the end of the job (pages are made one at a time
// and dropped after the look-ahead, so the harness holds next to nothing).
#include <atlbase.h>
#include <malloc.h>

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
    "within 1.5x the first), and the memory that the manager holds at the end of the job.\n"
    "Exit status: 0 when every page was analysed, 1 on a failure, 2 for a usage error.\n";

std::u16string Name(const char* format, int number)
{
    char text[64];
    std::snprintf(text, sizeof text, format, number);
    return platform::text::FromUtf8(text);
}

// Bytes allocated and not yet freed in this process.
std::size_t HeapInUse()
{
    return mallinfo2().uordblks + mallinfo2().hblkhd;
}

struct JobRun {
    bool ok = false;
    std::vector<double> tenths;  // microseconds per page
    std::size_t announced = 0;
    std::size_t heldBytes = 0;   // allocated at the end of the job beyond what was at its start
};

// Makes the pages one at a time, held only while they are in the look-ahead, as the filter sees
// them; with `withManager` they go through a new manager. Only the images used again later are
// kept by the harness all through the job.
JobRun RunJob(int pageCount, bool withManager)
{
    JobRun result;
    const std::size_t heapAtStart = HeapInUse();
    pp::JobBuilder job;
    CComPtr<IXpsDocumentConsumer> writer;
    writer.Attach(new pp::ChannelWriter(std::make_shared<pp::PartChannel>(1), job.Factory()));
    CComPtr<DiscardManager> manager;
    if (withManager) {
        DiscardManager* created = nullptr;
        if (FAILED(DiscardManager::Create(&created))) return result;
        manager.Attach(created);
        manager->SetDiscardCountDefault(5);
    }

    auto font = job.MakeResource(pp::PartKind::Font, u"/Resources/shared.ttf", std::string(4096, 'f'));
    auto logo = job.MakeResource(pp::PartKind::Image, u"/Resources/logo.png", std::string(1024, 'l'));
    std::vector<CComPtr<pp::Part>> usedAgain;

    std::deque<CComPtr<IFixedPage>> queue;
    std::vector<CHeapWString> discards;
    const int tenth = pageCount / 10;
    auto started = std::chrono::steady_clock::now();
    for (int number = 1; number <= pageCount; ++number) {
        CComPtr<pp::Part> image = job.MakeResource(pp::PartKind::Image, Name("/Resources/Images/%d.png", number), std::string(256, 'i'));
        if (number <= pageCount / 50) usedAgain.push_back(image);
        std::vector<pp::Part*> resources{font, logo, image};
        if (number % 50 == 0) resources.push_back(usedAgain[static_cast<size_t>(number / 50 - 1)]);
        // A builder of its own per page, so that the harness keeps no list of every page.
        pp::JobBuilder pageJob(job.Factory());
        CComPtr<pp::Part> part = pageJob.AddPage(Name("/Documents/1/Pages/%d.fpage", number), "<FixedPage/>", resources);
        CComQIPtr<IFixedPage> page(part ? part->Unknown() : nullptr);
        if (!page) {
            std::fprintf(stderr, "bench-discardmanager: page %d could not be made\n", number);
            return result;
        }
        queue.push_back(page);
        if (queue.size() > 5) {
            CComBSTR uri;
            queue.front()->GetUri(&uri);
            queue.pop_front();
            if (manager && FAILED(manager->GetPriorPageDiscards(CHeapWString(uri.m_str), discards))) return result;
            result.announced += discards.size();
        }
        if (manager) {
            HRESULT hr = manager->FindFixedPageDiscardableResources(page, writer);
            if (FAILED(hr)) {
                std::fprintf(stderr, "bench-discardmanager: page %d failed with 0x%08X\n", number, static_cast<unsigned>(hr));
                return result;
            }
        }
        if (number % tenth == 0 && static_cast<int>(result.tenths.size()) < 10) {
            const auto now = std::chrono::steady_clock::now();
            result.tenths.push_back(std::chrono::duration<double, std::micro>(now - started).count() / tenth);
            started = now;
        }
    }
    queue.clear();
    discards.clear();
    const std::size_t heapAtEnd = HeapInUse();
    result.heldBytes = heapAtEnd > heapAtStart ? heapAtEnd - heapAtStart : 0;
    result.ok = true;
    return result;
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

    // The same pages once without the manager, then through it: what stays allocated at the end of
    // the first run is the harness's own (the names of the job), so the second run's growth less
    // the first's is what the manager keeps.
    const JobRun control = RunJob(pageCount, false);
    const JobRun run = RunJob(pageCount, true);
    if (!control.ok || !run.ok) return 1;
    const auto& tenths = run.tenths;

    std::printf("%d pages, %d distinct images, %zu discards announced\n", pageCount, pageCount, run.announced);
    std::printf("time per page (microseconds) by tenth of the job:");
    for (double micro : tenths) std::printf(" %.1f", micro);
    std::printf("\n");
    const double managerBytes = static_cast<double>(run.heldBytes) - static_cast<double>(control.heldBytes);
    std::printf("memory the manager holds at the end of the job: %.1f KiB, %.0f bytes per page\n", managerBytes / 1024.0,
                managerBytes / pageCount);
    // The first tenth is the fastest in practice (nothing announced yet); compare the last with it.
    const double growth = tenths.back() / tenths.front();
    std::printf("last tenth / first tenth: %.2f (limit %.1f): %s\n", growth, kGrowthLimit,
                growth <= kGrowthLimit ? "flat" : "GROWS with the page number");
    return 0;
}
