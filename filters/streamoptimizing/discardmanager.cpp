// The discard manager's object, records, tables, lookups and dumps.
#include "discardmanager.h"

#include <atlbase.h>

#include <new>

#include "checkhresult.h"
#include "comfields.h"
#include "discardmanagerframe.h"
#include "partreference.h"

namespace {

// Starting value of GetHashValFromString; for the text "a" the hash is 5381 * 33 + 97 = 177670.
constexpr ULONG kHashSeed = 5381;

}  // namespace

HRESULT DiscardManager::Create(DiscardManager** manager)
{
    if (manager == nullptr) return E_POINTER;
    *manager = nullptr;
    // The nothrow form covers only the manager's own allocation. Its constructor creates the
    // writer with plain new, which can throw std::bad_alloc, and the writer's constructor throws
    // E_OUTOFMEMORY as an HRESULT; both end up as the result here.
    try {
        *manager = new (std::nothrow) DiscardManager();
    } catch (HRESULT hr) {
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return *manager != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The writer keeps the one reference it was created with, which the destructor gives to
// DropInterface.
DiscardManager::DiscardManager() : _writer(new BufferedPrintWriteStream()) {}

DiscardManager::~DiscardManager()
{
    constexpr const WCHAR* kName = u"DiscardManager::~DiscardManager";
    LogMethodEntry(kName);
    // Page discards still queued at this point were never requested; each is logged before it is
    // removed.
    while (!_perPageDiscardQueue.empty()) {
        ModuleLogger->LogTrace(kName, u"[ DEBUG ] Unrequested per page discard item removed from tracking queue\n");
        ModuleLogger->LogTrace(kName, u"          unrequested page URI is %s\n", _perPageDiscardQueue.front()._cstrPageURI.GetString());
        _perPageDiscardQueue.pop_front();
    }
    // These two tables are only emptied; records are deleted only from the two maps below, after
    // this.
    _currentPageResources.clear();
    _discardExclusionList.clear();
    for (auto& [hash, record] : _documentResources) {
        ModuleLogger->LogTrace(kName, u"[ DEBUG ] [MMAP] Hashcode %u used for %s\n", hash, record->_cstrImageURI.GetString());
        delete record;
    }
    _documentResources.clear();
    for (auto& [hash, record] : _dictionaryReplacements) {
        ModuleLogger->LogTrace(kName, u"[ DEBUG ] [MMAP] Hashcode %u used for replacement dictionary %s", hash,
                               record->_cstrDictionaryURI.GetString());
        delete record;
    }
    _dictionaryReplacements.clear();
    DropInterface(_writer);
    ModuleLogger->LogExit(kName, u"");
}

ULONG DiscardManager::AddRef()
{
    constexpr const WCHAR* kName = u"DiscardManager::AddRef";
    LogMethodEntry(kName);
    ModuleLogger->LogTrace(kName, u"new reference count %u", static_cast<ULONG>(_refCount + 1));
    ModuleLogger->LogExit(kName, u"");
    // Answers the count produced by the interlocked increment.
    return static_cast<ULONG>(InterlockedIncrement(&_refCount));
}

ULONG DiscardManager::Release()
{
    constexpr const WCHAR* kName = u"DiscardManager::Release";
    LogMethodEntry(kName);
    const LONG count = InterlockedDecrement(&_refCount);
    if (count != 0) {
        ModuleLogger->LogExit(kName, u"new reference count %u", static_cast<ULONG>(count));
        return static_cast<ULONG>(count);
    }
    ModuleLogger->LogTrace(kName, u"Reference count is 0, deleting object.");
    // The exit line after the delete uses only the global logger and a constant, not the object.
    delete this;
    ModuleLogger->LogExit(kName, u"");
    return 0;
}

ULONG DiscardManager::GetDiscardCountDefault()
{
    constexpr const WCHAR* kName = u"DiscardManager::GetDiscardCountDefault";
    LogMethodEntry(kName);
    ModuleLogger->LogExit(kName, u"");
    return _discardCountDefault;
}

void DiscardManager::SetDiscardCountDefault(ULONG count)
{
    constexpr const WCHAR* kName = u"DiscardManager::SetDiscardCountDefault";
    LogMethodEntry(kName);
    // Only records created after this call start from the new default; existing records keep their
    // marks.
    _discardCountDefault = count;
    ModuleLogger->LogExit(kName, u"");
}

ULONG DiscardManager::GetDiscardCount(const ResourceDiscardInfo& record) const
{
    // The later of the record's own mark and the exclusion list's last reset, when that reset
    // came after the record was listed.
    const DiscardCountMark* mark = &record._ulDiscardCount;
    if (record._excluded && _exclusionMark.serial > record._excludedSerial && _exclusionMark.serial > mark->serial) {
        mark = &_exclusionMark;
    }
    // The count is never decremented in place: it is derived from how many decrements have
    // happened since the mark. A mark of 3 set when _decrements was 10 reads 2 at 11, 1 at 12 and
    // 0 from 13 on, clamped rather than wrapping.
    const ULONGLONG elapsed = _decrements - mark->decrementsAt;
    return elapsed >= mark->count ? 0 : static_cast<ULONG>(mark->count - elapsed);
}

void DiscardManager::SetDiscardCount(ResourceDiscardInfo& record, ULONG count)
{
    // Each mark takes a new serial, so GetDiscardCount can tell whether an exclusion reset came
    // after it.
    record._ulDiscardCount = {count, _decrements, ++_markSerial};
}

ULONG DiscardManager::GetHashValFromString(const CHeapWString& uri)
{
    constexpr const WCHAR* kName = u"DiscardManager::GetHashValFromString";
    LogMethodEntry(kName);
    CHeapWString lowered(uri.GetString());  // a copy that cannot be made is thrown
    ULONG hash = kHashSeed;
    // Each UTF-16 unit is lowered with towlower before it is mixed in, so texts that differ only
    // in case get the same hash, as FindInBucket's case-blind compare needs; the ULONG arithmetic
    // wraps modulo 2^32 on long texts.
    for (const WCHAR* unit = lowered.GetString(); *unit != 0; ++unit) hash = hash * 33 + towlower(*unit);
    ModuleLogger->LogExit(kName, u"");
    return hash;
}

ResourceDiscardInfo* DiscardManager::FindInBucket(const ResourceTable& table, ULONG hash, const WCHAR* uri)
{
    // Records with equal hashes share a bucket; the case-blind text compare picks the right one,
    // and the first match wins.
    auto [first, last] = table.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        if (CHeapWString::CompareNoCase(it->second->_cstrImageURI.GetString(), uri) == 0) return it->second;
    }
    return nullptr;
}

HRESULT DiscardManager::GetResourceDiscardInfoItem(const CHeapWString& uri, ResourceDiscardInfo** record)
{
    constexpr const WCHAR* kName = u"DiscardManager::GetResourceDiscardInfoItem";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    CheckHRESULT check;
    try {
        if (record == nullptr) throw HRESULT(E_POINTER);
        *record = FindInBucket(_documentResources, GetHashValFromString(uri), uri.GetString());
        if (*record == nullptr) check = CreateNewResourceDiscardInfoItem(uri, record);
    }
    DISCARD_FRAME_CATCH(kFrameTextsB, kName, hr)
    return LogFrameExit(kName, hr, kFrameExitIndentedFormat);
}

HRESULT DiscardManager::CreateNewResourceDiscardInfoItem(const CHeapWString& uri, ResourceDiscardInfo** record)
{
    constexpr const WCHAR* kName = u"DiscardManager::CreateNewResourceDiscardInfoItem";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    ResourceDiscardInfo* created = nullptr;
    try {
        if (record == nullptr) throw HRESULT(E_POINTER);
        created = new (std::nothrow) ResourceDiscardInfo(GetHashValFromString(uri), uri.GetString());
        if (created == nullptr) throw HRESULT(E_OUTOFMEMORY);
        // A new record starts with the current default count, marked at the current decrement
        // total.
        SetDiscardCount(*created, GetDiscardCountDefault());
        _documentResources.emplace(created->_ulHashCode, created);  // behind the records of equal hash
        *record = created;
        created = nullptr;
    }
    DISCARD_FRAME_CATCH(kFrameTextsB, kName, hr)
    delete created;
    return LogFrameExit(kName, hr);
}

HRESULT DiscardManager::LocateResourceDiscardInfoItem(const CHeapWString& uri, ResourceDiscardInfo** record,
                                                      IFixedPage* page)
{
    // The strict form: a miss is E_UNEXPECTED, is logged as an exception and dumps the document
    // table.
    return LocateRecord(uri, record, page, false);
}

HRESULT DiscardManager::AttemptToLocateResourceDiscardInfoItem(const CHeapWString& uri, ResourceDiscardInfo** record,
                                                               IFixedPage* page)
{
    // The tentative form: a miss is a quiet E_FAIL, returned straight from the try block without
    // the exception log, the dump or the exit log.
    return LocateRecord(uri, record, page, true);
}

HRESULT DiscardManager::LocateRecord(const CHeapWString& uri, ResourceDiscardInfo** record, IFixedPage* page, bool attempt)
{
    const WCHAR* const kName =
        attempt ? u"DiscardManager::AttemptToLocateResourceDiscardInfoItem" : u"DiscardManager::LocateResourceDiscardInfoItem";
    const HRESULT notFound = attempt ? E_FAIL : E_UNEXPECTED;
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    CheckHRESULT check;
    try {
        // These errors go through the catch clause in both forms; only the strict form also dumps
        // the table.
        if (record == nullptr || page == nullptr) throw HRESULT(E_POINTER);
        *record = nullptr;
        if (!attempt) ModuleLogger->LogTrace(kName, u" Attempting to locate RDI with URI of %s", uri.GetString());
        ResourceDiscardInfo* found = FindInBucket(_documentResources, GetHashValFromString(uri), uri.GetString());
        if (found == nullptr) {
            // Not filed under its own text (also when other records share its hash): a reference
            // relative to the page.
            ModuleLogger->LogNotify(kName, u"Unable to locate RDI with URI of %s", uri.GetString());
            CComBSTR pageUri;
            check = page->GetUri(&pageUri);
            ModuleLogger->LogTrace(kName, u"Getting prefix of fixed page %s", pageUri.m_str);
            // An empty page URI is E_UNEXPECTED in both forms, since no relative reference could
            // be resolved against it.
            if (pageUri.Length() == 0) throw HRESULT(E_UNEXPECTED);
            CHeapWString qualified;
            // When ResolvePartReference gives no qualified text, the lookup ends with the form's
            // not-found result.
            if (!ResolvePartReference(pageUri, uri.GetString(), qualified)) {
                ModuleLogger->LogTrace(kName, u"Failed to find fully qualified path to relative URI");
                if (attempt) return notFound;
                throw HRESULT(notFound);
            }
            ModuleLogger->LogTrace(kName,
                                   attempt ? u" Attempting to locate RDI with URI of %s"
                                           : u" Attempting to locate RDI with fully qualified URI of %s",
                                   qualified.GetString());
            // The second and last lookup, by the text qualified against the page.
            found = FindInBucket(_documentResources, GetHashValFromString(qualified), qualified.GetString());
            if (found == nullptr) {
                ModuleLogger->LogNotify(kName,
                                        attempt ? u"Unable to locate RDI with fully qualified URI of %s"
                                                : u"Unable to locate RDI with URI of %s",
                                        qualified.GetString());
                if (attempt) return notFound;
                throw HRESULT(notFound);
            }
        }
        *record = found;
    } catch (...) {
        // Its return value becomes the result for any failure thrown in the try block.
        hr = LogCaughtException(kFrameTextsB, kName, __LINE__, WIDE_FILE);
        if (!attempt) DumpDocumentResources();
    }
    return LogFrameExit(kName, hr);
}

HRESULT DiscardManager::DumpTable(const WCHAR* name, const WCHAR* title, const ResourceTable& table)
{
    LogMethodEntry(name);
    HRESULT hr = S_OK;
    try {
        CHeapWString frame(u" ");
        // The frame line is a space followed by 50 '<' and 50 '>', 101 characters in all, logged
        // above and below the title.
        for (int i = 0; i < 50; ++i) frame.Append(u"<");
        for (int i = 0; i < 50; ++i) frame.Append(u">");
        ModuleLogger->LogTrace(name, u"%s", frame.GetString());
        ModuleLogger->LogTrace(name, u"%s", title);
        ModuleLogger->LogTrace(name, u"%s", frame.GetString());
        for (const auto& [hash, record] : table) {
            ModuleLogger->LogTrace(name, u" ResourceDiscardInfo . . .");
            ModuleLogger->LogTrace(name, u"                  _ulHashCode = %u", record->_ulHashCode);
            ModuleLogger->LogTrace(name, u"                _cstrImageURI = %s", record->_cstrImageURI.GetString());
            ModuleLogger->LogTrace(name, u"    _cstrCurrentImageAliasURI = %s", record->_cstrCurrentImageAliasURI.GetString());
            // The discard count shown is derived by GetDiscardCount, including any later exclusion
            // reset, not read from the stored mark.
            ModuleLogger->LogTrace(name, u"              _ulDiscardCount = %u", GetDiscardCount(*record));
            ModuleLogger->LogTrace(name, u"                  _fDiscarded = %d", record->_fDiscarded);
            ModuleLogger->LogTrace(name, u"    ");
        }
    }
    DISCARD_FRAME_CATCH(kFrameTextsB, name, hr)
    return LogFrameExit(name, hr);
}

// Each dump is DumpTable over one table, with its own method name and title.
HRESULT DiscardManager::DumpDocumentResources()
{
    return DumpTable(u"DiscardManager::DumpDocumentResources",
                     u" <<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<< DOCUMENT RESOURCES >>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>",
                     _documentResources);
}

HRESULT DiscardManager::DumpCurrentPageResources()
{
    return DumpTable(u"DiscardManager::DumpCurrentPageResources",
                     u" <<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<< CURRENT PAGE RESOURCES >>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>",
                     _currentPageResources);
}

HRESULT DiscardManager::DumpResourceDictionaryResources()
{
    return DumpTable(u"DiscardManager::DumpResourceDictionaryResources",
                     u" <<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<< RESOURCE DICTIONARY RESOURCES >>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>",
                     _discardExclusionList);
}
