// What every part object of the pipeline has, whatever its kind: its name, its content, its
// content type and storage, and the package relationships that the part interfaces do not
// express. This is the host's view of a part (the package reader fills it, the package writer
// reads it); the stages see the same object through its COM interfaces.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/pipeline/contentoptions.h"
#include "platform/pipeline/contentslot.h"
#include "platform/pipeline/partkind.h"
#include "platform/pipeline/relationship.h"

namespace platform::pipeline {

class Part;

// Told when the last reference to a part goes, just before the part is destroyed: for a table
// that must know a part without keeping it alive (the host's reader shares an input part between
// pages for as long as any stage holds it). Called on the thread of that last Release.
class PartReleaseWatcher {
public:
    virtual ~PartReleaseWatcher() = default;
    virtual void PartReleased(Part& part, std::size_t cookie) = 0;
};

class Part {
public:
    // The part's COM face (the same reference count as every interface of the object), so that
    // CComPtr<Part> holds a part.
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // The object as IUnknown (no reference added).
    virtual IUnknown* Unknown() = 0;
    // A new reference, unless the last one is gone already and the part is on its way out.
    virtual bool TryAddRef() = 0;

    // `watcher` hears of the part's end, with `cookie`. Once, before the part is shared.
    void WatchRelease(std::shared_ptr<PartReleaseWatcher> watcher, std::size_t cookie);

    // The part behind any interface of a part object of this pipeline; null for other objects
    // (a filter's discard-control part, a foreign object). No reference is added.
    static Part* FromUnknown(IUnknown* object);

    PartKind Kind() const { return _kind; }
    const std::u16string& Name() const { return _name; }

    ContentPtr Content() const { return _content->Get(); }
    void SetContent(ContentPtr content) { _content->Replace(std::move(content)); }
    HRESULT OpenReadStream(IPrintReadStream** stream) const;
    // A new write stream whose Close replaces the content.
    HRESULT OpenWriteStream(IPrintWriteStream** stream);

    std::u16string ContentType() const;
    void SetContentType(std::u16string contentType);
    // The same with a text that many parts share (a reader's content types): no copy per part.
    void SetContentType(std::shared_ptr<const std::u16string> contentType);

    EXpsCompressionOptions Compression() const;
    // E_INVALIDARG for a value that is not one of the options.
    HRESULT SetCompression(EXpsCompressionOptions compression);

    std::vector<Relationship> Relationships() const;
    void SetRelationships(std::vector<Relationship> relationships);
    void AddRelationship(Relationship relationship);

    const ContentOptionsPtr& Options() const { return _options; }

protected:
    Part(PartKind kind, std::u16string name, ContentOptionsPtr options);
    virtual ~Part() = default;
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;

    // Tells the watcher, if any, that the last reference went; the part is destroyed next.
    void NotifyReleased();

    // Guards what can change on a part after it was made; derived kinds use it for their own.
    mutable std::mutex _lock;

private:
    const PartKind _kind;
    const std::u16string _name;
    const ContentOptionsPtr _options;
    const std::shared_ptr<ContentSlot> _content;
    // Shared between parts of one type (the defaults, a reader's types): a job holds many parts.
    std::shared_ptr<const std::u16string> _contentType;
    EXpsCompressionOptions _compression = Compression_Normal;
    std::vector<Relationship> _relationships;
    std::shared_ptr<PartReleaseWatcher> _releaseWatcher;
    std::size_t _releaseCookie = 0;
};

// The id under which a part object answers with its Part (a pointer to Part, with a reference).
// Only the pipeline asks for it.
inline constexpr IID kPartObjectId = ::platform::com::MakeGuid("FC8B3A4C-2AC4-4D9F-BA4C-89E70CB48662");

}  // namespace platform::pipeline
