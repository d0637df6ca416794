// The discard manager and remote resource dictionaries: a resource that a dictionary names is kept
// from discarding for the rest of the job, and a dictionary that names a resource sent again under
// an alias is replaced on the page by a rewritten copy.
#include <atlbase.h>
#include <msxml6.h>

#include <algorithm>
#include <map>
#include <new>
#include <string>

#include "checkhresult.h"
#include "comfields.h"
#include "discardmanager.h"
#include "discardmanagerframe.h"
#include "resourcedictionarysaxhandler.h"
#include "streamadapters.h"

namespace {

// Holds at most one reference and releases it when the scope ends. The SAX handler made with new
// is therefore released on every way out of the loop body, a thrown HRESULT included.
template <typename T>
struct ReleaseOnExit {
    // Null until set, and a null object is not released, so a failed allocation leaves nothing to
    // clean up.
    T* object = nullptr;
    ~ReleaseOnExit()
    {
        if (object != nullptr) object->Release();
    }
};

}  // namespace

// For each resource dictionary part of the page there are three cases. One already rewritten on an
// earlier page reuses its stored replacement part without parsing. One whose last unchanged copy
// would come out the same again is skipped. Any other is parsed into a new part. While it is
// parsed, the references it names reach NotifyDictionaryReference. Only when the handler reports
// that a replacement is necessary does the new part replace the old one on the page.
HRESULT DiscardManager::FindFixedPageResourceDictionaries(IFixedPage* page, IXpsDocumentConsumer* consumer)
{
    constexpr const WCHAR* kName = u"DiscardManager::FindFixedPageResourceDictionaries";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    CheckHRESULT check;
    try {
        if (page == nullptr || consumer == nullptr) throw HRESULT(E_POINTER);
        // One replacement per dictionary name, applied once the walk over the page's parts is over.
        std::map<std::u16string, CComPtr<IUnknown>> replacements;
        ModuleLogger->LogTrace(kName, u"[DEVMSG - TODO : REMOVE] Beginning search for Remote ResourceDictionaries");
        CComPtr<IXpsPartIterator> iterator;
        check = page->GetXpsPartIterator(&iterator);
        for (; !iterator->IsDone(); iterator->Next()) {
            ModuleLogger->LogTrace(kName, u"[DEVMSG - TODO : REMOVE] Getting new part from part iterator");
            CComBSTR uri;
            CComPtr<IUnknown> part;
            check = iterator->Current(&uri, &part);
            // Parts of any other kind fail the query and are passed over.
            CComQIPtr<IPartResourceDictionary> dictionary(part.p);
            if (!dictionary) continue;

            ModuleLogger->LogTrace(kName, u"[DEVMSG - TODO : REMOVE] Found Resource Dictionary (%s)", uri.m_str);
            ResourceDictionaryReplacementInfo* record = nullptr;
            // Creates a record the first time a dictionary name is seen, so a null answer here can
            // only mean a fault.
            check = GetResourceDictionaryInfoItem(CHeapWString(uri.m_str), &record);
            if (record == nullptr) throw HRESULT(E_POINTER);
            // Once replaced, a dictionary keeps the same rewritten part for the rest of the job.
            // emplace keeps the first entry if the page lists the same name twice.
            if (record->_fReplaced == 1) {
                replacements.emplace(std::u16string(uri.m_str), CComPtr<IUnknown>(record->_replacementPart));
                continue;
            }
            // An unchanged copy changes nothing but the exclusion of what it names, so skipping it
            // saves a full parse and a new part.
            if (CopyStaysUnchanged(record)) continue;

            CHeapWString newName;
            check = CreateNewResourceDictionaryPartName(uri.m_str, newName);
            ModuleLogger->LogTrace(kName, u"[DEVMSG - TODO : REMOVE] Formed new resource dictionary part name %s", newName.GetString());
            ModuleLogger->LogTrace(kName, u"[DEVMSG - TODO : REMOVE] Attempting to create new empty part");
            CComPtr<IUnknown> newPart;
            CComPtr<IPrintWriteStream> newStream;
            // The consumer must hand back both the part and its write stream; the handler writes
            // the copy into the stream.
            check = consumer->GetNewEmptyPart(newName.GetString(), __uuidof(IPartResourceDictionary), &newPart, &newStream);
            if (!newPart || !newStream) throw HRESULT(E_FAIL);

            ReleaseOnExit<ResourceDictionarySaxHandler> handler;
            // The handler receives this manager and the consumer, so resources the dictionary
            // names can be excluded, and re-injected under an alias where needed, while the copy
            // is written.
            handler.object = new (std::nothrow) ResourceDictionarySaxHandler(page, newStream, this, consumer, uri.m_str);
            if (handler.object == nullptr) throw HRESULT(E_OUTOFMEMORY);
            CComPtr<ISAXXMLReader> reader;
            check = reader.CoCreateInstance(CLSID_SAXXMLReader60, nullptr, CLSCTX_ALL);
            check = reader->putContentHandler(handler.object);
            CComPtr<IPrintReadStream> content;
            check = dictionary->GetStream(&content);

            ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]   SAX reader is beginning parse of ResourceDictionary");
            // While _namedByCopy points at named, each notification adds its record to
            // named.resources. A notification can also null named.dictionary when the copy must
            // not be remembered.
            NamedResources named;
            named.dictionary = record;
            _namedByCopy = &named;
            // Resets _namedByCopy on every exit, a thrown failure from the parse included, so it
            // never points at the local named after that local is gone.
            struct StopListing {
                NamedResources*& listing;
                ~StopListing() { listing = nullptr; }
            } stopListing{_namedByCopy};
            check = streamutils::ParsePrintReadStream(reader, content);
            ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]   SAX reader has completed parse of ResourceDictionary");
            ModuleLogger->LogTrace(kName, u"      [DEVMSG -- REMOVE]   Closing write stream for new resource dictionary part");
            // The copy's content is complete once the stream is closed. Only then is the handler
            // asked whether the page needs it.
            check = newStream->Close();

            // The new name and part are stored on the record, so later pages take the early branch
            // above instead of parsing again.
            if (handler.object->IsReplacementNecessary() == 1) {
                record->_cstrReplacementURI = newName.GetString();
                KeepInterface(record->_replacementPart, newPart.p);
                record->_fReplaced = 1;
                replacements.emplace(std::u16string(uri.m_str), newPart);
            } else if (named.dictionary != nullptr) {
                RememberUnchangedCopy(std::move(named));
            }
        }

        ModuleLogger->LogTrace(kName, u"[DEVMSG - TODO : REMOVE]    Checking page / dictionary replacement resource map . . .");
        // For each entry, the page's original dictionary part is deleted and the rewritten part is
        // set in its place.
        for (auto& [uri, replacement] : replacements) {
            ModuleLogger->LogTrace(kName, u"[DEVMSG - TODO : REMOVE]    Removing resource dictionary part %s", uri.c_str());
            check = page->DeleteResource(uri.c_str());
            ModuleLogger->LogTrace(kName, u"[DEVMSG - TODO : REMOVE]    Adding replacement resource dictionary part");
            check = page->SetPagePart(replacement);
        }
    }
    DISCARD_FRAME_CATCH(kFrameTextsA, kName, hr)
    return LogFrameExit(kName, hr);
}

HRESULT DiscardManager::SAXNotifyResourceDictionaryImageEncountered(BOOL* aliasPresent, IFixedPage* page,
                                                                    const CHeapWString& uri, CHeapWString* alias,
                                                                    IXpsDocumentConsumer* consumer)
{
    // Image references get an image alias when they must be sent again.
    return NotifyDictionaryReference(u"DiscardManager::SAXNotifyResourceDictionaryImageEncountered", AliasKind::Image,
                                     aliasPresent, page, uri, alias, consumer);
}

HRESULT DiscardManager::SAXNotifyResourceDictionaryFontEncountered(BOOL* aliasPresent, IFixedPage* page,
                                                                   const CHeapWString& uri, CHeapWString* alias,
                                                                   IXpsDocumentConsumer* consumer)
{
    // Font references get a font alias when they must be sent again.
    return NotifyDictionaryReference(u"DiscardManager::SAXNotifyResourceDictionaryFontEncountered", AliasKind::Font,
                                     aliasPresent, page, uri, alias, consumer);
}

// Tells the page what a dictionary reference should name. A resource that was announced and never
// sent again is re-injected under a new alias. One that was already re-injected reuses its alias.
// Either way the page is related to the re-injected part. In every successful case the record ends
// on the discard exclusion list, so nothing it names is announced later in the job.
HRESULT DiscardManager::NotifyDictionaryReference(const WCHAR* name, AliasKind kind, BOOL* aliasPresent, IFixedPage* page,
                                                  const CHeapWString& uri, CHeapWString* alias, IXpsDocumentConsumer* consumer)
{
    LogMethodEntry(name);
    HRESULT hr = S_OK;
    CheckHRESULT check;
    try {
        // Only consumer goes unchecked here, and it is used only on the branch that re-injects.
        if (aliasPresent == nullptr || page == nullptr || alias == nullptr) throw HRESULT(E_POINTER);
        *aliasPresent = FALSE;
        ResourceDiscardInfo* record = nullptr;
        // A failure means the reference names a resource no page markup has used yet, not an
        // error.
        if (FAILED(AttemptToLocateResourceDiscardInfoItem(uri, &record, page))) {
            ModuleLogger->LogTrace(name, u"[DEVMSG - TODO : REMOVE]      A ReourceDictionary on page %d references a previously undetected resource",
                                   _pageNumber);
            ModuleLogger->LogTrace(name, u"[DEVMSG - TODO : REMOVE]         Resource Uri is %s", uri.GetString());
            ModuleLogger->LogTrace(name, u"[DEVMSG - TODO : REMOVE]       A new RDI is being created");
            check = GetResourceDiscardInfoItem(uri, &record);
            ModuleLogger->LogTrace(name, u"[DEVMSG - TODO : REMOVE]       Discard state of the RDI is being verified");
            // A resource announced as discardable and never sent again cannot be named without an
            // alias; that state is refused.
            if (record->_reinjectedPart == nullptr && record->_fDiscarded == 1) throw HRESULT(E_UNEXPECTED);
            ModuleLogger->LogTrace(name, u"[DEVMSG - TODO : REMOVE]       The resource discard exclusion list is being updated");
        } else {
            ModuleLogger->LogTrace(name, u"[DEVMSG - TODO : REMOVE]      A ReourceDictionary on page %d references a previously detected resource",
                                   _pageNumber);
            ModuleLogger->LogTrace(name, u"[DEVMSG - TODO : REMOVE]         Resource Uri is %s", uri.GetString());
            if (record == nullptr) throw HRESULT(E_UNEXPECTED);
            ModuleLogger->LogTrace(name, u"[DEVMSG - TODO : REMOVE]      Checking the current state of the resource . . .");
            const bool hasAlias = record->_cstrCurrentImageAliasURI.GetLength() != 0;
            const bool reinjected = record->_reinjectedPart != nullptr;
            bool attach = false;
            // Decision by state: discarded and not re-injected leads to a new alias and
            // re-injection; discarded and re-injected is refused; not discarded and without an
            // alias means exclusion only; alias and re-injected part means the alias is answered.
            // Any other mix, such as an alias without a part, is refused.
            if (!reinjected && record->_fDiscarded == 1) {
                ModuleLogger->LogTrace(name, u"[DEVMSG - TODO : REMOVE]      The resource has been previously discard");
                ModuleLogger->LogTrace(name, u"[DEVMSG - TODO : REMOVE]          A new alias name is being generated");
                // The kind chooses an image or a font alias name; the old alias, if any, is
                // replaced.
                check = CreateAlias(kind, *record);
                // An announced resource has no source part any more: the page that uses it has.
                if (record->_sourcePart == nullptr) {
                    CComPtr<IUnknown> source;
                    if (SUCCEEDED(page->GetPagePart(record->_cstrImageURI.GetString(), &source))) KeepSourcePart(*record, source);
                }
                ModuleLogger->LogTrace(name, u"[DEVMSG - TODO : REMOVE]          The alias present flag is being set for the ResourceDisctionary");
                ModuleLogger->LogTrace(name, u"[DEVMSG - TODO : REMOVE]          The alias name is being set for the ResourceDisctionary");
                ModuleLogger->LogTrace(name, u"[DEVMSG - TODO : REMOVE]          The discraded part is being re-injected");
                // Needs the source part kept just above. Once this returns, the record has a
                // re-injected part, so the next reference takes the alias branch.
                check = ReinjectPagePart(record, consumer);
                *aliasPresent = TRUE;
                *alias = record->_cstrCurrentImageAliasURI;
                attach = true;
            } else if (reinjected && record->_fDiscarded != 0) {
                throw HRESULT(E_UNEXPECTED);
            } else if (!hasAlias && record->_fDiscarded == 0) {
                ModuleLogger->LogTrace(name, u"[DEVMSG - TODO : REMOVE]      The resource has been previously detected but has not yet been discarded");
                ModuleLogger->LogTrace(name, u"[DEVMSG - TODO : REMOVE]         The resource discard exclusion list is being updated with the resource information");
            } else if (hasAlias && reinjected) {
                ModuleLogger->LogTrace(name, u"[DEVMSG - TODO : REMOVE]      The resource has been previously discard then re-injected");
                ModuleLogger->LogTrace(name, u"[DEVMSG - TODO : REMOVE]          The alias present flag is being set for the ResourceDisctionary");
                *aliasPresent = TRUE;
                ModuleLogger->LogTrace(name, u"[DEVMSG - TODO : REMOVE]          The alias name is being set for the ResourceDisctionary");
                *alias = record->_cstrCurrentImageAliasURI;
                attach = true;
            } else {
                throw HRESULT(E_UNEXPECTED);
            }
            if (attach) {
                ModuleLogger->LogTrace(name, u"[DEVMSG - TODO : REMOVE]          The page / resource part relationship is being established");
                // Relating the page to the re-injected part makes the part that the alias names
                // travel with this page.
                check = page->SetPagePart(record->_reinjectedPart);
                ModuleLogger->LogTrace(name, u"[DEVMSG - TODO : REMOVE]          The resource discard exclusion list is being updated with the resource information");
            }
        }
        // AddResourceToDiscardExclusionList also drops the record's source part, which no later
        // re-injection of this resource can then use.
        check = AddResourceToDiscardExclusionList(record);
        // Set only while FindFixedPageResourceDictionaries parses a copy; references reported
        // outside that parse are not collected.
        if (_namedByCopy != nullptr) {
            // Only a record filed under the name itself is what the same name finds on any page.
            if (CHeapWString::CompareNoCase(record->_cstrImageURI.GetString(), uri.GetString()) == 0) {
                _namedByCopy->resources.push_back(record);
            } else {
                // Nulling the dictionary stops RememberUnchangedCopy for this copy. Records pushed
                // afterwards are then never used.
                _namedByCopy->dictionary = nullptr;
            }
        }
    }
    DISCARD_FRAME_CATCH(kFrameTextsC, name, hr)
    return LogFrameExit(name, hr);
}

// A copy that named no alias changed nothing but the exclusion of the resources it named. Made
// again it comes out the same, and does nothing, while each of them is still excluded, not
// announced, under no alias and holds no part: so it is not made again. Tiles of one page carry
// its dictionary, so the last few copies are remembered.
bool DiscardManager::CopyStaysUnchanged(const ResourceDictionaryReplacementInfo* dictionary) const
{
    // The first entry for the dictionary decides. RememberUnchangedCopy keeps at most one entry
    // per dictionary, so no later entry is missed.
    for (const NamedResources& copy : _unchangedCopies) {
        if (copy.dictionary != dictionary) continue;
        // all_of over an empty list is true. A copy that named no resources is therefore skipped
        // on every later use.
        return std::all_of(copy.resources.begin(), copy.resources.end(), [](const ResourceDiscardInfo* record) {
            return record->_excluded && record->_fDiscarded == 0 && record->_cstrCurrentImageAliasURI.GetLength() == 0 &&
                   record->_sourcePart == nullptr;
        });
    }
    return false;
}

// An entry for the same dictionary is overwritten in place. New dictionaries fill up to 16 slots,
// then overwrite slots in turn from slot 0. For example, the 17th distinct dictionary takes slot 0
// and the 18th takes slot 1.
void DiscardManager::RememberUnchangedCopy(NamedResources&& copy)
{
    for (NamedResources& known : _unchangedCopies) {
        if (known.dictionary == copy.dictionary) {
            known = std::move(copy);
            return;
        }
    }
    if (_unchangedCopies.size() < kUnchangedCopiesKept) {
        _unchangedCopies.push_back(std::move(copy));
    } else {
        _unchangedCopies[_nextUnchangedCopy] = std::move(copy);
        _nextUnchangedCopy = (_nextUnchangedCopy + 1) % kUnchangedCopiesKept;
    }
}

// Lists the record once, under its hash, and marks it excluded. The serial orders the listing
// against the countdown marks. Repeated calls change only the source part.
HRESULT DiscardManager::AddResourceToDiscardExclusionList(ResourceDiscardInfo* record)
{
    constexpr const WCHAR* kName = u"DiscardManager::AddResourceToDiscardExclusionList";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        if (record == nullptr) throw HRESULT(E_POINTER);
        // Distinct records never share a URI, so a record is listed exactly when it is marked.
        if (!record->_excluded) {
            // The _excluded flag guards this insertion, so a record appears in the multimap at
            // most once however often dictionaries name it.
            _discardExclusionList.emplace(record->_ulHashCode, record);
            record->_excluded = true;
            record->_excludedSerial = ++_markSerial;
        }
        // Never announced from now on, so never sent again from its source.
        DropInterface(record->_sourcePart);
    }
    DISCARD_FRAME_CATCH(kFrameTextsB, kName, hr)
    return LogFrameExit(kName, hr);
}

// Finds the dictionary record whose name matches ignoring case, or creates one, so a successful
// call always answers a record. "/R.xaml" and "/r.xaml" hash alike and compare equal, so they
// share one record.
HRESULT DiscardManager::GetResourceDictionaryInfoItem(const CHeapWString& uri, ResourceDictionaryReplacementInfo** record)
{
    constexpr const WCHAR* kName = u"DiscardManager::GetResourceDictionaryInfoItem";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    CheckHRESULT check;
    try {
        if (record == nullptr) throw HRESULT(E_POINTER);
        *record = nullptr;
        // Equal hashes do not prove equal names, so each record in the bucket is compared.
        auto [first, last] = _dictionaryReplacements.equal_range(GetHashValFromString(uri));
        for (auto it = first; it != last && *record == nullptr; ++it) {
            if (CHeapWString::CompareNoCase(it->second->_cstrDictionaryURI.GetString(), uri.GetString()) == 0) *record = it->second;
        }
        if (*record == nullptr) check = CreateNewResourceDictionaryReplacementInfoItem(uri, record);
    }
    DISCARD_FRAME_CATCH(kFrameTextsB, kName, hr)
    return LogFrameExit(kName, hr, kFrameExitIndentedFormat);
}

// The new record belongs to _dictionaryReplacements.
HRESULT DiscardManager::CreateNewResourceDictionaryReplacementInfoItem(const CHeapWString& uri,
                                                                       ResourceDictionaryReplacementInfo** record)
{
    constexpr const WCHAR* kName = u"DiscardManager::CreateNewResourceDictionaryReplacementInfoItem";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    ResourceDictionaryReplacementInfo* created = nullptr;
    try {
        if (record == nullptr) throw HRESULT(E_POINTER);
        created = new (std::nothrow) ResourceDictionaryReplacementInfo(GetHashValFromString(uri), uri.GetString());
        if (created == nullptr) throw HRESULT(E_OUTOFMEMORY);
        _dictionaryReplacements.emplace(created->_ulHashCode, created);
        *record = created;
        // Ownership has passed to the table, so the delete below only frees a record that never
        // got into it, for example when emplace threw.
        created = nullptr;
    }
    DISCARD_FRAME_CATCH(kFrameTextsB, kName, hr)
    delete created;
    return LogFrameExit(kName, hr);
}

// The same search as GetResourceDictionaryInfoItem, without creating a record; an unknown name is
// E_UNEXPECTED.
HRESULT DiscardManager::LocateResourceDictionaryInfoItem(const CHeapWString& uri, ResourceDictionaryReplacementInfo** record)
{
    constexpr const WCHAR* kName = u"DiscardManager::LocateResourceDictionaryInfoItem";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        if (record == nullptr) throw HRESULT(E_POINTER);
        *record = nullptr;
        auto [first, last] = _dictionaryReplacements.equal_range(GetHashValFromString(uri));
        for (auto it = first; it != last && *record == nullptr; ++it) {
            if (CHeapWString::CompareNoCase(it->second->_cstrDictionaryURI.GetString(), uri.GetString()) == 0) *record = it->second;
        }
        if (*record == nullptr) throw HRESULT(E_UNEXPECTED);
    }
    DISCARD_FRAME_CATCH(kFrameTextsB, kName, hr)
    return LogFrameExit(kName, hr);
}

// Parses nothing and answers S_OK. The parsing is done inside FindFixedPageResourceDictionaries.
HRESULT DiscardManager::ParseResourceDictionaryWithSAXHandler(void*)
{
    constexpr const WCHAR* kName = u"DiscardManager::ParseResourceDictionaryWithSAXHandler";
    LogMethodEntry(kName);
    return LogFrameExit(kName, S_OK);
}
