// The discard manager's alias names and re-injection: a resource announced as discardable and used
// again is sent again under a new part name, and pages and markup are pointed at that name.
#include <atlbase.h>

#include <memory>
#include <new>

#include "checkhresult.h"
#include "comfields.h"
#include "discardmanager.h"
#include "discardmanagerframe.h"
#include "fontkey.h"

namespace {

// Gives resources new part names and sends them to the consumer again when a page uses a resource
// that was already announced as discardable. CreateNewPartAliasName keeps a URI's folder and
// extension and swaps in a GUID for the base name. UpdateOutputStream, run once per page, has
// ReinjectPagePart copy each discarded resource's kept source stream into a new part under its
// alias, then MoveRelationship repoints the page from the original URI to the new part. The SAX
// lookups answer markup rewriting with a resource's current alias or a dictionary's replacement
// name, while the record fields _fDiscarded, _reinjectedPart and _cstrCurrentImageAliasURI carry
// state between these steps.
constexpr ULONG kCopyBufferSize = 0x10000;
// Each _wsplitpath_s piece gets a 260-character buffer; the 1040-character joined buffer is four
// such pieces.
constexpr size_t kPathPieceSize = 260;
constexpr size_t kJoinedPathSize = 1040;

// The kinds a part can be re-sent as, in the same order as the rows of kReinjectKinds.
enum class ReinjectKind { Image, Font, PrintTicket, Thumbnail, ColorProfile };

// One row per re-sendable kind, with the traces logged before and after the part is sent again;
// the second trace takes the alias URI.
struct ReinjectKindInfo {
    ReinjectKind kind;
    const IID* iid;
    const WCHAR* attempting;
    const WCHAR* reinjected;
};

// Asked in this order.
const ReinjectKindInfo kReinjectKinds[] = {
    {ReinjectKind::Image, &__uuidof(IPartImage), u"  [DEVMSG - TODO : REMOVE]      Attempting to reinjected IPartImage into output stream.",
     u"  [DEVMSG - TODO : REMOVE]      IPartImage ( URI = %s )was successfully reinjected."},
    {ReinjectKind::Font, &__uuidof(IPartFont), u"  [DEVMSG - TODO : REMOVE]      Attempting to reinjected IPartFont into output stream.",
     u"  [DEVMSG - TODO : REMOVE]      IPartFont ( URI = %s )was successfully reinjected."},
    {ReinjectKind::PrintTicket, &__uuidof(IPartPrintTicket),
     u"  [DEVMSG - TODO : REMOVE]      Attempting to reinjected IPartPrintTicket into output stream.",
     u"  [DEVMSG - TODO : REMOVE]      IPartPrintTicket ( URI = %s )was successfully reinjected."},
    {ReinjectKind::Thumbnail, &__uuidof(IPartThumbnail),
     u"  [DEVMSG - TODO : REMOVE]      Attempting to reinjected IPartThumbnail into output stream.",
     u"  [DEVMSG - TODO : REMOVE]      IPartThumbnail ( URI = %s )was successfully reinjected."},
    {ReinjectKind::ColorProfile, &__uuidof(IPartColorProfile),
     u"  [DEVMSG - TODO : REMOVE]      Attempting to reinjected IPartColorProfile into output stream.",
     u"  [DEVMSG - TODO : REMOVE]      IPartColorProfile ( URI = %s )was successfully reinjected."},
};

// Returns the first row whose interface the part answers to, in table order: image, font, print
// ticket, thumbnail, color profile. A null part, or one that matches none of them, gives null.
const ReinjectKindInfo* KindOf(IUnknown* part)
{
    if (part == nullptr) return nullptr;
    for (const ReinjectKindInfo& info : kReinjectKinds) {
        CComPtr<IUnknown> answer;
        if (SUCCEEDED(part->QueryInterface(*info.iid, reinterpret_cast<void**>(&answer))) && answer != nullptr) return &info;
    }
    return nullptr;
}

// Queries part for Interface and throws E_FAIL when it is missing, so a part of the wrong type
// fails the operation instead of being called through a null pointer.
template <typename Interface>
CComPtr<Interface> Require(IUnknown* part)
{
    CComQIPtr<Interface> answer(part);
    if (!answer) throw HRESULT(E_FAIL);
    return CComPtr<Interface>(answer.p);
}

// Copies the content type (and a font's options) of the source part to the new part.
void CopyProperties(ReinjectKind kind, IUnknown* source, IUnknown* target)
{
    CheckHRESULT hr;
    CComBSTR contentType;
    switch (kind) {
    case ReinjectKind::Image: {
        hr = Require<IPartImage>(source)->GetImageProperties(&contentType);
        hr = Require<IPartImage>(target)->SetImageContent(contentType);
        break;
    }
    case ReinjectKind::Font: {
        EXpsFontOptions options = Font_Normal;
        // The font's options are copied along with its content type, so a font read with
        // Font_Obfusticate keeps that option in the new part.
        hr = Require<IPartFont>(source)->GetFontProperties(&contentType, &options);
        CComPtr<IPartFont> font = Require<IPartFont>(target);
        hr = font->SetFontContent(contentType);
        hr = font->SetFontOptions(options);
        break;
    }
    case ReinjectKind::Thumbnail: {
        hr = Require<IPartThumbnail>(source)->GetThumbnailProperties(&contentType);
        hr = Require<IPartThumbnail>(target)->SetThumbnailContent(contentType);
        break;
    }
    // Print tickets and color profiles have no properties copied here; only their bytes go over.
    case ReinjectKind::PrintTicket:
    case ReinjectKind::ColorProfile:
        break;
    }
}

// True only for a font part whose properties read successfully with the option Font_Obfusticate;
// any other part, or a failed read, gives false.
bool IsObfuscatedFont(IUnknown* source)
{
    CComQIPtr<IPartFont> font(source);
    if (!font) return false;
    CComBSTR contentType;
    EXpsFontOptions options = Font_Normal;
    return SUCCEEDED(font->GetFontProperties(&contentType, &options)) && options == Font_Obfusticate;
}

}  // namespace

// Makes a name in the same folder and with the same extension as uri, but with a fresh GUID as its
// base name. For example, /Resources/pic.png splits into an empty drive, /Resources/, pic and
// .png, and becomes /Resources/ followed by a 36-character GUID and .png.
HRESULT DiscardManager::CreateNewPartAliasName(const CHeapWString& uri, CHeapWString& alias)
{
    constexpr const WCHAR* kName = u"DiscardManager::CreateNewPartAliasName";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    CheckHRESULT check;
    try {
        WCHAR drive[kPathPieceSize];
        WCHAR directory[kPathPieceSize];
        WCHAR baseName[kPathPieceSize];
        WCHAR extension[kPathPieceSize];
        // A piece too long for its 260-character buffer makes the split fail, which is answered
        // with E_FAIL.
        if (_wsplitpath_s(uri.GetString(), drive, kPathPieceSize, directory, kPathPieceSize, baseName, kPathPieceSize,
                          extension, kPathPieceSize) != 0) {
            throw HRESULT(E_FAIL);
        }
        GUID guid;
        check = CoCreateGuid(&guid);
        CHeapWString name;
        // Uppercase hex in 8-4-4-4-12 groups, 36 characters in all, giving a new base name on each
        // call that CoCreateGuid succeeds.
        name.Format(u"%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", guid.Data1, guid.Data2, guid.Data3, guid.Data4[0],
                    guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
        WCHAR joined[kJoinedPathSize];
        if (_wmakepath_s(joined, kJoinedPathSize, drive, directory, name.GetString(), extension) != 0) throw HRESULT(E_FAIL);
        alias = joined;
    }
    DISCARD_FRAME_CATCH(kFrameTextsA, kName, hr)
    return LogFrameExit(kName, hr);
}

// Image and font names are made exactly like any other part's name; these wrappers only add their
// own entry and exit traces.
HRESULT DiscardManager::CreateNewImagePartAliasName(const CHeapWString& uri, CHeapWString& alias)
{
    constexpr const WCHAR* kName = u"DiscardManager::CreateNewImagePartAliasName";
    LogMethodEntry(kName);
    return LogFrameExit(kName, CreateNewPartAliasName(uri, alias));
}

HRESULT DiscardManager::CreateNewFontPartAliasName(const CHeapWString& uri, CHeapWString& alias)
{
    constexpr const WCHAR* kName = u"DiscardManager::CreateNewFontPartAliasName";
    LogMethodEntry(kName);
    return LogFrameExit(kName, CreateNewPartAliasName(uri, alias));
}

HRESULT DiscardManager::CreateNewResourceDictionaryPartName(const WCHAR* uri, CHeapWString& name)
{
    constexpr const WCHAR* kName = u"DiscardManager::CreateNewResourceDictionaryPartName";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        // A null uri is refused before a CHeapWString is built from it.
        if (uri == nullptr) throw HRESULT(E_POINTER);
        hr = CreateNewPartAliasName(CHeapWString(uri), name);
    }
    DISCARD_FRAME_CATCH(kFrameTextsA, kName, hr)
    return LogFrameExit(kName, hr);
}

// For each resource on the current page, one that was announced as discarded and not yet sent
// again is re-sent, and any record holding both a re-sent part and an alias has the page pointed
// at that alias. A record re-sent on an earlier page still holds its part and alias, so each later
// page that uses it is repointed too, without sending it again.
HRESULT DiscardManager::UpdateOutputStream(IFixedPage* page, IXpsDocumentConsumer* consumer)
{
    constexpr const WCHAR* kName = u"DiscardManager::UpdateOutputStream";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    CheckHRESULT check;
    try {
        if (page == nullptr || consumer == nullptr) throw HRESULT(E_POINTER);
        for (auto& [hash, record] : _currentPageResources) {
            if (record->_reinjectedPart == nullptr && record->_fDiscarded == 1) {
                CComPtr<IUnknown> part;
                // The page's part is looked up only to pick the trace texts and to skip kinds that
                // cannot be re-sent; the bytes come from the record's kept source part.
                check = page->GetPagePart(record->_cstrImageURI.GetString(), &part);
                if (const ReinjectKindInfo* kind = KindOf(part)) {
                    ModuleLogger->LogTrace(kName, kind->attempting);
                    // The alias was made during the page scan, so the new part is created under
                    // that name.
                    check = ReinjectPagePart(record, consumer);
                    ModuleLogger->LogTrace(kName, kind->reinjected, record->_cstrCurrentImageAliasURI.GetString());
                }
            }
            if (record->_reinjectedPart != nullptr && record->_cstrCurrentImageAliasURI.GetLength() != 0) {
                MoveRelationship(*record, page, kName, true);
            }
        }
    }
    DISCARD_FRAME_CATCH(kFrameTextsB, kName, hr)
    return LogFrameExit(kName, hr);
}

// Replaces the page's link to the original resource with a link to the re-sent part; indent
// selects the messages with or without their two leading blanks.
void DiscardManager::MoveRelationship(ResourceDiscardInfo& record, IFixedPage* page, const WCHAR* name, bool indent)
{
    // Not indented, the messages go without their first two blanks.
    const int skip = indent ? 0 : 2;
    CheckHRESULT hr;
    ModuleLogger->LogTrace(name, &u"  [DEVMSG - TODO : REMOVE]      Removing fixed Page relationship with old resource %s."[skip],
                           record._cstrImageURI.GetString());
    // The old relationship is removed first, by the original URI, before the new part is attached.
    hr = page->DeleteResource(record._cstrImageURI.GetString());
    ModuleLogger->LogTrace(name, &u"  [DEVMSG - TODO : REMOVE]      Relationship removal was successful."[skip]);
    ModuleLogger->LogTrace(name, &u"  [DEVMSG - TODO : REMOVE]      Establishing fixed Page relationship with new resource %s."[skip],
                           record._cstrCurrentImageAliasURI.GetString());
    // A ticket sent again is the page's print ticket, not one of its resources.
    CComQIPtr<IPartPrintTicket> ticket(record._reinjectedPart);
    if (ticket) {
        hr = page->SetPrintTicket(ticket);
    } else {
        hr = page->SetPagePart(record._reinjectedPart);
    }
    ModuleLogger->LogTrace(name, &u"  [DEVMSG - TODO : REMOVE]      Relationship establishment was successful."[skip]);
}

// Does the same repointing UpdateOutputStream does, for a caller that holds a record; the call is
// refused with E_UNEXPECTED until the record has a re-sent part.
HRESULT DiscardManager::UpdateFixedPageRelationships(ResourceDiscardInfo* record, IFixedPage* page)
{
    constexpr const WCHAR* kName = u"DiscardManager::UpdateFixedPageRelationships";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    try {
        if (record == nullptr || page == nullptr) throw HRESULT(E_POINTER);
        if (record->_reinjectedPart == nullptr) throw HRESULT(E_UNEXPECTED);
        MoveRelationship(*record, page, kName, false);
    }
    DISCARD_FRAME_CATCH(kFrameTextsC, kName, hr)
    return LogFrameExit(kName, hr);
}

// Copies the record's kept source part into a new part named by its current alias and carries the
// properties over, then stores the new part, restores the default discard count and clears
// _fDiscarded. Clearing the flag stops UpdateOutputStream and the page scan from sending or
// aliasing the resource again while it stays in use.
HRESULT DiscardManager::ReinjectPagePart(ResourceDiscardInfo* record, IXpsDocumentConsumer* consumer)
{
    constexpr const WCHAR* kName = u"DiscardManager::ReinjectPagePart";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    CheckHRESULT check;
    bool targetSet = false;
    try {
        if (record == nullptr || consumer == nullptr) throw HRESULT(E_POINTER);
        // The kind is read from the kept source part, so a record with no source part fails with
        // E_UNEXPECTED.
        const ReinjectKindInfo* kind = KindOf(record->_sourcePart);
        if (kind == nullptr) throw HRESULT(E_UNEXPECTED);

        CComPtr<IUnknown> newPart;
        CComPtr<IPrintWriteStream> newStream;
        check = consumer->GetNewEmptyPart(record->_cstrCurrentImageAliasURI.GetString(), *kind->iid, &newPart, &newStream);
        // Both outputs are needed: the part to attach to pages and the stream to fill.
        if (!newPart || !newStream) throw HRESULT(E_FAIL);

        CComPtr<IPrintReadStream> source;
        check = record->_sourcePart->GetStream(&source);
        check = _writer->SetTarget(newStream);
        // targetSet marks the span in which the writer points at newStream, so the cleanup after
        // the catch can release it after a throw.
        targetSet = true;

        std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[kCopyBufferSize]);
        if (!buffer) throw HRESULT(E_OUTOFMEMORY);
        // The rekeyer gets the original URI only for a font with Font_Obfusticate, and null
        // otherwise, along with the alias the part is sent under.
        const FontRekeyer rekeyer(kind->kind == ReinjectKind::Font && IsObfuscatedFont(record->_sourcePart)
                                      ? record->_cstrImageURI.GetString()
                                      : nullptr,
                                  record->_cstrCurrentImageAliasURI.GetString());
        // The whole content or a failure: a part copied short must never go out as the resource.
        ULONGLONG offset = 0;
        while (true) {
            ULONG read = 0;
            BOOL endOfFile = FALSE;
            check = source->ReadBytes(buffer.get(), kCopyBufferSize, &read, &endOfFile);
            if (read > 0) {
                // Apply receives each chunk with its offset from the start of the part; with
                // 65536-byte reads, the second chunk starts at offset 65536.
                rekeyer.Apply(buffer.get(), read, offset);
                ULONG written = 0;
                check = _writer->WriteBytes(buffer.get(), read, &written);
                if (written != read) throw HRESULT(E_FAIL);
                offset += read;
            }
            // A zero-byte read also ends the copy, so a stream that never reports end of file
            // cannot keep the loop running.
            if (endOfFile || read == 0) break;
        }
        // targetSet is cleared between Close and DropTarget, so a throw from Close still gets
        // cleaned up, while a failing DropTarget is not called a second time.
        check = _writer->Close();
        targetSet = false;
        check = _writer->DropTarget();

        // Properties are copied after the stream is closed; a missing interface here throws E_FAIL
        // after the content has already been written.
        CopyProperties(kind->kind, record->_sourcePart, newPart);

        KeepInterface(record->_reinjectedPart, newPart.p);
        // From here the resource counts down again as if it had just been used.
        SetDiscardCount(*record, GetDiscardCountDefault());
        record->_fDiscarded = 0;
    }
    DISCARD_FRAME_CATCH(kFrameTextsC, kName, hr)
    // After a failure the new part is released unattached; what was buffered for it goes nowhere.
    if (targetSet) _writer->DropTarget();
    return LogFrameExit(kName, hr);
}

// Shared body of the three alias lookups: it finds the record for uri on page and answers its
// current alias if it has one. name and exitFormat only shape the trace lines.
HRESULT DiscardManager::GetAlias(const WCHAR* name, const WCHAR* exitFormat, BOOL* found, IFixedPage* page,
                                 const CHeapWString& uri, CHeapWString* alias)
{
    LogMethodEntry(name);
    HRESULT hr = S_OK;
    CheckHRESULT check;
    try {
        if (found == nullptr || page == nullptr || alias == nullptr) throw HRESULT(E_POINTER);
        *found = FALSE;
        // found is cleared before the lookup, so it reads FALSE on every failure after the null
        // checks.
        ResourceDiscardInfo* record = nullptr;
        check = LocateResourceDiscardInfoItem(uri, &record, page);
        // A uri with no record is an error, not a miss.
        if (record == nullptr) throw HRESULT(E_UNEXPECTED);
        if (record->_cstrCurrentImageAliasURI.GetLength() != 0) {
            *found = TRUE;
            *alias = record->_cstrCurrentImageAliasURI;
            ModuleLogger->LogTrace(name, u"[TODO - DEVMSG REMOVE] Found resource alias %s for %s", alias->GetString(), uri.GetString());
        }
    }
    DISCARD_FRAME_CATCH(kFrameTextsA, name, hr)
    return LogFrameExit(name, hr, exitFormat);
}

// The image and ICC profile lookups end their exit trace with a line feed; the font lookup uses
// the plain exit format.
HRESULT DiscardManager::SAXGetImageSourceAlias(BOOL* found, IFixedPage* page, const CHeapWString& uri, CHeapWString* alias)
{
    return GetAlias(u"DiscardManager::SAXGetImageSourceAlias", u"return code 0x%08X\n", found, page, uri, alias);
}

HRESULT DiscardManager::SAXGetICCProfileAlias(BOOL* found, IFixedPage* page, const CHeapWString& uri, CHeapWString* alias)
{
    return GetAlias(u"DiscardManager::SAXGetICCProfileAlias", u"return code 0x%08X\n", found, page, uri, alias);
}

HRESULT DiscardManager::SAXGetFontUriAlias(BOOL* found, IFixedPage* page, const CHeapWString& uri, CHeapWString* alias)
{
    return GetAlias(u"DiscardManager::SAXGetFontUriAlias", kFrameExitFormat, found, page, uri, alias);
}

// Works like GetAlias, but over resource dictionary records: a replacement name is answered only
// when _fReplaced is 1, and found is otherwise left FALSE.
HRESULT DiscardManager::SAXGetResourceDictionaryReplacement(BOOL* found, IFixedPage* page, const CHeapWString& uri,
                                                            CHeapWString* name)
{
    constexpr const WCHAR* kName = u"DiscardManager::SAXGetResourceDictionaryReplacement";
    LogMethodEntry(kName);
    HRESULT hr = S_OK;
    CheckHRESULT check;
    try {
        if (found == nullptr || page == nullptr || name == nullptr) throw HRESULT(E_POINTER);
        *found = FALSE;
        ResourceDictionaryReplacementInfo* record = nullptr;
        check = LocateResourceDictionaryInfoItem(uri, &record);
        if (record == nullptr) throw HRESULT(E_UNEXPECTED);
        if (record->_fReplaced == 1) {
            *found = TRUE;
            *name = record->_cstrReplacementURI;
            ModuleLogger->LogTrace(kName, u"[TODO - DEVMSG REMOVE] Found replacement ResourceDictionary %s for %s", name->GetString(),
                                   uri.GetString());
        }
    }
    DISCARD_FRAME_CATCH(kFrameTextsC, kName, hr)
    return LogFrameExit(kName, hr);
}
