// The XPS print filter pipeline as the filters see it: the filter object that the pipeline drives,
// the services it hands to a filter (communicator, property bag, manager control), the reader and
// writer of XPS parts between stages, the part kinds with their operations, and the read and write
// streams of part content.
//
// Conventions that hold for every interface below unless its comment says otherwise:
// - Every method answers an HRESULT; a null required pointer is E_POINTER.
// - Every interface pointer handed out (out arguments, VARIANT values) carries a reference that
//   the caller releases; on failure the out pointer is null. Arguments passed in are borrowed: a
//   callee that keeps one adds its own reference.
// - String outputs are BSTRs from SysAllocString that the caller frees with SysFreeString; string
//   inputs are plain terminated UTF-16 texts (a BSTR passes as well).
// - Part names are absolute ("/Documents/1/Pages/1.fpage"); a name given without a leading "/" is
//   taken from the package root. Part names compare case-insensitively.
// - 0x80070490 (E_ELEMENT_NOT_FOUND) means "there is none": no print ticket, no such part.
// - Part objects and streams are used from the threads of several stages: reference counts are
//   interlocked, and reading a part (its name, content, properties) is safe from any thread. A
//   stage changes a part only while it holds it, before sending it on.
//
// Interface ids that the filters compare against fixed values keep those values; the others are
// this platform's own.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"
#include "platform/com/stream.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/pipeline/printticketscope.h"

DECLARE_INTERFACE_IID(IPrintPipelineFilter, "CDB62FC0-8BED-434E-86FB-A2CAE55F19EA");
DECLARE_INTERFACE_IID(IInterFilterCommunicator, "43D8437E-E0D1-4985-920F-446C78FC25FD");
DECLARE_INTERFACE_IID(IPrintPipelinePropertyBag, "67D28BC3-3A98-497B-807F-9CF9180F30AE");
DECLARE_INTERFACE_IID(IPrintPipelineManagerControl, "C6DB128F-8B4D-45F4-9E3D-4CD06D5850F6");
DECLARE_INTERFACE_IID(IXpsDocumentProvider, "B8CF8530-5562-47C4-AB67-B1F69ECF961E");
DECLARE_INTERFACE_IID(IXpsDocumentConsumer, "4368D8A2-4181-4A9F-B295-3D9A38BB9BA0");
DECLARE_INTERFACE_IID(IPrintReadStream, "2F767C05-C869-431B-BACB-47234014F7FE");
DECLARE_INTERFACE_IID(IPrintWriteStream, "6F02293F-4A69-463A-B64E-713E478EC65F");
DECLARE_INTERFACE_IID(IPrintReadStreamFactory, "ACB971E3-DF8D-4FC2-BEE6-0609D15F3CF9");
DECLARE_INTERFACE_IID(IPartBase, "988BF3C2-BFA6-43D2-8945-13FD0648F7FA");
DECLARE_INTERFACE_IID(IXpsDocument, "E8D907DB-62A9-4A95-ABE7-E01763DD30F8");
DECLARE_INTERFACE_IID(IFixedDocumentSequence, "8028D181-2C32-4249-8493-1BFB22045574");
DECLARE_INTERFACE_IID(IFixedDocument, "F222CA9F-9968-4DB9-81BD-ABAEBF15F93F");
DECLARE_INTERFACE_IID(IFixedPage, "3D9F6448-7E95-4CB5-94FB-0180C2883A57");
DECLARE_INTERFACE_IID(IXpsPartIterator, "D3768D1F-EA6D-4BD6-8D89-EDB936169A77");
DECLARE_INTERFACE_IID(IPartFont, "5A5F497A-A5A8-4276-9302-6D0FEA951F93");
DECLARE_INTERFACE_IID(IPartFont2, "7236B3B2-EA17-4CDC-83DC-33F79C1C6D3B");
DECLARE_INTERFACE_IID(IPartImage, "A3218F7A-4257-4740-8B08-BE0A2CE77B6D");
DECLARE_INTERFACE_IID(IPartThumbnail, "E9027CCF-5DA5-4202-BAD6-9C6A91E1CBC4");
DECLARE_INTERFACE_IID(IPartColorProfile, "C65257BE-5B52-4A9F-91B8-D604191B7268");
DECLARE_INTERFACE_IID(IPartResourceDictionary, "4AA2A77E-395F-4ECE-B851-5F0E716A10CD");
DECLARE_INTERFACE_IID(IPartPrintTicket, "CF8F9097-272C-4F88-AE8D-7E0549AE9772");
DECLARE_INTERFACE_IID(IPartDiscardControl, "DD452D6F-7ADC-4496-98F6-2C57BF7651B3");

// Error details that may accompany a shutdown request. No stage of this system supplies any: the
// argument is always null, so the interface is only named.
struct IImgErrorInfo;

// How a part is stored in the output package.
enum EXpsCompressionOptions {
    Compression_NotCompressed = 0,
    Compression_Normal = 1,
    Compression_Small = 2,
    Compression_Fast = 3,
};

// Whether a font part's bytes are obfuscated, as fonts embedded in a package may be.
enum EXpsFontOptions {
    Font_Normal = 0,
    Font_Obfusticate = 1,
};

// The embedding permission that a font declares (its OpenType embedding bits).
enum EXpsFontRestriction {
    Xps_Restricted_Font_Installable = 0x0,
    Xps_Restricted_Font_NoEmbedding = 0x2,
    Xps_Restricted_Font_PreviewPrint = 0x4,
    Xps_Restricted_Font_Editable = 0x8,
};

namespace platform::pipeline {
// Property-bag keys that the pipeline itself publishes before any filter starts.
inline constexpr const OLECHAR* kPerUserPrintTicketProperty = u"PerUserPrintTicket";  // VT_UNKNOWN: IPrintReadStreamFactory
inline constexpr const OLECHAR* kPrinterNameProperty = u"PrinterName";                // VT_BSTR
inline constexpr const OLECHAR* kUserSecurityTokenProperty = u"UserSecurityToken";    // VT_UINT_PTR: the job user's token
}  // namespace platform::pipeline

// ---------------------------------------------------------------------------------------------
// Streams

// Read access to a part's content: the bytes as stored in the package (an obfuscated font stays
// obfuscated). Each stream has its own position, starting at 0.
struct IPrintReadStream : IUnknown {
    // Moves the position by `move` from STREAM_SEEK_SET, STREAM_SEEK_CUR or STREAM_SEEK_END;
    // `newPosition` (optional) receives the resulting position. A position past the end is
    // allowed (reads there give 0 bytes and the end flag); a position before the start, or an
    // unknown origin, is STG_E_INVALIDFUNCTION and leaves the position as it was.
    virtual HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* newPosition) = 0;
    // Reads up to `size` bytes. S_OK also for a short read; `bytesRead` (optional) receives the
    // count. `endOfFile` (optional) is set TRUE once the position has reached the end: it may come
    // with the last bytes or with a later read of 0 bytes, so readers stop on either.
    virtual HRESULT ReadBytes(void* buffer, ULONG size, ULONG* bytesRead, BOOL* endOfFile) = 0;

protected:
    ~IPrintReadStream() = default;
};

// Write access to a part's new content. What is written replaces the part's content when the
// stream is closed; read streams opened before keep reading what they opened. A part is sent on
// only after its write stream was closed.
struct IPrintWriteStream : IUnknown {
    // Appends `size` bytes; `bytesWritten` (optional) receives the count taken. After Close:
    // E_UNEXPECTED.
    virtual HRESULT WriteBytes(const void* buffer, ULONG size, ULONG* bytesWritten) = 0;
    // Ends the content. A second Close changes nothing and answers S_FALSE.
    virtual HRESULT Close() = 0;

protected:
    ~IPrintWriteStream() = default;
};

// Hands out read streams over one content (the user's default print ticket behind the property
// "PerUserPrintTicket"). Every call gives a new, independent stream at position 0, so several
// filters may read it at once.
struct IPrintReadStreamFactory : IUnknown {
    virtual HRESULT GetStream(IPrintReadStream** stream) = 0;

protected:
    ~IPrintReadStreamFactory() = default;
};

// ---------------------------------------------------------------------------------------------
// Parts

// What every content-bearing part offers. A part object answers IUnknown, IPartBase and exactly
// one kind: IFixedPage or one of the resource kinds below (a font also IPartFont2), so that asking
// for the kinds in any order classifies it.
struct IPartBase : IUnknown {
    // The part's absolute name.
    virtual HRESULT GetUri(BSTR* uri) = 0;
    // A new read stream over the part's current content.
    virtual HRESULT GetStream(IPrintReadStream** stream) = 0;
    virtual HRESULT GetPartCompression(EXpsCompressionOptions* compression) = 0;
    // How the part is to be stored in the output package; an unknown value is E_INVALIDARG.
    virtual HRESULT SetPartCompression(EXpsCompressionOptions compression) = 0;

protected:
    ~IPartBase() = default;
};

// A font resource. The content type is e.g. "application/vnd.ms-opentype" or, for an obfuscated
// font, "application/vnd.ms-package.obfuscated-opentype".
struct IPartFont : IPartBase {
    virtual HRESULT GetFontProperties(BSTR* contentType, EXpsFontOptions* options) = 0;
    // Sets the content type; null or empty is E_INVALIDARG.
    virtual HRESULT SetFontContent(const OLECHAR* contentType) = 0;
    virtual HRESULT SetFontOptions(EXpsFontOptions options) = 0;

protected:
    ~IPartFont() = default;
};

struct IPartFont2 : IPartFont {
    // The embedding permission read from the font; a font that declares none is installable.
    virtual HRESULT GetFontRestriction(EXpsFontRestriction* restriction) = 0;

protected:
    ~IPartFont2() = default;
};

// An image resource ("image/png", "image/jpeg", "image/tiff", "image/vnd.ms-photo").
struct IPartImage : IPartBase {
    virtual HRESULT GetImageProperties(BSTR* contentType) = 0;
    // Sets the content type; null or empty is E_INVALIDARG.
    virtual HRESULT SetImageContent(const OLECHAR* contentType) = 0;

protected:
    ~IPartImage() = default;
};

// A thumbnail image of a page or of the document. Not an IPartImage.
struct IPartThumbnail : IPartBase {
    virtual HRESULT GetThumbnailProperties(BSTR* contentType) = 0;
    // Sets the content type; null or empty is E_INVALIDARG.
    virtual HRESULT SetThumbnailContent(const OLECHAR* contentType) = 0;

protected:
    ~IPartThumbnail() = default;
};

// A colour profile resource; content only.
struct IPartColorProfile : IPartBase {
protected:
    ~IPartColorProfile() = default;
};

// A remote resource dictionary (page markup of its own that names images and fonts).
struct IPartResourceDictionary : IPartBase {
protected:
    ~IPartResourceDictionary() = default;
};

// A print ticket part; its content is the ticket's XML.
struct IPartPrintTicket : IPartBase {
protected:
    ~IPartPrintTicket() = default;
};

// Announces that a part may be discarded: once a stage has reached the sentinel page, no later
// page uses the part. It travels as an unknown part (SendXpsUnknown) and is not an IPartBase; it
// never reaches the output package.
struct IPartDiscardControl : IUnknown {
    // Both out arguments are required; each receives a copy the caller frees.
    virtual HRESULT GetDiscardProperties(BSTR* sentinelPage, BSTR* partToDiscard) = 0;

protected:
    ~IPartDiscardControl() = default;
};

// Walks the parts that a fixed page relates to, other than its print ticket, in relationship
// order. The iterator works on the list as it was when it was made: SetPagePart and
// DeleteResource on the page during the walk do not change it.
struct IXpsPartIterator : IUnknown {
    virtual void Reset() = 0;
    // The current part's name and object (any part kind, as IUnknown). Past the end both are null
    // and the answer is E_UNEXPECTED.
    virtual HRESULT Current(BSTR* uri, IUnknown** part) = 0;
    virtual BOOL IsDone() = 0;
    // Past the end it stays there.
    virtual void Next() = 0;

protected:
    ~IXpsPartIterator() = default;
};

// The root of the job's parts. Its thumbnail is E_ELEMENT_NOT_FOUND when it has none.
struct IXpsDocument : IUnknown {
    virtual HRESULT GetThumbnail(IPartThumbnail** thumbnail) = 0;
    virtual HRESULT SetThumbnail(IPartThumbnail* thumbnail) = 0;

protected:
    ~IXpsDocument() = default;
};

// The print-ticket operations of sequences, documents and pages:
// - GetPrintTicket: the part's ticket; E_ELEMENT_NOT_FOUND (and null) when it has none.
// - SetPrintTicket: makes `ticket` the part's ticket, replacing any; a ticket part may be shared
//   by several parts.

struct IFixedDocumentSequence : IUnknown {
    virtual HRESULT GetUri(BSTR* uri) = 0;
    virtual HRESULT GetPrintTicket(IPartPrintTicket** ticket) = 0;
    virtual HRESULT SetPrintTicket(IPartPrintTicket* ticket) = 0;

protected:
    ~IFixedDocumentSequence() = default;
};

struct IFixedDocument : IUnknown {
    virtual HRESULT GetUri(BSTR* uri) = 0;
    virtual HRESULT GetPrintTicket(IPartPrintTicket** ticket) = 0;
    virtual HRESULT SetPrintTicket(IPartPrintTicket* ticket) = 0;

protected:
    ~IFixedDocument() = default;
};

// A fixed page: its markup is the part content; its print ticket and resources are the parts it
// relates to.
struct IFixedPage : IPartBase {
    virtual HRESULT GetPrintTicket(IPartPrintTicket** ticket) = 0;
    // The related part of that name, the print ticket included; E_ELEMENT_NOT_FOUND when the page
    // relates to no part of that name.
    virtual HRESULT GetPagePart(const OLECHAR* uri, IUnknown** part) = 0;
    // A new write stream for the page's markup.
    virtual HRESULT GetWriteStream(IPrintWriteStream** stream) = 0;
    virtual HRESULT SetPrintTicket(IPartPrintTicket* ticket) = 0;
    // Relates the page to `part` (any part kind), replacing a relation to a part of the same
    // name. A print ticket part becomes the page's ticket. A discard-control part or a foreign
    // object is E_INVALIDARG.
    virtual HRESULT SetPagePart(IUnknown* part) = 0;
    // Removes the page's relation to the part of that name (the print ticket too); S_FALSE when
    // there is none.
    virtual HRESULT DeleteResource(const OLECHAR* uri) = 0;
    virtual HRESULT GetXpsPartIterator(IXpsPartIterator** iterator) = 0;

protected:
    ~IFixedPage() = default;
};

// ---------------------------------------------------------------------------------------------
// Between stages

// The previous stage's output, read by this stage in document order. GetXpsPart blocks until a
// part is there; when the previous stage has closed its output and every part was taken, it
// answers S_FALSE with a null part (callers test the pointer). After the pipeline has begun to
// shut down it may answer a failure (E_ABORT).
struct IXpsDocumentProvider : IUnknown {
    virtual HRESULT GetXpsPart(IUnknown** part) = 0;

protected:
    ~IXpsDocumentProvider() = default;
};

// This stage's output. Parts go to the next stage in call order; each send takes a reference of
// its own. Sends may block while the next stage is behind; after CloseSender, or once the pipeline
// is shutting down, they fail (E_UNEXPECTED, respectively E_ABORT).
struct IXpsDocumentConsumer : IUnknown {
    // Any part object, passed on as it is (discard-control parts among them).
    virtual HRESULT SendXpsUnknown(IUnknown* part) = 0;
    virtual HRESULT SendXpsDocument(IXpsDocument* document) = 0;
    virtual HRESULT SendFixedDocumentSequence(IFixedDocumentSequence* sequence) = 0;
    virtual HRESULT SendFixedDocument(IFixedDocument* document) = 0;
    virtual HRESULT SendFixedPage(IFixedPage* page) = 0;
    // Ends the output; the next stage's reader then runs dry. A second call answers S_FALSE.
    virtual HRESULT CloseSender() = 0;
    // Creates an empty part of the kind that `riid` names (IID_IFixedPage or a resource kind) and
    // a write stream for its content. `part` receives the interface that `riid` names, as
    // QueryInterface would give it. An unknown kind is E_NOINTERFACE; a name already used in the
    // job is HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS), one that the output package cannot hold
    // (an empty segment, an escaped "_" or "/") E_INVALIDARG. The part reaches the next stage
    // only when it is sent or related to a page that is sent.
    virtual HRESULT GetNewEmptyPart(const OLECHAR* uri, REFIID riid, IUnknown** part, IPrintWriteStream** stream) = 0;

    template <typename Part>
    HRESULT GetNewEmptyPart(const OLECHAR* uri, Part** part, IPrintWriteStream** stream)
    {
        return GetNewEmptyPart(uri, __uuidof(Part), reinterpret_cast<IUnknown**>(part), stream);
    }

protected:
    ~IXpsDocumentConsumer() = default;
};

// Gives a filter its place in the chain. RequestReader yields the previous stage's
// IXpsDocumentProvider pointer and RequestWriter the next stage's IXpsDocumentConsumer pointer
// (each usable as that interface directly, with a reference); every call gives the same object.
struct IInterFilterCommunicator : IUnknown {
    virtual HRESULT RequestReader(void** reader) = 0;
    virtual HRESULT RequestWriter(void** writer) = 0;

protected:
    ~IInterFilterCommunicator() = default;
};

// Named values shared by the pipeline and all its filters, used from several threads at once.
struct IPrintPipelinePropertyBag : IUnknown {
    // Stores a copy of `value` (VariantCopy) under `name`, replacing an earlier value.
    virtual HRESULT AddProperty(const OLECHAR* name, const VARIANT* value) = 0;
    // A copy of the value into `value`, which the caller passes empty and clears afterwards;
    // E_ELEMENT_NOT_FOUND (and VT_EMPTY) for an unknown name. Names compare exactly.
    virtual HRESULT GetProperty(const OLECHAR* name, VARIANT* value) = 0;
    // S_FALSE when there was no such property.
    virtual HRESULT DeleteProperty(const OLECHAR* name) = 0;

protected:
    ~IPrintPipelinePropertyBag() = default;
};

// A filter's reports to the pipeline. Both may come from any thread and more than once.
struct IPrintPipelineManagerControl : IUnknown {
    // Asks the pipeline to end the job because of `reason`; `errorInfo` may be null.
    virtual HRESULT RequestShutdown(HRESULT reason, IImgErrorInfo* errorInfo) = 0;
    // The filter has done all its work for the job.
    virtual HRESULT FilterFinished() = 0;

protected:
    ~IPrintPipelineManagerControl() = default;
};

// The filter object. The pipeline calls InitializeFilter once, then StartOperation once on a
// thread of its own for the whole job; ShutdownOperation may come at any time from another thread.
struct IPrintPipelineFilter : IUnknown {
    virtual HRESULT InitializeFilter(IInterFilterCommunicator* communicator, IPrintPipelinePropertyBag* propertyBag,
                                     IPrintPipelineManagerControl* managerControl) = 0;
    virtual HRESULT ShutdownOperation() = 0;
    virtual HRESULT StartOperation() = 0;

protected:
    ~IPrintPipelineFilter() = default;
};
