/*
 * Builds a job's parts through one factory and records them, with their send kinds, in call order.
 * Make creates each part, holding its markup or bytes in memory content. The Add methods then
 * relate tickets, thumbnails and resources before Add appends the part. No call stops the builder:
 * Fail keeps each failure, and the offending part is left out or left unrelated.
 */
#include "platform/pipeline/jobbuilder.h"

#include "platform/pipeline/documentparts.h"
#include "platform/pipeline/fixedpagepart.h"
#include "platform/pipeline/memorycontent.h"

namespace platform::pipeline {

// A null factory is replaced by a new default one, so _factory is never null.
JobBuilder::JobBuilder(PartFactoryPtr factory) : _factory(factory ? std::move(factory) : std::make_shared<PartFactory>()) {}

void JobBuilder::Fail(HRESULT hr)
{
    // Keeps only the first failure; later ones never overwrite it.
    if (SUCCEEDED(_status)) _status = hr;
}

CComPtr<Part> JobBuilder::Make(PartKind kind, std::u16string_view name, std::string bytes)
{
    CComPtr<Part> part;
    // Empty bytes mean the part gets no content at all rather than empty content.
    HRESULT hr = _factory->CreatePart(kind, name, part, bytes.empty() ? nullptr : MakeMemoryContent(std::move(bytes)));
    if (FAILED(hr)) {
        Fail(hr);
        return nullptr;
    }
    return part;
}

CComPtr<Part> JobBuilder::Add(SendKind sendKind, CComPtr<Part> part)
{
    // A failed Make gives null, which adds nothing to the sent list; the failure is in Status.
    if (part) _parts.push_back(SentPart{sendKind, CComPtr<IUnknown>(part->Unknown())});
    return part;
}

CComPtr<Part> JobBuilder::AddXpsDocument(std::u16string_view name, Part* thumbnail)
{
    CComPtr<Part> part = Make(PartKind::XpsDocument, name, {});
    if (part && thumbnail) {
        CComPtr<IPartThumbnail> asThumbnail;
        HRESULT hr = thumbnail->QueryInterface(IID_IPartThumbnail, reinterpret_cast<void**>(&asThumbnail));
        if (SUCCEEDED(hr)) hr = static_cast<XpsDocumentPart*>(part.p)->SetThumbnail(asThumbnail);
        // A thumbnail that is not an IPartThumbnail, or one the document refuses, is recorded as a
        // failure, yet the document is still sent.
        if (FAILED(hr)) Fail(hr);
    }
    return Add(SendKind::XpsDocument, part);
}

CComPtr<Part> JobBuilder::AddSequence(std::u16string_view name, Part* ticket, std::string markup)
{
    CComPtr<Part> part = Make(PartKind::FixedDocumentSequence, name, std::move(markup));
    if (part && ticket) {
        HRESULT hr = static_cast<FixedDocumentSequencePart*>(part.p)->SetTicket(ticket);
        if (FAILED(hr)) Fail(hr);
    }
    return Add(SendKind::FixedDocumentSequence, part);
}

CComPtr<Part> JobBuilder::AddDocument(std::u16string_view name, Part* ticket, std::string markup)
{
    CComPtr<Part> part = Make(PartKind::FixedDocument, name, std::move(markup));
    if (part && ticket) {
        HRESULT hr = static_cast<FixedDocumentPart*>(part.p)->SetTicket(ticket);
        if (FAILED(hr)) Fail(hr);
    }
    return Add(SendKind::FixedDocument, part);
}

CComPtr<Part> JobBuilder::AddPage(std::u16string_view name, std::string markup, const std::vector<Part*>& resources, Part* ticket)
{
    CComPtr<Part> part = Make(PartKind::FixedPage, name, std::move(markup));
    if (part) {
        auto* page = static_cast<FixedPagePart*>(part.p);
        for (Part* resource : resources) {
            // A null entry records E_POINTER, but the remaining resources are still related and
            // the page is still sent.
            HRESULT hr = resource ? page->Relate(resource) : E_POINTER;
            if (FAILED(hr)) Fail(hr);
        }
        if (ticket) {
            HRESULT hr = page->SetTicket(ticket);
            if (FAILED(hr)) Fail(hr);
        }
    }
    return Add(SendKind::FixedPage, part);
}

CComPtr<Part> JobBuilder::AddUnknownPart(std::u16string_view name, std::string bytes)
{
    return Add(SendKind::XpsUnknown, Make(PartKind::Unknown, name, std::move(bytes)));
}

void JobBuilder::AddUnknown(IUnknown* object)
{
    if (object == nullptr) {
        Fail(E_POINTER);
        return;
    }
    _parts.push_back(SentPart{SendKind::XpsUnknown, CComPtr<IUnknown>(object)});
}

CComPtr<Part> JobBuilder::MakeTicket(std::u16string_view name, std::string xml)
{
    return Make(PartKind::PrintTicket, name, std::move(xml));
}

CComPtr<Part> JobBuilder::MakeResource(PartKind kind, std::u16string_view name, std::string bytes, std::u16string contentType)
{
    // Only content kinds other than FixedPage may be resources; any other kind gives E_INVALIDARG
    // and no part.
    if (!IsContentPartKind(kind) || kind == PartKind::FixedPage) {
        Fail(E_INVALIDARG);
        return nullptr;
    }
    CComPtr<Part> part = Make(kind, name, std::move(bytes));
    if (part && !contentType.empty()) part->SetContentType(std::move(contentType));
    return part;
}

}  // namespace platform::pipeline
