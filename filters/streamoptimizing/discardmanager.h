// The stream-optimizing filter's record of every page resource of the job (images, fonts,
// thumbnails, colour profiles, print tickets): which pages used them, how many more analysed pages
// each must survive unused before it may be discarded, which were announced as discardable, and
// under which new part name a discarded resource was sent again when a later page needed it.
//
// The filter creates one manager per job, asks it to analyse every page as the page enters the
// look-ahead (FindFixedPageDiscardableResources) and, just before sending a page, which resources
// the stages after it may discard (GetPriorPageDiscards). The page and dictionary rewriters ask it
// for alias names.
//
// Records are filed under a 32-bit hash of the lower-cased URI in ordered multimaps (ascending
// hash, equal hashes in insertion order); a hash never identifies a record alone. The countdown
// is kept as a mark per record against a clock of decrements (DiscardCountMark), so lowering
// every count of the job after a page costs nothing however many resources the job has.
//
// Reference counted, not a COM interface; used on the filter's processing thread only.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <filterpipeline.h>

#include "bufferedprintwritestream.h"
#include "heapwstring.h"
#include "resourcediscardinfo.h"

using ResourceTable = std::multimap<ULONG, ResourceDiscardInfo*>;
using DictionaryTable = std::multimap<ULONG, ResourceDictionaryReplacementInfo*>;

class DiscardManager {
public:
    // A manager with one reference, or E_OUTOFMEMORY.
    static HRESULT Create(DiscardManager** manager);

    virtual ULONG AddRef();
    virtual ULONG Release();

    // Empties discards, then fills it with the names of the resources that may be discarded once
    // the page pageUri is reached, in announcement order: the queue entries of every page before
    // it are taken off, and each resource they list whose count ran out and that is not announced
    // yet is announced (under its alias when it was sent again).
    virtual HRESULT GetPriorPageDiscards(const CHeapWString& pageUri, std::vector<CHeapWString>& discards);
    // Analyses one incoming page: its dictionaries, its ticket and its resources are tracked, every
    // count moves on by one page, the page's entry is queued, and resources announced earlier that
    // the page uses again are sent again under an alias and related to the page.
    virtual HRESULT FindFixedPageDiscardableResources(IFixedPage* page, IXpsDocumentConsumer* consumer);

    // The alias under which the resource that uri names travels now (found 1), if any. A uri that
    // names no tracked resource, also after qualifying it against the page, is E_UNEXPECTED.
    virtual HRESULT SAXGetImageSourceAlias(BOOL* found, IFixedPage* page, const CHeapWString& uri, CHeapWString* alias);
    virtual HRESULT SAXGetICCProfileAlias(BOOL* found, IFixedPage* page, const CHeapWString& uri, CHeapWString* alias);
    virtual HRESULT SAXGetFontUriAlias(BOOL* found, IFixedPage* page, const CHeapWString& uri, CHeapWString* alias);
    // The name of the rewritten copy of the dictionary uri (found 1), if one exists.
    virtual HRESULT SAXGetResourceDictionaryReplacement(BOOL* found, IFixedPage* page, const CHeapWString& uri,
                                                        CHeapWString* name);
    // A remote dictionary names the resource uri (an absolute part name): it goes on the discard
    // exclusion list, and when it was announced earlier it is sent again under a new alias, which
    // is answered (aliasPresent 1) for the dictionary's copy to name.
    virtual HRESULT SAXNotifyResourceDictionaryImageEncountered(BOOL* aliasPresent, IFixedPage* page,
                                                                const CHeapWString& uri, CHeapWString* alias,
                                                                IXpsDocumentConsumer* consumer);
    virtual HRESULT SAXNotifyResourceDictionaryFontEncountered(BOOL* aliasPresent, IFixedPage* page,
                                                               const CHeapWString& uri, CHeapWString* alias,
                                                               IXpsDocumentConsumer* consumer);

    virtual ULONG GetDiscardCountDefault();
    virtual void SetDiscardCountDefault(ULONG count);

    // A new part name in the folder of uri, with its extension and a new GUID as base name.
    virtual HRESULT CreateNewPartAliasName(const CHeapWString& uri, CHeapWString& alias);
    virtual HRESULT CreateNewImagePartAliasName(const CHeapWString& uri, CHeapWString& alias);
    virtual HRESULT CreateNewFontPartAliasName(const CHeapWString& uri, CHeapWString& alias);
    virtual HRESULT CreateNewResourceDictionaryPartName(const WCHAR* uri, CHeapWString& name);

    virtual HRESULT FindFixedPageResourceDictionaries(IFixedPage* page, IXpsDocumentConsumer* consumer);
    virtual HRESULT FindFixedPagePrintTicket(IFixedPage* page, IXpsDocumentConsumer* consumer);
    // Makes the part that the record's alias names, with the content and properties of its source
    // part. All or nothing: a failure releases the new part, leaves the record as it was and is
    // answered.
    virtual HRESULT ReinjectPagePart(ResourceDiscardInfo* record, IXpsDocumentConsumer* consumer);
    virtual HRESULT UpdateFixedPageRelationships(ResourceDiscardInfo* record, IFixedPage* page);

    virtual HRESULT GetResourceDiscardInfoItem(const CHeapWString& uri, ResourceDiscardInfo** record);
    virtual HRESULT CreateNewResourceDiscardInfoItem(const CHeapWString& uri, ResourceDiscardInfo** record);
    virtual HRESULT GetResourceDictionaryInfoItem(const CHeapWString& uri, ResourceDictionaryReplacementInfo** record);
    virtual HRESULT CreateNewResourceDictionaryReplacementInfoItem(const CHeapWString& uri,
                                                                   ResourceDictionaryReplacementInfo** record);
    virtual HRESULT AddResourceToCurrentPageDiscardData(ResourceDiscardInfo* record);
    virtual HRESULT AddResourceToDiscardExclusionList(ResourceDiscardInfo* record);
    virtual HRESULT DecrementDocumentResourceDiscardCounts();
    virtual HRESULT ResetCurrentPageResourceDiscardCounts();
    virtual HRESULT ResetDiscardExclusionListDiscardCounts();
    virtual HRESULT AddCurrentPageToPerPageDiscardQueue(IFixedPage* page);
    virtual HRESULT UpdateOutputStream(IFixedPage* page, IXpsDocumentConsumer* consumer);
    // The hash of the lower-cased URI (h = h * 33 + unit from 5381). A copy that cannot be made is
    // thrown as E_OUTOFMEMORY.
    virtual ULONG GetHashValFromString(const CHeapWString& uri);
    // The record of a resource reference from page markup; a reference that no record in its hash
    // bucket matches is qualified against the page's folder and searched again. Never creates a
    // record. Not found: E_UNEXPECTED with a dump of the document resources.
    virtual HRESULT LocateResourceDiscardInfoItem(const CHeapWString& uri, ResourceDiscardInfo** record, IFixedPage* page);
    // The same search; not found is E_FAIL (a resource not tracked yet), without a dump.
    virtual HRESULT AttemptToLocateResourceDiscardInfoItem(const CHeapWString& uri, ResourceDiscardInfo** record,
                                                           IFixedPage* page);
    virtual HRESULT ParseResourceDictionaryWithSAXHandler(void* ignored);
    virtual HRESULT LocateResourceDictionaryInfoItem(const CHeapWString& uri, ResourceDictionaryReplacementInfo** record);
    virtual HRESULT DumpDocumentResources();
    virtual HRESULT DumpCurrentPageResources();
    virtual HRESULT DumpResourceDictionaryResources();

    // Whether uri is, ordinally, the alias of a resource on the discard exclusion list.
    bool IsExclusionListAlias(const CHeapWString& uri) const;
    // The record's count now.
    ULONG GetDiscardCount(const ResourceDiscardInfo& record) const;
    // Pages analysed so far.
    ULONG PageNumber() const { return _pageNumber; }
    const ResourceTable& DocumentResources() const { return _documentResources; }
    const ResourceTable& DiscardExclusionList() const { return _discardExclusionList; }

protected:
    DiscardManager();
    virtual ~DiscardManager();
    DiscardManager(const DiscardManager&) = delete;
    DiscardManager& operator=(const DiscardManager&) = delete;

private:
    enum class AliasKind { Image, Font, Other };

    void SetDiscardCount(ResourceDiscardInfo& record, ULONG count);
    // The record among those filed under hash whose URI equals uri (A-Z case ignored); null if none.
    static ResourceDiscardInfo* FindInBucket(const ResourceTable& table, ULONG hash, const WCHAR* uri);
    // Both locate operations: exit texts and failure codes differ.
    HRESULT LocateRecord(const CHeapWString& uri, ResourceDiscardInfo** record, IFixedPage* page, bool attempt);
    // The three alias answers, which differ only in name and exit text.
    HRESULT GetAlias(const WCHAR* name, const WCHAR* exitFormat, BOOL* found, IFixedPage* page, const CHeapWString& uri,
                     CHeapWString* alias);
    // The two notifications, which differ in name and alias kind.
    HRESULT NotifyDictionaryReference(const WCHAR* name, AliasKind kind, BOOL* aliasPresent, IFixedPage* page,
                                      const CHeapWString& uri, CHeapWString* alias, IXpsDocumentConsumer* consumer);
    HRESULT CreateAlias(AliasKind kind, ResourceDiscardInfo& record);
    // The page's relationship to the record's old name moves to its re-injected part; a print
    // ticket becomes the page's ticket.
    void MoveRelationship(ResourceDiscardInfo& record, IFixedPage* page, const WCHAR* name, bool indent);
    HRESULT DumpTable(const WCHAR* name, const WCHAR* title, const ResourceTable& table);
    // Keeps part as the record's source part when it has none and may need one.
    void KeepSourcePart(ResourceDiscardInfo& record, IUnknown* part);
    // Takes the record's entry for its old alias out of _aliasOwners.
    void ForgetAlias(std::u16string_view alias, const ResourceDiscardInfo& record);
    bool IsExclusionListAlias(std::u16string_view uri) const;

    volatile LONG _refCount = 1;
    ULONG _pageNumber = 0;
    ULONG _discardCountDefault = 0;
    std::deque<PageDiscardEntry> _perPageDiscardQueue;
    ResourceTable _documentResources;
    ResourceTable _currentPageResources;
    ResourceTable _discardExclusionList;
    DictionaryTable _dictionaryReplacements;
    // What a dictionary copy that needed no replacement named, so that its next use can tell
    // whether a copy would still come out unchanged (discardmanager_dictionaries.cpp).
    struct NamedResources {
        const ResourceDictionaryReplacementInfo* dictionary = nullptr;  // null: not to be remembered
        std::vector<ResourceDiscardInfo*> resources;
    };
    static constexpr std::size_t kUnchangedCopiesKept = 16;
    bool CopyStaysUnchanged(const ResourceDictionaryReplacementInfo* dictionary) const;
    void RememberUnchangedCopy(NamedResources&& copy);
    std::vector<NamedResources> _unchangedCopies;
    std::size_t _nextUnchangedCopy = 0;
    NamedResources* _namedByCopy = nullptr;  // the copy being made, while it is parsed
    // The records by their current alias (exact spelling), so that telling whether a name is the
    // alias of an excluded resource takes one look-up, not a walk of the exclusion list.
    struct AliasHash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view name) const { return std::hash<std::u16string_view>()(name); }
    };
    std::unordered_multimap<std::u16string, ResourceDiscardInfo*, AliasHash, std::equal_to<>> _aliasOwners;
    BufferedPrintWriteStream* _writer = nullptr;

    // The countdown's clock: decrements made so far, the serial of the last mark, and the mark set
    // on every listed resource by the last reset of the discard exclusion list.
    ULONGLONG _decrements = 0;
    ULONGLONG _markSerial = 0;
    DiscardCountMark _exclusionMark;
};
