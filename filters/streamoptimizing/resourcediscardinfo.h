// The discard manager's records: one per resource of the job, one per remote resource dictionary,
// and one entry per analysed page listing the resources that page used.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include <filterpipeline.h>

#include "heapwstring.h"

// When a resource's countdown was last set, so that its count can be read at any later time
// without lowering every record on every page: the count is what was set, less the decrements
// made since, never below 0.
struct DiscardCountMark {
    ULONG count = 0;
    ULONGLONG decrementsAt = 0;  // the manager's decrement clock when the count was set
    ULONGLONG serial = 0;        // orders marks, so that the later of two applies
};

// A record's part name, held at its own length. A job has a record for every resource, kept to
// its end, and a CHeapWString's smallest block (128 characters) would cost several times the name;
// an empty name costs nothing. Read as the CHeapWString it replaces was.
class RecordName {
public:
    RecordName() = default;
    explicit RecordName(const WCHAR* text) { *this = text; }
    // A null text is E_FAIL, as for CHeapWString.
    RecordName& operator=(const WCHAR* text);
    void Clear() noexcept { _text.reset(); }
    const WCHAR* GetString() const noexcept { return _text ? _text.get() : u""; }
    operator const WCHAR*() const noexcept { return GetString(); }
    int GetLength() const noexcept { return static_cast<int>(View().size()); }
    std::u16string_view View() const noexcept { return GetString(); }
    // A null text is E_FAIL, as for CHeapWString.
    bool operator==(const WCHAR* text) const
    {
        if (text == nullptr) throw CXDException(E_FAIL);
        return View() == text;
    }

private:
    std::unique_ptr<WCHAR[]> _text;  // terminated; null while empty
};

struct ResourceDiscardInfo {
    ResourceDiscardInfo(ULONG hashCode, const WCHAR* uri);
    ~ResourceDiscardInfo();
    ResourceDiscardInfo(const ResourceDiscardInfo&) = delete;
    ResourceDiscardInfo& operator=(const ResourceDiscardInfo&) = delete;

    ULONG _ulHashCode;
    // The resource's part name in the incoming job (for every kind of resource).
    RecordName _cstrImageURI;
    // The name under which the resource is, or is about to be, sent again; empty once announced.
    RecordName _cstrCurrentImageAliasURI;
    // The countdown as last set (read it through DiscardManager::GetDiscardCount).
    DiscardCountMark _ulDiscardCount;
    // 1 once announced as discardable and not yet sent again.
    LONG _fDiscarded = 0;
    // The part object of a page that used the resource since it was last announced: what
    // re-injection copies. Dropped when the resource is announced or goes on the exclusion list,
    // so that records do not keep every part of the job alive.
    IPartBase* _sourcePart = nullptr;
    // The part made when the resource was sent again; dropped when it is announced again.
    IUnknown* _reinjectedPart = nullptr;
    // Set once a remote resource dictionary named the resource: it is never announced again.
    bool _excluded = false;
    ULONGLONG _excludedSerial = 0;
};

struct ResourceDictionaryReplacementInfo {
    ResourceDictionaryReplacementInfo(ULONG hashCode, const WCHAR* uri);
    ~ResourceDictionaryReplacementInfo();
    ResourceDictionaryReplacementInfo(const ResourceDictionaryReplacementInfo&) = delete;
    ResourceDictionaryReplacementInfo& operator=(const ResourceDictionaryReplacementInfo&) = delete;

    ULONG _ulHashCode;
    RecordName _cstrDictionaryURI;
    RecordName _cstrReplacementURI;
    IUnknown* _replacementPart = nullptr;
    LONG _fReplaced = 0;
};

// The resources one analysed page used, in the order of the current page table. The list refers
// to records that the document resource table owns.
struct PageDiscardEntry {
    CHeapWString _cstrPageURI;
    std::unique_ptr<std::vector<ResourceDiscardInfo*>> _resources;
};
