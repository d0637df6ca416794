#include "platform/pipeline/resourceparts.h"

#include "platform/com/comptr.h"
#include "platform/pipeline/contenttypes.h"
#include "platform/pipeline/fontrestriction.h"

namespace platform::pipeline {

HRESULT GetContentTypeOf(const Part& part, BSTR* contentType)
{
    if (contentType == nullptr) return E_POINTER;
    return CopyToBstr(part.ContentType(), contentType);
}

HRESULT SetContentTypeOf(Part& part, const OLECHAR* contentType)
{
    // An empty content type is refused like a null one.
    if (contentType == nullptr || *contentType == 0) return E_INVALIDARG;
    part.SetContentType(contentType);
    return S_OK;
}

FontPart::FontPart(std::u16string name, ContentOptionsPtr options)
    : ContentPart(PartKind::Font, std::move(name), std::move(options)),
      _fontOptions(IsObfuscatedFontName(Name()) ? Font_Obfusticate : Font_Normal)
{
}

HRESULT FontPart::GetFontProperties(BSTR* contentType, EXpsFontOptions* options)
{
    // The content type is nulled before the pointer check, so a caller passing a null `options`
    // still gets a null BSTR back.
    if (contentType) *contentType = nullptr;
    if (contentType == nullptr || options == nullptr) return E_POINTER;
    *options = FontOptions();
    return CopyToBstr(ContentType(), contentType);
}

HRESULT FontPart::SetFontOptions(EXpsFontOptions options)
{
    if (options != Font_Normal && options != Font_Obfusticate) return E_INVALIDARG;
    std::lock_guard guard(_lock);
    _fontOptions = options;
    return S_OK;
}

EXpsFontOptions FontPart::FontOptions() const
{
    std::lock_guard guard(_lock);
    return _fontOptions;
}

HRESULT FontPart::GetFontRestriction(EXpsFontRestriction* restriction)
{
    if (restriction == nullptr) return E_POINTER;
    *restriction = Xps_Restricted_Font_Installable;
    FontObfuscationKey key{};
    // The option is read once so that the key check and ReadFontRestriction agree even if
    // SetFontOptions runs meanwhile.
    bool obfuscated = FontOptions() == Font_Obfusticate;
    // The key comes only from the name; a name it cannot be built from fails before the content is
    // opened.
    if (obfuscated && !FontObfuscationKeyFromName(Name(), key)) return HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
    CComPtr<IPrintReadStream> stream;
    HRESULT hr = OpenReadStream(&stream);
    if (FAILED(hr)) return hr;
    EXpsFontRestriction found = Xps_Restricted_Font_Installable;
    hr = ReadFontRestriction(stream, obfuscated ? &key : nullptr, found);
    // On failure `*restriction` stays Xps_Restricted_Font_Installable; the read value is copied
    // only on success.
    if (SUCCEEDED(hr)) *restriction = found;
    return hr;
}

}  // namespace platform::pipeline
