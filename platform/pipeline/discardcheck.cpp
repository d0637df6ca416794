#include "platform/pipeline/discardcheck.h"

#include "platform/pipeline/fixedpagepart.h"
#include "platform/pipeline/markupreferences.h"
#include "platform/pipeline/partname.h"

namespace platform::pipeline {

void DiscardCheck::Announce(const std::u16string& sentinel, const std::u16string& part)
{
    std::u16string sentinelKey = PartNameKey(sentinel);
    // A sentinel that went by already makes the part discarded from now on.
    if (_pagesSeen.count(sentinelKey)) _discarded[PartNameKey(part)] = sentinel;
    else _waitingForSentinel[sentinelKey].push_back(part);
}

bool DiscardCheck::Observe(const SentPart& sent)
{
    if (!sent.part) return false;
    CComPtr<IPartDiscardControl> control;
    if (SUCCEEDED(sent.part->QueryInterface(IID_IPartDiscardControl, reinterpret_cast<void**>(&control))) && control) {
        CComBSTR sentinel, part;
        if (SUCCEEDED(control->GetDiscardProperties(&sentinel, &part)) && sentinel && part) Announce(std::u16string(sentinel), std::u16string(part));
        return true;
    }

    auto* page = dynamic_cast<FixedPagePart*>(Part::FromUnknown(sent.part));
    if (page == nullptr) return false;
    CComPtr<Part> ticket;
    std::vector<RelatedPart> resources;
    (void)page->Related(ticket, resources);  // what cannot be made fails the job at the writer
    std::vector<std::u16string> related;
    for (const RelatedPart& resource : resources) related.push_back(resource.name);
    if (ticket) related.push_back(ticket->Name());
    // What the markup names counts as much as what the page relates to: the page's own markup,
    // and that of the dictionaries it uses. Only a part that could be discarded can be used
    // wrongly, so the markup is read only while there is one; markup that cannot be read then
    // fails the check, as it may name that part.
    auto readMarkup = [&](const Part& markup) {
        MarkupReferenceList list = MarkupReferences(markup);
        if (!list.unreadable.empty()) _violations.push_back({page->Name(), markup.Name(), {}, std::move(list.unreadable)});
        for (std::u16string& name : list.names) related.push_back(std::move(name));
    };
    if (!_discarded.empty()) {
        readMarkup(*page);
        for (const RelatedPart& resource : resources) {
            if (resource.part && resource.part->Kind() == PartKind::ResourceDictionary) readMarkup(*resource.part);
        }
    }
    for (const std::u16string& name : related) {
        auto discarded = _discarded.find(PartNameKey(name));
        if (discarded != _discarded.end()) _violations.push_back({page->Name(), name, discarded->second});
    }

    std::u16string pageKey = PartNameKey(page->Name());
    _pagesSeen.insert(pageKey);
    auto waiting = _waitingForSentinel.find(pageKey);
    if (waiting != _waitingForSentinel.end()) {
        for (const std::u16string& part : waiting->second) _discarded[PartNameKey(part)] = page->Name();
        _waitingForSentinel.erase(waiting);
    }
    return false;
}

}  // namespace platform::pipeline
