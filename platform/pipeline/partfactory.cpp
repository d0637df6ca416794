/*
 * Builds part objects and keeps their names unique. CreatePart makes the name absolute, checks it
 * against the optional name rule and reserves it in the job's registry. MakePart then constructs
 * the object of the requested kind, sharing the factory's ContentOptions. NewEmptyPart maps a
 * requested interface to a kind, creates the part through CreatePart, opens its write stream and
 * returns both.
 */
#include "platform/pipeline/partfactory.h"

#include <new>

#include "platform/pipeline/documentparts.h"
#include "platform/pipeline/fixedpagepart.h"
#include "platform/pipeline/partname.h"
#include "platform/pipeline/resourceparts.h"

namespace platform::pipeline {

namespace {

Part* NewPartObject(PartKind kind, std::u16string name, ContentOptionsPtr options)
{
    switch (kind) {
    case PartKind::XpsDocument: return new XpsDocumentPart(std::move(name), std::move(options));
    case PartKind::FixedDocumentSequence: return new FixedDocumentSequencePart(std::move(name), std::move(options));
    case PartKind::FixedDocument: return new FixedDocumentPart(std::move(name), std::move(options));
    case PartKind::FixedPage: return new FixedPagePart(std::move(name), std::move(options));
    case PartKind::Image: return new ImagePart(std::move(name), std::move(options));
    case PartKind::Font: return new FontPart(std::move(name), std::move(options));
    case PartKind::Thumbnail: return new ThumbnailPart(std::move(name), std::move(options));
    case PartKind::ColorProfile: return new ColorProfilePart(std::move(name), std::move(options));
    case PartKind::ResourceDictionary: return new ResourceDictionaryPart(std::move(name), std::move(options));
    case PartKind::PrintTicket: return new PrintTicketPart(std::move(name), std::move(options));
    case PartKind::Unknown: return new UnknownPart(std::move(name), std::move(options));
    }
    // Reached only for a value outside the enum's named kinds; MakePart turns the null into
    // E_INVALIDARG.
    return nullptr;
}

}  // namespace

HRESULT MakePart(PartKind kind, std::u16string name, ContentOptionsPtr options, CComPtr<Part>& part)
{
    // Cleared first so that every failure path leaves `part` empty.
    part.Release();
    try {
        Part* made = NewPartObject(kind, std::move(name), std::move(options));
        if (made == nullptr) return E_INVALIDARG;
        part.Attach(made);  // takes the creation reference
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

PartFactory::PartFactory(ContentOptions options) : _options(std::make_shared<const ContentOptions>(std::move(options))) {}

HRESULT PartFactory::CreatePart(PartKind kind, std::u16string_view name, CComPtr<Part>& part, ContentPtr content)
{
    part.Release();
    std::u16string absolute;
    HRESULT hr = AbsolutePartName(name, absolute);
    if (FAILED(hr)) return hr;
    // The rule sees the absolute form, so "a/b" is judged as "/a/b".
    if (_nameRule && !_nameRule(absolute)) return E_INVALIDARG;
    // Reserving comes after both checks, so a name refused by conversion or by the rule is never
    // entered; once reserved, the name stays taken whatever MakePart returns.
    if (!_names.Reserve(absolute)) return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    hr = MakePart(kind, std::move(absolute), _options, part);
    // Content is attached only after the part exists; with no content the part starts empty.
    if (SUCCEEDED(hr) && content) part->SetContent(std::move(content));
    return hr;
}

HRESULT PartFactory::NewEmptyPart(const OLECHAR* uri, REFIID riid, IUnknown** part, IPrintWriteStream** stream)
{
    if (part) *part = nullptr;
    if (stream) *stream = nullptr;
    // Both outputs are nulled before the pointer check, so on any failure the caller never sees
    // stale values.
    if (uri == nullptr || part == nullptr || stream == nullptr) return E_POINTER;
    PartKind kind{};
    if (!NewPartKindFromInterface(riid, kind)) return E_NOINTERFACE;
    CComPtr<Part> made;
    HRESULT hr = CreatePart(kind, uri, made);
    if (FAILED(hr)) return hr;
    CComPtr<IPrintWriteStream> writer;
    hr = made->OpenWriteStream(&writer);
    if (FAILED(hr)) return hr;
    // QueryInterface adds its own reference, so the caller's pointer keeps the part alive after
    // `made` goes out of scope.
    hr = made->QueryInterface(riid, reinterpret_cast<void**>(part));
    if (FAILED(hr)) return hr;
    *stream = writer.Detach();
    return S_OK;
}

}  // namespace platform::pipeline
