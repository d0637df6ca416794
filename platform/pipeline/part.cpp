/*
 * Holds the host-side state of a part. The content type, compression and relationships are read
 * and written under the part's lock, and each getter returns a copy. Content lives in a
 * ContentSlot that every write stream of the part shares, so a stream's Close swaps this part's
 * content. Default content types are interned, so that parts with the same default share one
 * string.
 */
#include "platform/pipeline/part.h"

#include <map>
#include <mutex>
#include <new>

#include "platform/pipeline/contenttypes.h"
#include "platform/pipeline/contentwritestream.h"

namespace platform::pipeline {

namespace {

// The default content types are a few fixed texts: the parts of each share one copy.
std::shared_ptr<const std::u16string> SharedDefaultContentType(PartKind kind, std::u16string_view name)
{
    // Keyed by the type text, so different kinds or names with the same default share one entry;
    // try_emplace adds an empty pointer, which the first caller fills while still holding the
    // lock.
    static std::mutex lock;
    static std::map<std::u16string, std::shared_ptr<const std::u16string>, std::less<>> shared;
    std::u16string type = DefaultContentType(kind, name);
    std::lock_guard guard(lock);
    auto [found, added] = shared.try_emplace(type);
    if (added) found->second = std::make_shared<const std::u16string>(std::move(type));
    return found->second;
}

}  // namespace

// A null `options` takes DefaultContentOptions(); _name is declared, and so initialized, before
// _contentType, whose default is derived from it.
Part::Part(PartKind kind, std::u16string name, ContentOptionsPtr options)
    : _kind(kind),
      _name(std::move(name)),
      _options(options ? std::move(options) : DefaultContentOptions()),
      _content(std::make_shared<ContentSlot>()),
      _contentType(SharedDefaultContentType(kind, _name))
{
}

Part* Part::FromUnknown(IUnknown* object)
{
    if (object == nullptr) return nullptr;
    void* found = nullptr;
    // Only part objects of this pipeline answer this id, adding a reference that is given back at
    // once; the pointer stays valid only while the caller holds the object.
    if (FAILED(object->QueryInterface(kPartObjectId, &found)) || found == nullptr) return nullptr;
    Part* part = static_cast<Part*>(found);
    part->Release();  // the caller's own reference keeps the object alive
    return part;
}

void Part::WatchRelease(std::shared_ptr<PartReleaseWatcher> watcher, std::size_t cookie)
{
    _releaseWatcher = std::move(watcher);
    _releaseCookie = cookie;
}

void Part::NotifyReleased()
{
    if (_releaseWatcher) _releaseWatcher->PartReleased(*this, _releaseCookie);
}

HRESULT Part::OpenReadStream(IPrintReadStream** stream) const
{
    if (stream == nullptr) return E_POINTER;
    *stream = nullptr;
    return Content()->OpenReadStream(stream);
}

HRESULT Part::OpenWriteStream(IPrintWriteStream** stream)
{
    // The stream shares the part's slot and options, so its Close replaces this part's content.
    if (stream == nullptr) return E_POINTER;
    *stream = new (std::nothrow) ContentWriteStream(_content, _options);
    return *stream ? S_OK : E_OUTOFMEMORY;
}

std::u16string Part::ContentType() const
{
    std::lock_guard guard(_lock);
    return *_contentType;
}

void Part::SetContentType(std::u16string contentType)
{
    SetContentType(std::make_shared<const std::u16string>(std::move(contentType)));
}

void Part::SetContentType(std::shared_ptr<const std::u16string> contentType)
{
    // A null text is stored as an empty string, so ContentType never dereferences null.
    if (!contentType) contentType = std::make_shared<const std::u16string>();
    std::lock_guard guard(_lock);
    _contentType = std::move(contentType);
}

EXpsCompressionOptions Part::Compression() const
{
    std::lock_guard guard(_lock);
    return _compression;
}

HRESULT Part::SetCompression(EXpsCompressionOptions compression)
{
    // Values outside the four options are refused before locking, leaving the compression
    // unchanged.
    switch (compression) {
    case Compression_NotCompressed:
    case Compression_Normal:
    case Compression_Small:
    case Compression_Fast: break;
    default: return E_INVALIDARG;
    }
    std::lock_guard guard(_lock);
    _compression = compression;
    return S_OK;
}

std::vector<Relationship> Part::Relationships() const
{
    std::lock_guard guard(_lock);
    return _relationships;
}

void Part::SetRelationships(std::vector<Relationship> relationships)
{
    std::lock_guard guard(_lock);
    _relationships = std::move(relationships);
}

void Part::AddRelationship(Relationship relationship)
{
    std::lock_guard guard(_lock);
    _relationships.push_back(std::move(relationship));
}

}  // namespace platform::pipeline
