/*
 * Keeps the document's thumbnail behind its own lock: the getter copies the reference under the
 * lock and converts it outside it, and the setter swaps a new one in.
 */
#include "platform/pipeline/documentparts.h"

namespace platform::pipeline {

HRESULT XpsDocumentPart::GetThumbnail(IPartThumbnail** thumbnail)
{
    if (thumbnail == nullptr) return E_POINTER;
    *thumbnail = nullptr;
    CComPtr<Part> current = Thumbnail();
    if (!current) return E_ELEMENT_NOT_FOUND;
    return current->QueryInterface(IID_IPartThumbnail, reinterpret_cast<void**>(thumbnail));
}

HRESULT XpsDocumentPart::SetThumbnail(IPartThumbnail* thumbnail)
{
    if (thumbnail == nullptr) return E_POINTER;
    Part* part = Part::FromUnknown(thumbnail);
    if (part == nullptr || part->Kind() != PartKind::Thumbnail) return E_INVALIDARG;
    // The reference is taken before locking, so the swap moves the old thumbnail into
    // `replacement`, which releases it only after the guard has unlocked.
    CComPtr<Part> replacement(part);
    std::lock_guard guard(_thumbnailLock);
    _thumbnail.p = std::exchange(replacement.p, _thumbnail.p);
    return S_OK;
}

CComPtr<Part> XpsDocumentPart::Thumbnail() const
{
    std::lock_guard guard(_thumbnailLock);
    return _thumbnail;
}

}  // namespace platform::pipeline
