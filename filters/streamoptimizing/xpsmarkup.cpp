#include "xpsmarkup.h"

#include <string_view>

namespace {

constexpr std::u16string_view kXpsNamespace = u"http://schemas.microsoft.com/xps/2005/06";
constexpr std::u16string_view kOpenXpsNamespace = u"http://schemas.openxps.org/oxps/v1.0";

std::u16string_view View(const WCHAR* text, int length)
{
    return text == nullptr || length <= 0 ? std::u16string_view() : std::u16string_view(text, static_cast<size_t>(length));
}

}  // namespace

XpsElement ClassifyXpsElement(const WCHAR* namespaceUri, int namespaceLength, const WCHAR* localName, int localLength)
{
    const std::u16string_view ns = View(namespaceUri, namespaceLength);
    if (ns != kXpsNamespace && ns != kOpenXpsNamespace) return XpsElement::Other;
    const std::u16string_view name = View(localName, localLength);
    if (name == u"ImageBrush") return XpsElement::ImageBrush;
    if (name == u"Glyphs") return XpsElement::Glyphs;
    if (name == u"ResourceDictionary") return XpsElement::ResourceDictionary;
    return XpsElement::Other;
}

bool IsPlainAttribute(const WCHAR* namespaceUri, int namespaceLength, const WCHAR* localName, int localLength,
                      const WCHAR* name)
{
    return View(namespaceUri, namespaceLength).empty() && View(localName, localLength) == std::u16string_view(name);
}

bool MayNamePart(XpsElement element, const WCHAR* attributeNamespace, int attributeNamespaceLength, const WCHAR* localName,
                 int localLength, const WCHAR* value, int valueLength)
{
    if (!View(attributeNamespace, attributeNamespaceLength).empty()) return false;
    const std::u16string_view name = View(localName, localLength);
    switch (element) {
    case XpsElement::ImageBrush:
        if (name == u"ImageSource") return true;
        break;
    case XpsElement::Glyphs:
        if (name == u"FontUri") return true;
        break;
    case XpsElement::ResourceDictionary:
        if (name == u"Source") return true;
        break;
    case XpsElement::Other:
        break;
    }
    if (name != u"Fill" && name != u"Stroke" && name != u"Color") return false;
    std::u16string_view text = View(value, valueLength);
    while (!text.empty() && CHeapWString::IsWideSpace(text.front())) text.remove_prefix(1);
    return text.starts_with(u"ContextColor");
}

CHeapWString ColorConvertedBitmap::Compose() const
{
    CHeapWString value(head.GetString());
    value.Append(u" ");
    value.Append(image.GetString());
    value.Append(u" ");
    value.Append(profile.GetString());
    value.Append(u"}");
    return value;
}

bool ParseColorConvertedBitmap(const WCHAR* value, ColorConvertedBitmap& parsed)
{
    CHeapWString trimmed(value);
    trimmed.TrimLeft();
    if (trimmed.GetLength() == 0 || trimmed.GetAt(0) != u'{') return false;
    int position = 0;
    parsed.head = trimmed.Tokenize(u" ", position);
    if (parsed.head == u"{") parsed.head.Append(trimmed.Tokenize(u" ", position).GetString());
    parsed.image = trimmed.Tokenize(u" ", position);
    parsed.profile = trimmed.Tokenize(u" ", position);
    const int length = parsed.profile.GetLength();
    if (length > 0 && parsed.profile.GetAt(length - 1) == u'}') parsed.profile.Delete(length - 1, 1);
    return true;
}

void SplitFontReference(const WCHAR* value, CHeapWString& partName, CHeapWString& fragment)
{
    const CHeapWString whole(value);
    const int hash = whole.Find(u"#", 0);
    if (hash < 0) {
        partName = whole;
        fragment = u"";
        return;
    }
    partName = whole.Mid(0, hash);
    fragment = whole.Mid(hash, whole.GetLength() - hash);
}
