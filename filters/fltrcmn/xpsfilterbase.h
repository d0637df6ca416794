// The base of the XPS filters: the part reader and writer and the part loop that hands every part
// to a handler by its kind and passes every other part on unchanged.
#pragma once

#include <map>

#include "filterbase.h"
#include "heapwstring.h"

// A cache of resources by name that the base classes only construct and destroy.
class CFileResourceCache {
public:
    CFileResourceCache() = default;
    CFileResourceCache(const CFileResourceCache&) = delete;
    CFileResourceCache& operator=(const CFileResourceCache&) = delete;
    virtual ~CFileResourceCache();

private:
    struct Entry {
        BSTR name = nullptr;
        IUnknown* resource = nullptr;
    };
    struct BstrLess {
        bool operator()(const BSTR a, const BSTR b) const;
    };
    std::map<BSTR, Entry, BstrLess> _entries;
};

class XPSFilterBase : public FilterBase {
public:
    XPSFilterBase() = default;
    ~XPSFilterBase() override;

    // The part loop: runs the whole job on the calling thread.
    HRESULT StartOperation() override;

    virtual HRESULT ProcessDocumentPart(IFixedPage* page);
    virtual HRESULT ProcessDocumentPart(IFixedDocument* document);
    virtual HRESULT ProcessDocumentPart(IFixedDocumentSequence* sequence);
    virtual HRESULT ProcessDocumentPart(IXpsDocument* document);
    // Called once after the last part, for a derived filter to send what it still holds.
    virtual HRESULT Finalize();
    // A part of none of the four kinds (a discard-control part, say): sent on unchanged.
    virtual HRESULT ProcessUnknownPart(IUnknown* part);
    virtual HRESULT InitialiseXPSIO();
    // A new print-ticket part name: "MetaData/PrintTicket_<GUID>_<name><number>.xml".
    virtual HRESULT CreateURI(CHeapWString& uri, CHeapWString name, ULONG number);

protected:
    IXpsDocumentProvider* _reader = nullptr;
    IXpsDocumentConsumer* _writer = nullptr;
    CFileResourceCache _resourceCache;
};
