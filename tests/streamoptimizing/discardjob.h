// Drives a DiscardManager as the filter does, over parts of the in-memory pipeline: pages enter a
// look-ahead of five; when a sixth arrives the oldest is "sent" (its discards are asked for first),
// and only then is the new page analysed. Records what would have reached the next stage.
#pragma once

#include <gtest/gtest.h>

#include <atlbase.h>

#include <deque>
#include <string>
#include <vector>

#include "discardmanager.h"
#include "platform/pipeline/channelwriter.h"
#include "platform/pipeline/jobbuilder.h"
#include "platform/pipeline/partfactory.h"

namespace discardtest {

namespace pp = platform::pipeline;

inline std::u16string Text(const WCHAR* text) { return text != nullptr ? std::u16string(text) : std::u16string(); }

// The whole content of any part with content.
inline std::string ReadContent(IUnknown* part)
{
    CComQIPtr<IPartBase> base(part);
    if (!base) return "<not a part>";
    CComPtr<IPrintReadStream> stream;
    if (FAILED(base->GetStream(&stream))) return "<no stream>";
    std::string bytes;
    char buffer[4096];
    while (true) {
        ULONG read = 0;
        BOOL end = FALSE;
        if (FAILED(stream->ReadBytes(buffer, sizeof buffer, &read, &end))) return "<read failed>";
        bytes.append(buffer, read);
        if (end || read == 0) return bytes;
    }
}

inline std::u16string UriOf(IUnknown* part)
{
    CComQIPtr<IPartBase> base(part);
    CComBSTR uri;
    if (!base || FAILED(base->GetUri(&uri))) return u"<no uri>";
    return Text(uri);
}

// The names of the parts a page relates to (its ticket excluded), in relationship order.
inline std::vector<std::u16string> RelatedNames(IFixedPage* page)
{
    std::vector<std::u16string> names;
    CComPtr<IXpsPartIterator> iterator;
    if (FAILED(page->GetXpsPartIterator(&iterator))) return names;
    for (; !iterator->IsDone(); iterator->Next()) {
        CComBSTR uri;
        CComPtr<IUnknown> part;
        if (SUCCEEDED(iterator->Current(&uri, &part))) names.push_back(Text(uri));
    }
    return names;
}

class DiscardJob {
public:
    struct Event {
        std::u16string discard;  // empty for a page sent
        std::u16string page;     // the sentinel, or the page sent
    };

    DiscardJob() : factory(job.Factory())
    {
        writer.Attach(new pp::ChannelWriter(std::make_shared<pp::PartChannel>(1), factory));
        DiscardManager* created = nullptr;
        EXPECT_EQ(DiscardManager::Create(&created), S_OK);
        manager.Attach(created);
        manager->SetDiscardCountDefault(5);
    }

    // A page of the job with these resources, entering the look-ahead.
    CComPtr<IFixedPage> Arrive(const std::u16string& name, const std::vector<pp::Part*>& resources, pp::Part* ticket = nullptr)
    {
        CComPtr<pp::Part> part = job.AddPage(name, "<FixedPage/>", resources, ticket);
        CComQIPtr<IFixedPage> page(part ? part->Unknown() : nullptr);
        EXPECT_TRUE(page) << "page " << platform::text::ToUtf8(name);
        if (!page) return page;
        pages.push_back(page);
        queue.push_back(page);
        if (queue.size() > 5) SendFront();
        EXPECT_EQ(manager->FindFixedPageDiscardableResources(page, writer), S_OK);
        return page;
    }

    // What the filter does at a new document and at the end of the job.
    void Drain()
    {
        while (!queue.empty()) SendFront();
    }

    // The discards announced, each with its sentinel page.
    std::vector<Event> Discards() const
    {
        std::vector<Event> discards;
        for (const Event& event : events)
            if (!event.discard.empty()) discards.push_back(event);
        return discards;
    }

    // The sentinel pages before which uri was announced.
    std::vector<std::u16string> AnnouncedBefore(const std::u16string& uri) const
    {
        std::vector<std::u16string> sentinels;
        for (const Event& event : events)
            if (event.discard == uri) sentinels.push_back(event.page);
        return sentinels;
    }

    pp::JobBuilder job;
    pp::PartFactoryPtr factory;
    CComPtr<pp::ChannelWriter> writer;
    CComPtr<DiscardManager> manager;
    std::vector<CComPtr<IFixedPage>> pages;
    std::vector<Event> events;

private:
    void SendFront()
    {
        CComPtr<IFixedPage> page = queue.front();
        queue.pop_front();
        CComBSTR uri;
        ASSERT_EQ(page->GetUri(&uri), S_OK);
        std::vector<CHeapWString> discards;
        EXPECT_EQ(manager->GetPriorPageDiscards(CHeapWString(uri.m_str), discards), S_OK);
        for (const CHeapWString& discard : discards) events.push_back({Text(discard), Text(uri)});
        events.push_back({u"", Text(uri)});
    }

    std::deque<CComPtr<IFixedPage>> queue;
};

inline std::u16string PageName(int document, int page)
{
    return u"/Documents/" + platform::text::FromUtf8(std::to_string(document)) + u"/Pages/" +
           platform::text::FromUtf8(std::to_string(page)) + u".fpage";
}

}  // namespace discardtest
