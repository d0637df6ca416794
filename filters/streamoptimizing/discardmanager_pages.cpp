// The discard manager's page analysis, countdown and per-page discard queue.
#include <atlbase.h>

#include <memory>
#include <new>

#include "checkhresult.h"
#include "comfields.h"
#include "discardmanager.h"
#include "discardmanagerframe.h"

namespace {

// Scans each fixed page for the resources it uses, keeps one discard record per resource, and
// works out when a resource may be announced as discardable. FindFixedPageDiscardableResources
// drives one page: it finds dictionaries, the print ticket, and image, font, thumbnail and color
// profile parts, gives a fresh alias to a record that was already discarded, and collects the
// page's records in _currentPageResources. It then ticks the job clock, resets the counts of the
// page's records and of the exclusion list, queues a snapshot of the page, and has
// UpdateOutputStream send discarded resources again. GetPriorPageDiscards later drains queued
// pages and names each resource whose count has reached zero.
constexpr HRESULT kElementNotFound = E_ELEMENT_NOT_FOUND;

// Pairs an interface to probe for with the trace format logged when a part answers to it; the
// format takes the page number and the part URI.
struct PageResourceKind {
    const IID* iid;
    const WCHAR* trace;
};

// Asked in this order; the first interface a part has decides its kind.
const PageResourceKind kPageResourceKinds[] = {
    {&__uuidof(IPartImage), u"  [DEVMSG - TODO : REMOVE]      Page %d: Found an image resource with URI %s"},
    {&__uuidof(IPartFont), u"  [DEVMSG - TODO : REMOVE]      Page %d: Found a font resource with URI %s"},
    {&__uuidof(IPartThumbnail), u"  [DEVMSG - TODO : REMOVE]      Page %d: Found a thumbnail resource with URI %s"},
    {&__uuidof(IPartColorProfile), u"  [DEVMSG - TODO : REMOVE]      Page %d: Found a color profile resource with URI %s"},
};

// True only when the query succeeds and hands back a non-null pointer; the CComPtr releases the
// reference the query took, so probing leaves the part's reference count as it was.
bool HasInterface(IUnknown* part, REFIID iid)
{
    CComPtr<IUnknown> answer;
    return SUCCEEDED(part->QueryInterface(iid, reinterpret_cast<void**>(&answer))) && answer != nullptr;
}

}  // namespace

HRESULT DiscardManager::FindFixedPageDiscardableResources(IFixedPage* page, IXpsDocumentConsumer* consumer)
{
    constexpr const WCHAR* kName = u"DiscardManager::FindFixedPageDiscardableResources";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    CheckHRESULT check;
    try {
        // Null arguments fail before the page counter moves, so a refused call does not consume a
        // page number.
        if (page == nullptr || consumer == nullptr) throw HRESULT(E_POINTER);
        // The counter is bumped first so that the traces of this page and of its helpers,
        // FindFixedPagePrintTicket among them, print the new number.
        ++_pageNumber;
        ModuleLogger->LogTrace(kName, u"   -- finding discards for fixed page number %u", _pageNumber);
        // The set is rebuilt for each page; records from the previous page must not be reset or
        // queued again for this one.
        _currentPageResources.clear();
        // Dictionaries and the print ticket are handled before the part scan; the ticket's record
        // joins the same current page set.
        check = FindFixedPageResourceDictionaries(page, consumer);
        check = FindFixedPagePrintTicket(page, consumer);

        ModuleLogger->LogTrace(kName, u"  [DEVMSG - TODO : REMOVE] Starting second pass (Image and Font) page part iteration");
        CComPtr<IXpsPartIterator> iterator;
        check = page->GetXpsPartIterator(&iterator);
        // Every part of the page is visited; a part that matches none of the four interfaces is
        // skipped, but the iterator still advances.
        while (!iterator->IsDone()) {
            ModuleLogger->LogTrace(kName, u"  [DEVMSG - TODO : REMOVE] Getting new part from part iterator");
            CComBSTR uri;
            CComPtr<IUnknown> part;
            check = iterator->Current(&uri, &part);
            const PageResourceKind* kind = nullptr;
            // The first match in table order wins, so a part answering to both IPartImage and
            // IPartFont counts as an image.
            for (const PageResourceKind& candidate : kPageResourceKinds) {
                if (HasInterface(part, *candidate.iid)) {
                    kind = &candidate;
                    break;
                }
            }
            if (kind != nullptr) {
                ModuleLogger->LogTrace(kName, kind->trace, _pageNumber, uri.m_str);
                ResourceDiscardInfo* record = nullptr;
                check = GetResourceDiscardInfoItem(CHeapWString(uri.m_str), &record);
                // Only the first source part seen is kept, until GetPriorPageDiscards drops it
                // when the resource is discarded.
                KeepSourcePart(*record, part);
                // A resource already announced as discarded, not yet sent again and without an
                // alias needs a new part name before UpdateOutputStream re-sends it under that
                // name; one that already has an alias keeps it, so one alias serves each
                // re-injection.
                if (record->_reinjectedPart == nullptr && record->_fDiscarded == 1 && record->_cstrCurrentImageAliasURI.GetLength() == 0) {
                    // Rows 0 and 1 of kPageResourceKinds are the image and font rows; thumbnails
                    // and color profiles take the generic name.
                    const AliasKind aliasKind = kind == &kPageResourceKinds[0]   ? AliasKind::Image
                                                : kind == &kPageResourceKinds[1] ? AliasKind::Font
                                                                                 : AliasKind::Other;
                    check = CreateAlias(aliasKind, *record);
                }
                // Added whether or not an alias was made, so every recognized resource on the page
                // has its countdown restarted below.
                check = AddResourceToCurrentPageDiscardData(record);
            }
            iterator->Next();
        }

        // The tick comes first, so the exclusion mark below captures the new _decrements value and
        // the page's counts are set after it.
        check = DecrementDocumentResourceDiscardCounts();
        check = ResetCurrentPageResourceDiscardCounts();
        check = ResetDiscardExclusionListDiscardCounts();
        // The snapshot is queued before the output is updated; UpdateOutputStream then walks the
        // same _currentPageResources set.
        check = AddCurrentPageToPerPageDiscardQueue(page);
        check = UpdateOutputStream(page, consumer);
    }
    DISCARD_FRAME_CATCH(kFrameTextsB, kName, hr)
    return LogFrameExit(kName, hr);
}

// Builds a new part name from the record's original URI, with kind choosing the generator, and on
// success moves the record's entry in _aliasOwners from its old alias to the new one. On failure
// the record and the map are left as they were and the HRESULT is returned.
HRESULT DiscardManager::CreateAlias(AliasKind kind, ResourceDiscardInfo& record)
{
    CHeapWString alias;
    const CHeapWString uri(record._cstrImageURI.GetString());
    HRESULT hr = kind == AliasKind::Image  ? CreateNewImagePartAliasName(uri, alias)
                 : kind == AliasKind::Font ? CreateNewFontPartAliasName(uri, alias)
                                           : CreateNewPartAliasName(uri, alias);
    if (SUCCEEDED(hr)) {
        // Only this record's entry for the old alias is removed; other records that share that
        // alias keep theirs.
        ForgetAlias(record._cstrCurrentImageAliasURI.View(), record);
        record._cstrCurrentImageAliasURI = alias.GetString();
        _aliasOwners.emplace(std::u16string(record._cstrCurrentImageAliasURI.View()), &record);
    }
    return hr;
}

// Adds the page's print ticket to the current page set like any other resource, aliasing it if it
// was discarded; a page with no ticket is not an error.
HRESULT DiscardManager::FindFixedPagePrintTicket(IFixedPage* page, IXpsDocumentConsumer* consumer)
{
    constexpr const WCHAR* kName = u"DiscardManager::FindFixedPagePrintTicket";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    CheckHRESULT check;
    try {
        if (page == nullptr || consumer == nullptr) throw HRESULT(E_POINTER);
        CComPtr<IPartPrintTicket> ticket;
        const HRESULT found = page->GetPrintTicket(&ticket);
        // A missing ticket ends the method with success before anything is recorded.
        if (found == kElementNotFound) return LogFrameExit(kName, S_OK);
        check = found;
        CComBSTR uri;
        check = ticket->GetUri(&uri);
        ModuleLogger->LogTrace(kName, u"  [DEVMSG - TODO : REMOVE]      Page %d: Found a Print Ticket Part with URI %s", _pageNumber,
                               uri.m_str);
        ResourceDiscardInfo* record = nullptr;
        check = GetResourceDiscardInfoItem(CHeapWString(uri.m_str), &record);
        KeepSourcePart(*record, ticket.p);
        if (record->_reinjectedPart == nullptr && record->_fDiscarded == 1 && record->_cstrCurrentImageAliasURI.GetLength() == 0) {
            check = CreateAlias(AliasKind::Other, *record);
        }
        check = AddResourceToCurrentPageDiscardData(record);
    }
    DISCARD_FRAME_CATCH(kFrameTextsA, kName, hr)
    if (hr == kElementNotFound) hr = S_OK;
    return LogFrameExit(kName, hr);
}

void DiscardManager::KeepSourcePart(ResourceDiscardInfo& record, IUnknown* part)
{
    // A resource on the exclusion list is never announced again, so it is never sent again from
    // its source either.
    if (record._sourcePart != nullptr || record._excluded) return;
    // A part that is not an IPartBase yields a null pointer here.
    CComQIPtr<IPartBase> source(part);
    KeepInterface(record._sourcePart, source.p);
}

// Forwards to the view overload, using the string's explicit length.
bool DiscardManager::IsExclusionListAlias(const CHeapWString& uri) const
{
    return IsExclusionListAlias(std::u16string_view(uri.GetString(), uri.GetLength()));
}

// True when any record registered under this alias in _aliasOwners is on the exclusion list; an
// empty URI is never treated as an alias.
bool DiscardManager::IsExclusionListAlias(std::u16string_view uri) const
{
    if (uri.empty()) return false;
    // _aliasOwners can hold several owners per alias, so every entry in the range is checked.
    auto [first, last] = _aliasOwners.equal_range(uri);
    for (auto it = first; it != last; ++it) {
        if (it->second->_excluded) return true;
    }
    return false;
}

// Removes the single entry that pairs alias with record; other owners of the same alias stay
// registered.
void DiscardManager::ForgetAlias(std::u16string_view alias, const ResourceDiscardInfo& record)
{
    if (alias.empty()) return;
    auto [first, last] = _aliasOwners.equal_range(alias);
    for (auto it = first; it != last; ++it) {
        if (it->second == &record) {
            // Returning straight after the erase avoids using the iterator that erase just
            // invalidated, and removes at most one entry even if the pair was registered twice.
            _aliasOwners.erase(it);
            return;
        }
    }
}

// Adds record to the page set once per URI; the set is keyed by hash, so records with equal hashes
// are told apart by comparing their original URIs.
HRESULT DiscardManager::AddResourceToCurrentPageDiscardData(ResourceDiscardInfo* record)
{
    constexpr const WCHAR* kName = u"DiscardManager::AddResourceToCurrentPageDiscardData";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        if (record == nullptr) throw HRESULT(E_POINTER);
        bool listed = false;
        auto [first, last] = _currentPageResources.equal_range(record->_ulHashCode);
        // Stops at the first entry with the same URI; a hash match alone is not enough, since
        // different URIs can share a hash.
        for (auto it = first; it != last && !listed; ++it) listed = it->second->_cstrImageURI == record->_cstrImageURI.GetString();
        // A part that travels under the alias of an excluded resource is that resource, which the
        // exclusion list keeps alive already; whether other records share its hash or not.
        if (!listed && !(_discardExclusionList.size() != 0 && IsExclusionListAlias(record->_cstrImageURI.View()))) {
            _currentPageResources.emplace(record->_ulHashCode, record);
        }
    }
    DISCARD_FRAME_CATCH(kFrameTextsB, kName, hr)
    return LogFrameExit(kName, hr, kFrameExitIndentedFormat);
}

// Costs one increment per page, however many records the job holds.
HRESULT DiscardManager::DecrementDocumentResourceDiscardCounts()
{
    constexpr const WCHAR* kName = u"DiscardManager::DecrementDocumentResourceDiscardCounts";
    LogMethodEntry(kName);
    // Every record of the job is one page further from its last use: one tick of the clock that
    // the counts are read against.
    ++_decrements;
    return LogFrameExit(kName, S_OK);
}

HRESULT DiscardManager::ResetCurrentPageResourceDiscardCounts()
{
    constexpr const WCHAR* kName = u"DiscardManager::ResetCurrentPageResourceDiscardCounts";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        // Every record on this page gets the default count again, so its countdown restarts from
        // this page; no record is set twice, since AddResourceToCurrentPageDiscardData keeps URIs
        // unique.
        const ULONG count = GetDiscardCountDefault();
        for (auto& [hash, record] : _currentPageResources) SetDiscardCount(*record, count);
    }
    DISCARD_FRAME_CATCH(kFrameTextsB, kName, hr)
    return LogFrameExit(kName, hr);
}

HRESULT DiscardManager::ResetDiscardExclusionListDiscardCounts()
{
    constexpr const WCHAR* kName = u"DiscardManager::ResetDiscardExclusionListDiscardCounts";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    // The mark stores the default, the tick value set by DecrementDocumentResourceDiscardCounts
    // just before in the page sequence, and a new serial that tells this mark apart from earlier
    // ones.
    try {
        // One mark for the whole list: every record listed before it reads its count from here
        // until its own count is set again.
        _exclusionMark = {GetDiscardCountDefault(), _decrements, ++_markSerial};
    }
    DISCARD_FRAME_CATCH(kFrameTextsB, kName, hr)
    return LogFrameExit(kName, hr);
}

HRESULT DiscardManager::AddCurrentPageToPerPageDiscardQueue(IFixedPage* page)
{
    constexpr const WCHAR* kName = u"DiscardManager::AddCurrentPageToPerPageDiscardQueue";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    CheckHRESULT check;
    try {
        if (page == nullptr) throw HRESULT(E_POINTER);
        // The vector holds its own copy of the pointers, so clearing _currentPageResources for the
        // next page leaves the queued entry intact; the records themselves are shared.
        std::unique_ptr<std::vector<ResourceDiscardInfo*>> resources(new (std::nothrow) std::vector<ResourceDiscardInfo*>());
        if (!resources) throw HRESULT(E_POINTER);
        resources->reserve(_currentPageResources.size());
        for (const auto& [hash, record] : _currentPageResources) resources->push_back(record);
        CComBSTR uri;
        check = page->GetUri(&uri);
        // Entries are appended in page order, which GetPriorPageDiscards relies on when it pops
        // from the front.
        _perPageDiscardQueue.push_back(PageDiscardEntry{CHeapWString(uri.m_str), std::move(resources)});
    }
    DISCARD_FRAME_CATCH(kFrameTextsB, kName, hr)
    return LogFrameExit(kName, hr);
}

// Announces discards for the queued pages before pageUri by popping entries from the front until
// the front entry's URI equals pageUri or the queue is empty; that page stays queued. With pages
// 1, 2 and 3 queued and pageUri naming page 3, entries 1 and 2 are walked and removed.
HRESULT DiscardManager::GetPriorPageDiscards(const CHeapWString& pageUri, std::vector<CHeapWString>& discards)
{
    constexpr const WCHAR* kName = u"DiscardManager::GetPriorPageDiscards";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        // discards holds only this call's results.
        discards.clear();
        ModuleLogger->LogTrace(kName, u"[DEVMSG - TODO : REMOVE]      Starting check for prior page discards");
        // If pageUri was never queued, the whole queue is drained.
        while (!_perPageDiscardQueue.empty() && _perPageDiscardQueue.front()._cstrPageURI != pageUri.GetString()) {
            PageDiscardEntry entry = std::move(_perPageDiscardQueue.front());
            _perPageDiscardQueue.pop_front();
            ModuleLogger->LogTrace(kName, u"[DEVMSG - TODO : REMOVE]         Popping queue page");
            ModuleLogger->LogTrace(kName, u"[DEVMSG - TODO : REMOVE]         Walking list . . .");
            for (ResourceDiscardInfo* record : *entry._resources) {
                if (record == nullptr) throw HRESULT(E_UNEXPECTED);
                const ULONG count = GetDiscardCount(*record);
                ModuleLogger->LogTrace(kName, u"[DEVMSG - TODO : REMOVE]            Checking %s", record->_cstrImageURI.GetString());
                ModuleLogger->LogTrace(kName, u"[DEVMSG - TODO : REMOVE]            discarded = %d", record->_fDiscarded);
                ModuleLogger->LogTrace(kName, u"[DEVMSG - TODO : REMOVE]            discard count = %u", count);
                // Skips records already announced and records still counting down; a record listed
                // on two popped pages is announced at most once, because its first visit sets
                // _fDiscarded.
                if (record->_fDiscarded != 0 || count != 0) continue;
                // The name announced is the one the consumer last received the resource under: the
                // alias if it was sent again, otherwise the original URI.
                if (record->_cstrCurrentImageAliasURI.GetLength() != 0) {
                    ModuleLogger->LogTrace(kName, u"[DEVMSG - TODO : REMOVE]         Flagged a discard for resource alias %s",
                                           record->_cstrCurrentImageAliasURI.GetString());
                    discards.emplace_back(record->_cstrCurrentImageAliasURI.GetString());
                } else {
                    ModuleLogger->LogTrace(kName, u"[DEVMSG - TODO : REMOVE]         Flagged a discard for original resource %s",
                                           record->_cstrImageURI.GetString());
                    discards.emplace_back(record->_cstrImageURI.GetString());
                }
                // Marking the record discarded and clearing its alias means the next page that
                // uses the resource gives it a fresh alias in FindFixedPageDiscardableResources
                // and a re-injection in UpdateOutputStream.
                record->_fDiscarded = 1;
                ForgetAlias(record->_cstrCurrentImageAliasURI.View(), *record);
                record->_cstrCurrentImageAliasURI.Clear();
                DropInterface(record->_reinjectedPart);
                // Until a later page uses it again, whose part is then the source.
                DropInterface(record->_sourcePart);
            }
        }
        ModuleLogger->LogTrace(kName, u"[DEVMSG - TODO : REMOVE]         Completed check for prior page discards");
    }
    DISCARD_FRAME_CATCH(kFrameTextsAWithLineFeed, kName, hr)
    return LogFrameExit(kName, hr);
}
